// The caller's contact as the server process builds it for the popup, logged in to the
// simulator over TLS: calls the server pushes are named from the Outlook contacts (answered by
// the test's table) as far as the Outlook options allow, and the contact reaches the main window
// with the call.

#include "tests/control/ApplicationControllerFixture.h"

#include "testing/application/OutlookContact.h"
#include "testing/telephony_server/KTPEvents.h"

#include <functional>
#include <vector>

using namespace control_tests;
using testing_application::OutlookContact;
using testing_telephony::CallUpdateDocument;
using testing_telephony::SCallUpdate;

// One logged-in controller receives a series of calls pushed by the simulated server, and each
// call's contact is checked for name, category and the look-ups made for it. A case first arranges
// the answers or options it needs, then its call is pushed, and the contact is read once the main
// window has been told of the call. Controller, options and look-up table are shared by all cases,
// so their order matters.
TEST_F(ApplicationControllerTest, PushedCallsReachTheMainWindowWithTheCallersOutlookContact)
{
    const CQXContact bob = OutlookContact(u"Bob Outlook", {{"HomePhone", "040 99999"},
                                                            {"BusinessPhone", "+49 (30) 123-4567"}});
    const CQXContact eve = OutlookContact(u"Eve Outlook", {{"MobilePhone", "+49 171 1234567"}});
    struct SCase {
        const char *name;
        std::string remoteName;
        std::string number;
        std::function<void()> arrange;
        // The numbers expected to be looked up, in order; an empty list demands that no look-up is
        // made.
        std::vector<std::string> lookUps;
        std::u16string contactName;
        std::string category;
    };
    StartServer();
    SeedSettings();
    // Outlook integration with the caller look-up; numbers of up to 5 digits are extensions.
    testing_support::SeedRegistry(
        "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings]\n\"olIntegration\"=dword:00000001\n"
        "\"olPreferredCLIDLookup\"=dword:00000001\n");
    StartController();
    m_controller->StartLoginThread(false);
    ASSERT_TRUE(m_record.WaitFor("ServicesStateChanged(2)"));
    // The cast is unchecked and holds only while the fixture's controller uses the recording
    // contact controller.
    auto &contacts = static_cast<testing_application::CRecordingContactController &>(
        m_controller->GetContactController());

    // A number without an answer is tried again with the call's country code in front: 1711234567
    // finds nothing, then +491711234567 finds Eve's mobile number. A leading zero is kept, giving
    // +490307654321. The case that switches integration off stays last because nothing switches it
    // on again; Bob's answer for its number is still in the table, so the name Ann shows that the
    // table wasn't asked.
    const std::vector<SCase> cases = {
        {"a withheld number", "", "", nullptr, {}, u"Number Withheld", ""},
        {"an extension is not looked up", "Desk", "1234", nullptr, {}, u"Desk", ""},
        {"the business number matches", "Robert", "0301234567",
         [&] { contacts.AnswerOutlookLookUp("0301234567", {bob}); }, {"0301234567"}, u"Bob Outlook", "Business"},
        {"an empty name takes the number", "", "0307654321", nullptr, {"0307654321", "+490307654321"},
         u"0307654321", ""},
        {"found with the country code", "Eve", "1711234567",
         [&] { contacts.AnswerOutlookLookUp("+491711234567", {eve}); }, {"1711234567", "+491711234567"},
         u"Eve Outlook", "Mobile"},
        {"integration off", "Ann", "0301234567",
         [&] {
             // This is a copy, so the change reaches the controller only when the options are
             // handed back.
             COptionsConfig options = m_controller->GetOptionsConfig();
             options.GetOLConfig().SetOLIntegration(false);
             m_controller->EncryptStoredPasswords(options);
         },
         {}, u"Ann", ""},
    };
    int call = 0;
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string callId = "call-" + std::to_string(++call);
        if (c.arrange)
            c.arrange();
        // The list of look-ups grows over all cases; its length before the push marks where this
        // call's own begin.
        const std::size_t lookedUp = contacts.OutlookLookUps().size();
        ASSERT_TRUE(m_server->Push(CallUpdateDocument(SCallUpdate{callId, 1, 2, c.number, "49", c.remoteName, 0})));
        // The call's own id keeps this wait from being met by an earlier case's record.
        ASSERT_TRUE(m_record.WaitFor("TelephonyAddCall(" + callId + ", 1, " + c.number + ", 2)"));
        const std::optional<CQXContact> contact = m_callbacks.CallContact(callId);
        ASSERT_TRUE(contact.has_value());
        EXPECT_EQ(contact->GetFullName(), c.contactName);
        EXPECT_EQ(contact->GetAttribute("CallCategory"), c.category);
        const std::vector<std::string> lookUps = contacts.OutlookLookUps();
        EXPECT_EQ(std::vector<std::string>(lookUps.begin() + lookedUp, lookUps.end()), c.lookUps);
    }
}
