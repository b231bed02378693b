/*
 * Checks how CCallContactBuilder turns a call's name and number into a contact, and how it opens
 * that contact. COutlookContacts takes the place of the Outlook side: it answers look-ups from a
 * table and records each request, so a test can compare both the result and the exact questions
 * asked. SRig joins it to a call controller and to options with look-up switched on, and a table
 * row then alters what it needs. The remaining tests take away the call in the middle of a
 * look-up, and follow the way from an Outlook item to a vCard.
 */
#include "control/CallContactBuilder.h"

#include "control/CallController.h"
#include "control/CallNode.h"
#include "core/OptionsOLConfig.h"
#include "directories/ContactController.h"
#include "testing/application/OutlookContact.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing_application::OutlookContact;

// AddCall, RemoveCall and the builder calls all use this one id, so a rig is meant to hold a
// single call.
constexpr const char *kCallId = "call-1";

// Answers the Outlook operations from a table of numbers and records what was asked.
class COutlookContacts : public CContactController {
public:
    // Records the number, then runs the hook, and only then reads the table, so a test can change
    // the rig while the builder is waiting for its answer. A number not in the table gives an
    // empty list.
    std::vector<CQXContact> FindOutlookContactsByNumber(const std::string &number) override
    {
        lookUps.push_back(number);
        // The hook is unset in most tests, and calling an empty std::function would throw.
        if (onLookUp)
            onLookUp();
        const auto found = byNumber.find(number);
        return found == byNumber.end() ? std::vector<CQXContact>{} : found->second;
    }
    // Joins both ids with a slash, so one string shows that each was passed in its own place.
    int DisplayOutlookContact(const std::u16string &entryId, const std::u16string &storeEntryId) override
    {
        displayed.push_back(entryId + u"/" + storeEntryId);
        return displayResult;
    }
    void AddVCard(const std::u16string &fullName, const std::string &number) override
    {
        vCards.push_back({fullName, number});
    }

    std::map<std::string, std::vector<CQXContact>> byNumber;
    std::function<void()> onLookUp;
    // The rows below take 1 as opened; with 0 the builder is expected to add a vCard.
    int displayResult = 1;
    std::vector<std::string> lookUps;
    std::vector<std::u16string> displayed;
    std::vector<std::pair<std::u16string, std::string>> vCards;
};

// A call controller holding one call, Outlook contacts answering from a table, and the Outlook
// options with integration and caller look-up on.
struct SRig {
    SRig()
    {
        outlook.SetOLIntegration(true);
        outlook.GetOutlookOptions().SetPreferredCLIDLookup(true);
        // Set here so that the rows do not depend on a default: the extension row uses four
        // digits, while the numbers that are looked up have ten.
        outlook.GetOutlookOptions().SetVCardExtnLength(5);
    }
    // The default country code is the one that appears in the second look-up of the rows below, as
    // in +491711234567.
    void AddCall(const std::string &number, const std::string &countryCode = "49")
    {
        auto call = std::make_shared<CCallNode>();
        call->SetCallId(kCallId);
        call->SetPhoneNumber(number);
        call->SetCountryCode(countryCode);
        calls.AddCall(call);
    }
    void RemoveCall() { calls.RemoveCall(calls.FindCall(kCallId)); }

    COutlookContacts contacts;
    CCallController calls;
    COptionsOLConfig outlook;
    // Must stay below contacts and calls, since it is initialised from them and members are
    // constructed in the order of their declaration.
    CCallContactBuilder builder{contacts, calls};
};

