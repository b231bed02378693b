/*
 * Serves the busy and unavailable profile pages from two rows. A row joins the shared exception
 * numbers with the page's own part, e-mail for busy and a greeting for unavailable, and a nonzero
 * emailMessage is what tells the two apart in the code. LoadFields shows the stored profile,
 * Validate cleans the entries and writes them back into the edits, and Save reads the edits as
 * they stand. Save therefore relies on Validate for cleaned numbers.
 */
#include "dialogs/ServiceTPXExcludedNumbersPage.h"

#include "platform/ui/Controls.h"

#include <algorithm>
#include <array>

namespace {

constexpr int kExceptId = 1045;
constexpr int kNumberIds[] = {1046, 1047, 1048};
constexpr int kForwardToId = 1058;
constexpr int kSendEmailId = 1050, kEmailId = 1028;
constexpr int kNoAnswerGreetingId = 1065, kUnavailableGreetingId = 1066;

} // namespace

// What the two pages do differently.
struct CServiceTPXExcludedNumbersPage::SNumbersRow {
    // Longest exception number accepted after cleaning: with 20, a text of 21 characters is
    // refused.
    int numberLimit;
    int forwardToLimit; // 0: none
    int noNumberMessage, tooLongMessage, noForwardToMessage;
    int emailMessage; // 0: the page has no e-mail part
    SProfileRow page;
};

namespace {

using SNumbersRow = CServiceTPXExcludedNumbersPage::SNumbersRow;
using SProfileRow = CServiceTPXProfilePage::SProfileRow;

// The exception numbers and the number they go to, at the top of both pages.
std::vector<SDialogItem> NumberItems()
{
    constexpr DWORD kTab = WS_TABSTOP;
    return {{"Button", kExceptId, "Send all calls to Voice Messaging except calls from these Phone Numbers",
             BS_AUTOCHECKBOX | kTab, {15, 35, 290, 45}},
            {"Edit", kNumberIds[0], "", ES_AUTOHSCROLL | WS_BORDER | kTab, {25, 50, 105, 62}},
            {"Edit", kNumberIds[1], "", ES_AUTOHSCROLL | WS_BORDER | kTab, {110, 50, 190, 62}},
            {"Edit", kNumberIds[2], "", ES_AUTOHSCROLL | WS_BORDER | kTab, {195, 50, 275, 62}},
            {"Static", -1, "Which will be forwarded to : ", SS_LEFT, {25, 70, 140, 80}},
            {"Edit", kForwardToId, "", ES_AUTOHSCROLL | WS_BORDER | kTab, {145, 68, 275, 80}}};
}

// `items` followed by `more`.
template <class Item> std::vector<Item> With(std::vector<Item> items, std::initializer_list<Item> more)
{
    // `items` is a copy, so a list such as `numbers` can be extended for one row and used
    // unchanged for the next.
    items.insert(items.end(), more);
    return items;
}

// The rows follow EExcludedNumbersPage, whose value is the index: Busy is 0, Unavailable is 1.
// They are built once and stay constant, so a page can keep a reference to its row.
const std::array<SNumbersRow, 2> &Rows()
{
    constexpr DWORD kTab = WS_TABSTOP;
    const std::vector<int> numbers = {kNumberIds[0], kNumberIds[1], kNumberIds[2], kForwardToId};
    // A check box has 0 in second place and no function; a radio pair names both ids and a
    // function that reads the stored choice.
    const CServiceTPXProfilePage::SSwitch except{kExceptId, 0, numbers, nullptr};
    // Busy limits both kinds of number to 20 characters. Unavailable takes 14 for an exception and
    // sets no limit on the forwarding number, so 15 characters give message 132 in an exception
    // and pass in the forwarding number.
    static const std::array<SNumbersRow, 2> rows{{
        {20, 20, 128, 131, 127, 126,
         SProfileRow{169, 10077, CServiceTPXConfig::PROFILE_BUSY, SERVICE_MODIFIED_TPX_BUSY, 0,
                     With(numbers, {kEmailId}), {except, {kSendEmailId, 0, {kEmailId}, nullptr}},
                     TPXPageTemplate(169, "Busy",
                                     With(NumberItems(),
                                          {{"Button", kSendEmailId,
                                            "Also E-mail me a notification when a Voice Message is received to :",
                                            BS_AUTOCHECKBOX | kTab, {15, 95, 290, 105}},
                                           {"Edit", kEmailId, "", ES_AUTOHSCROLL | WS_BORDER | kTab,
                                            {25, 110, 275, 122}}}),
                                     "Tarvex Express - Busy : Busy profile is used when you are temporarily "
                                     "unavailable to take calls, when you are in a meeting for instance.")}},
        {14, 0, 129, 132, 130, 0,
         SProfileRow{250, 10078, CServiceTPXConfig::PROFILE_UNAVAILABLE, SERVICE_MODIFIED_TPX_UNAVAILABLE, 0,
                     numbers,
                     {except,
                      {kNoAnswerGreetingId, kUnavailableGreetingId, {},
                       [](const CServiceTPXConfig &record) {
                           return record.GetUnavailableConfig().GetVoiceMailGreeting();
                       }}},
                     TPXPageTemplate(250, "Unavailable",
                                     With(NumberItems(),
                                          {{"Static", -1, "Have Voice Messaging take the call using :", SS_LEFT,
                                            {15, 95, 290, 105}},
                                           {"Button", kNoAnswerGreetingId, "No answer Greeting",
                                            BS_AUTORADIOBUTTON | WS_GROUP | kTab, {25, 110, 150, 120}},
                                           {"Button", kUnavailableGreetingId, "Unavailable Greeting",
                                            BS_AUTORADIOBUTTON, {155, 110, 285, 120}}}),
                                     "Tarvex Unavailable : Unavailable profile is used outside of business hours, "
                                     "or when you are on vacation or holiday.")}},
    }};
    return rows;
}

} // namespace

