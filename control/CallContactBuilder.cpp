/*
 * Turns a reported call into a contact and a contact into an Outlook item. BuildCallContact
 * chooses the name and number, asking LookUpCallContact for matches when the personality calls for
 * it, and OpenContactForNumber later works from the attributes such a contact carries. The call is
 * fetched by its id in each step instead of being kept, so each step has to cope with a call that
 * is no longer there.
 */
#include "control/CallContactBuilder.h"

#include "control/CallController.h"
#include "core/OptionsOLConfig.h"
#include "core/ResourceLoader.h"
#include "core/Utils.h"
#include "directories/ContactController.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr int kNumberWithheld = 138;

// The Outlook contact's numbers in the order they are matched, with the category text of each.
constexpr std::array<std::pair<const char *, int>, 3> kCallCategories = {{
    {"HomePhone", 208},
    {"BusinessPhone", 142},
    {"MobilePhone", 140},
}};

// For any other personality the contact keeps just the reported name, or the number as its name,
// and gets no "DefaultPhone".
bool IsLookedUp(int personality) { return personality == 1 || personality == 2; }

} // namespace

// Both controllers are held by reference and must outlive the builder.
CCallContactBuilder::CCallContactBuilder(CContactController &contacts, const CCallController &calls)
    : m_contacts(contacts), m_calls(calls)
{
}

std::vector<CQXContact> CCallContactBuilder::LookUpCallContact(const std::string &callId,
                                                               const COptionsOLConfig &outlook) const
{
    if (!outlook.GetOlIntegration() || !outlook.GetOutlookOptions().GetPreferredCLIDLookup())
        return {};
    const std::shared_ptr<CCallNode> call = m_calls.FindCall(callId);
    if (!call)
        return {};
    // A negative length setting is raised to 0 before the cast below, since it would otherwise
    // become a huge size and rule out every number. With a length of 4, "123" is refused and
    // "1234" is looked up.
    const std::string number = call->GetPhoneNumber();
    // Shorter numbers are extensions, which Outlook contacts do not hold.
    if (number.size() < std::size_t(std::max(0, outlook.GetOutlookOptions().GetVCardExtnLength())))
        return {};
    std::vector<CQXContact> found = m_contacts.FindOutlookContactsByNumber(number);
    // The second search runs only when the first finds nothing: country code "49" and number
    // "301234" give "+49301234".
    if (found.empty())
        found = m_contacts.FindOutlookContactsByNumber("+" + call->GetCountryCode() + number);
    return found;
}

std::optional<CQXContact> CCallContactBuilder::BuildCallContact(const std::string &callId,
                                                                const std::u16string &remoteName,
                                                                const std::string &remoteNumber, int personality,
                                                                const COptionsOLConfig &outlook) const
{
    CQXContact contact;
    contact.SetFullName(remoteName);
    if (remoteNumber.empty()) {
        contact.SetFullName(Utf8ToUtf16(ResourceLoader::GetString(kNumberWithheld)));
    } else if (IsLookedUp(personality)) {
        const std::vector<CQXContact> found = LookUpCallContact(callId, outlook);
        // An empty result also covers look-up switched off, a short number and a call already
        // gone; the contact is then built from the reported name and number.
        if (found.empty()) {
            contact.SetAttributeBstr("FullName", remoteName);
            contact.SetAttribute("DefaultPhone", remoteNumber);
        } else {
            const std::shared_ptr<CCallNode> call = m_calls.FindCall(callId);
            if (!call)
                return std::nullopt;
            // The first match replaces the whole contact, including the reported name set above.
            contact = found.front();
            const std::string number = call->GetPhoneNumber();
            const unsigned length = unsigned(std::max(0, outlook.GetOutlookOptions().GetVCardExtnLength()));
            for (const auto &[attribute, categoryText] : kCallCategories) {
                // The first matching attribute wins, so a number stored as both "HomePhone" and
                // "MobilePhone" gets the home category. With no match, "CallCategory" is left as
                // it was.
                if (MatchNumberSuffix(contact.GetAttribute(attribute), number, length)) {
                    contact.SetAttribute("CallCategory", ResourceLoader::GetString(categoryText));
                    break;
                }
            }
            contact.SetAttribute("DefaultPhone", number);
        }
    }
    // Only a name still missing is replaced: a withheld number keeps its text and an Outlook
    // contact its own name.
    if (contact.GetFullName().empty())
        contact.SetFullName(Utf8ToUtf16(remoteNumber));
    return contact;
}

void CCallContactBuilder::OpenContactForNumber(const std::string &countryCode, CQXContact &contact) const
{
    // The caller's contact is changed in place, so a second call with the same code would add the
    // prefix again: "1234" becomes "+49 1234", then "+49 +49 1234".
    if (!countryCode.empty())
        contact.SetAttribute("DefaultPhone", "+" + countryCode + " " + contact.GetAttribute("DefaultPhone"));
    const std::u16string entryId = contact.GetAttributeBstr("EntryID");
    const std::u16string storeEntryId = contact.GetAttributeBstr("StoreEntryID");
    // Outlook is asked only when both ids are present, and a result of 0 counts as not opened,
    // which leads on to the new contact below.
    if (!entryId.empty() && !storeEntryId.empty() && m_contacts.DisplayOutlookContact(entryId, storeEntryId) != 0)
        return;
    m_contacts.AddVCard(contact.GetFullName(), contact.GetAttribute("DefaultPhone"));
}