TEST(CallContactBuilderTest, CallersAreNamedFromOutlookWhereTheOptionsAllow)
{
    // Two of Bob's numbers fit 0301234567: the mobile one letter for letter, the business one only
    // after its punctuation and +49 are discounted. The row still expects Business, so the order
    // of the kinds counts for more than the closeness of the text.
    const CQXContact bob = OutlookContact(u"Bob Outlook", {{"HomePhone", "040 99999"},
                                                            {"BusinessPhone", "+49 (30) 123-4567"},
                                                            {"MobilePhone", "0301234567"}});
    const CQXContact eve = OutlookContact(u"Eve Outlook", {{"MobilePhone", "+49 171 1234567"}});
    struct SCase {
        const char *name;
        std::u16string remoteName;
        std::string number; // of the event and of the call
        // The rows expect a look-up for 1 and 2 and none for 0.
        int personality;
        std::function<void(SRig &)> arrange;
        // Compared in full and in order, so an empty list means that Outlook must not be asked at
        // all.
        std::vector<std::string> lookUps;
        std::u16string contactName;
        std::map<std::string, std::string> attributes; // expected values; "" for absent
    };
    // The number is tried as it came and, if that finds nothing, once more with the country code
    // in front: 1711234567, then +491711234567. The prefix is simply put before the number, so
    // 0301234567 becomes +490301234567 with its zero kept. A hit on the first try ends the search,
    // and of several contacts found the first is used.
    const std::vector<SCase> cases = {
        {"a withheld number", u"", "", 2, nullptr, {}, u"Number Withheld", {{"DefaultPhone", ""}, {"FullName", ""}}},
        {"an extension is not looked up", u"Desk", "1234", 2, nullptr, {}, u"Desk",
         {{"FullName", "Desk"}, {"DefaultPhone", "1234"}}},
        {"the business number matches first", u"Robert", "0301234567", 1,
         [&](SRig &t) { t.contacts.byNumber["0301234567"] = {bob, eve}; },
         {"0301234567"}, u"Bob Outlook",
         {{"CallCategory", "Business"}, {"DefaultPhone", "0301234567"}, {"FullName", "Bob Outlook"}}},
        {"an empty name takes the number", u"", "0301234567", 2, nullptr, {"0301234567", "+490301234567"},
         u"0301234567", {{"FullName", ""}, {"DefaultPhone", "0301234567"}}},
        {"integration off", u"Ann", "0301234567", 2,
         [](SRig &t) { t.outlook.SetOLIntegration(false); }, {}, u"Ann",
         {{"FullName", "Ann"}, {"DefaultPhone", "0301234567"}}},
        {"caller look-up off", u"Ann", "0301234567", 2,
         [](SRig &t) { t.outlook.GetOutlookOptions().SetPreferredCLIDLookup(false); }, {},
         u"Ann", {{"FullName", "Ann"}}},
        {"found with the country code", u"Eve", "1711234567", 2,
         [&](SRig &t) { t.contacts.byNumber["+491711234567"] = {eve}; },
         {"1711234567", "+491711234567"}, u"Eve Outlook",
         {{"CallCategory", "Mobile"}, {"DefaultPhone", "1711234567"}}},
        {"no number matches: no category", u"Bob", "0307654321", 2,
         [&](SRig &t) { t.contacts.byNumber["0307654321"] = {eve}; }, {"0307654321"},
         u"Eve Outlook", {{"CallCategory", ""}, {"DefaultPhone", "0307654321"}}},
        {"other personalities are not looked up", u"Ann", "0301234567", 0, nullptr, {}, u"Ann",
         {{"FullName", ""}, {"DefaultPhone", ""}}},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        SRig t;
        t.AddCall(c.number);
        // Runs after the call was added, so a row can change the finished rig; rows content with
        // the defaults pass nullptr.
        if (c.arrange)
            c.arrange(t);
        const std::optional<CQXContact> contact =
            t.builder.BuildCallContact(kCallId, c.remoteName, c.number, c.personality, t.outlook);
        ASSERT_TRUE(contact.has_value());
        EXPECT_EQ(t.contacts.lookUps, c.lookUps);
        // The contact's name and its FullName attribute are separate: for an empty caller name the
        // first shows 0301234567 while the second stays empty.
        EXPECT_EQ(contact->GetFullName(), c.contactName);
        for (const auto &[attribute, value] : c.attributes)
            EXPECT_EQ(contact->GetAttribute(attribute), value) << attribute;
    }
}

TEST(CallContactBuilderTest, ACallRemovedDuringTheLookUpIsNotReported)
{
    SRig t;
    t.AddCall("0301234567");
    t.contacts.byNumber["0301234567"] = {OutlookContact(u"Bob", {{"HomePhone", "0301234567"}})};
    // Takes the call away from inside the look-up. The table does hold a match, so the missing
    // result can come only from the call being gone by the time the answer arrives.
    t.contacts.onLookUp = [&t] { t.RemoveCall(); };
    EXPECT_FALSE(t.builder.BuildCallContact(kCallId, u"Bob", "0301234567", 2, t.outlook).has_value());
}

TEST(CallContactBuilderTest, OpeningAContactShowsTheOutlookOneOrAddsAVCard)
{
    struct SCase {
        const char *name;
        std::map<std::string, std::string> attributes;
        // Goes in front of the vCard's number as "+49 " with a space, unlike in the look-ups; an
        // empty code leaves the number as it is.
        std::string countryCode;
        int displayResult;
        std::vector<std::u16string> displayed;
        std::vector<std::pair<std::u16string, std::string>> vCards;
    };
    // Both ids are needed for Outlook to be asked: the third row has no store id, so nothing is
    // displayed although displayResult is 1. In the second row Outlook is asked and answers 0, so
    // the request is recorded and a vCard follows.
    const std::vector<SCase> cases = {
        {"an Outlook contact opens", {{"EntryID", "00AB"}, {"StoreEntryID", "00CD"}, {"DefaultPhone", "0301"}},
         "", 1, {u"00AB/00CD"}, {}},
        {"Outlook cannot open it", {{"EntryID", "00AB"}, {"StoreEntryID", "00CD"}, {"DefaultPhone", "0301"}},
         "", 0, {u"00AB/00CD"}, {{u"Bob", "0301"}}},
        {"no store id: a vCard with the country code", {{"EntryID", "00AB"}, {"DefaultPhone", "0301234567"}},
         "49", 1, {}, {{u"Bob", "+49 0301234567"}}},
        {"no ids", {{"DefaultPhone", "0301234567"}}, "", 1, {}, {{u"Bob", "0301234567"}}},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        COutlookContacts contacts;
        contacts.displayResult = c.displayResult;
        CQXContact contact = OutlookContact(u"Bob", c.attributes);
        // Left empty, which shows that opening a contact does not depend on a call still being
        // there.
        CCallController calls;
        CCallContactBuilder(contacts, calls).OpenContactForNumber(c.countryCode, contact);
        EXPECT_EQ(contacts.displayed, c.displayed);
        EXPECT_EQ(contacts.vCards, c.vCards);
    }
}

} // namespace