CServiceTPXExcludedNumbersPage::CServiceTPXExcludedNumbersPage(EExcludedNumbersPage kind)
    : CServiceTPXProfilePage(Rows()[static_cast<std::size_t>(kind)].page),
      m_numbers(Rows()[static_cast<std::size_t>(kind)])
{
}

void CServiceTPXExcludedNumbersPage::LoadNumbers(const CServiceTPXExcludedNumbersConfig &profile)
{
    Check(kExceptId, profile.GetSendCallsToVoiceMailExceptExcludedNumbers());
    SetDlgItemText(kNumberIds[0], profile.GetExcludedPhoneNumber01());
    SetDlgItemText(kNumberIds[1], profile.GetExcludedPhoneNumber02());
    SetDlgItemText(kNumberIds[2], profile.GetExcludedPhoneNumber03());
    SetDlgItemText(kForwardToId, profile.GetForwardExcludedNumbersTo());
}

// Works on the part both profiles share, so each caller passes its own profile. The numbers are
// stored even while the exception box is clear, and then as they stand in the edits, because
// Validate skips them.
void CServiceTPXExcludedNumbersPage::SaveNumbers(CServiceTPXExcludedNumbersConfig &profile) const
{
    profile.SetSendCallsToVoiceMailExceptExcludedNumbers(IsChecked(kExceptId));
    profile.SetExcludedPhoneNumber01(GetDlgItemText(kNumberIds[0]));
    profile.SetExcludedPhoneNumber02(GetDlgItemText(kNumberIds[1]));
    profile.SetExcludedPhoneNumber03(GetDlgItemText(kNumberIds[2]));
    profile.SetForwardExcludedNumbersTo(GetDlgItemText(kForwardToId));
}

void CServiceTPXExcludedNumbersPage::LoadFields(const CServiceTPXConfig &record)
{
    if (m_numbers.emailMessage != 0) {
        const CServiceTPXBusyConfig &profile = record.GetBusyConfig();
        LoadNumbers(profile);
        Check(kSendEmailId, profile.GetSendEmail());
        SetDlgItemText(kEmailId, profile.GetEmailAddress());
        return;
    }
    const CServiceTPXUnavailableConfig &profile = record.GetUnavailableConfig();
    LoadNumbers(profile);
    // Only 1 selects the unavailable greeting; another stored value shows the no-answer greeting.
    CheckRadioButton(kNoAnswerGreetingId, kUnavailableGreetingId,
                     profile.GetVoiceMailGreeting() == 1 ? kUnavailableGreetingId : kNoAnswerGreetingId);
}

// Returns the first failure, or an empty one if nothing is wrong. Missing and overlong entries
// come before a shortened one, which is reported last, once the other checks have passed.
CServiceTPXProfilePage::SFailure CServiceTPXExcludedNumbersPage::Validate()
{
    // The first control whose text lost characters to the cleaning.
    int truncated = 0;
    if (IsChecked(kExceptId)) {
        std::array<SCleaned, 3> numbers;
        for (std::size_t i = 0; i < numbers.size(); ++i)
            numbers[i] = CleanNumber(kNumberIds[i], false);
        // One number is enough, the others may stay empty. If all three are empty the failure
        // points at the first edit.
        if (std::all_of(numbers.begin(), numbers.end(), [](const SCleaned &number) { return number.text.empty(); }))
            return {kNumberIds[0], m_numbers.noNumberMessage};
        // All three lengths are checked before the next loop writes the cleaned texts. On the busy
        // page, lengths 5, 0 and 21 return the third edit with message 131, and that loop is not
        // reached.
        for (std::size_t i = 0; i < numbers.size(); ++i)
            if (numbers[i].text.size() > static_cast<std::size_t>(m_numbers.numberLimit))
                return {kNumberIds[i], m_numbers.tooLongMessage};
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            SetDlgItemText(kNumberIds[i], numbers[i].text);
            // The first shortened number is kept and the loop goes on, so that the other edits
            // still get their cleaned text.
            if (numbers[i].shortened && truncated == 0)
                truncated = kNumberIds[i];
        }
        const SCleaned forwardTo = CleanNumber(kForwardToId, false);
        if (forwardTo.text.empty())
            return {kForwardToId, m_numbers.noForwardToMessage};
        // Unlike the exception numbers, this one is written back before its length is checked, so
        // a number refused as too long is shown in its cleaned form.
        SetDlgItemText(kForwardToId, forwardTo.text);
        if (m_numbers.forwardToLimit > 0 && forwardTo.text.size() > static_cast<std::size_t>(m_numbers.forwardToLimit))
            return {kForwardToId, m_numbers.tooLongMessage};
        if (forwardTo.shortened && truncated == 0)
            truncated = kForwardToId;
    }
    // The address is looked at only on the busy page with its box checked; the order of the tests
    // keeps AddressRejected from running otherwise.
    if (m_numbers.emailMessage != 0 && IsChecked(kSendEmailId) && AddressRejected(kEmailId, true))
        return {kEmailId, m_numbers.emailMessage};
    if (truncated != 0)
        return {truncated, kTruncated};
    return {};
}

void CServiceTPXExcludedNumbersPage::Save(CServiceConfig &config)
{
    // Starts from the stored profile, so fields that this page does not set keep their values.
    const CServiceTPXConfig stored = ReadRecord();
    if (m_numbers.emailMessage != 0) {
        CServiceTPXBusyConfig profile = stored.GetBusyConfig();
        SaveNumbers(profile);
        profile.SetSendEmail(IsChecked(kSendEmailId));
        profile.SetEmailAddress(GetDlgItemText(kEmailId));
        StoreProfile(config, &CServiceTPXConfig::GetBusyConfig, profile);
        return;
    }
    CServiceTPXUnavailableConfig profile = stored.GetUnavailableConfig();
    SaveNumbers(profile);
    // Only the unavailable greeting's radio picks it; neither radio keeps the no-answer greeting.
    profile.SetVoiceMailGreeting(RadioIndex(kNoAnswerGreetingId, kUnavailableGreetingId) == 1 ? 1 : 0);
    StoreProfile(config, &CServiceTPXConfig::GetUnavailableConfig, profile);
}
