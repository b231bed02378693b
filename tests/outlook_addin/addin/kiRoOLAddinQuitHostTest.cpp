// Outlook quitting while one of the add-in's handlers waits for the server (qx-fake-sp holding the
// call's answer): the Quit, served inside that wait, takes the add-in down and lets Outlook release
// it; the handler, once the answer comes, stops there instead of going on with the bars.
#include "tests/outlook_addin/addin/AddinHostFixture.h"

namespace addin_host_test::quit {
namespace {

constexpr const char *kVersion14 = "version=14.0.4760.1000";
constexpr const char *kStopped = "Outlook quit while the server answered";
// Outlook's record of a connection point of the application's events found: the add-in's
// destruction takes its sink off them.
constexpr const char *kApplicationSinkOff = "Advise {0006300E-0000-0000-C000-000000000046}";

class kiRoOLAddinQuitHostTest : public kiRoOLAddinHostTest {
protected:
    void TearDown() override
    {
        // A check that failed while a call was held: the add-in's thread must not wait for it.
        m_control.ReleaseHeld();
        kiRoOLAddinHostTest::TearDown();
    }
};

} // namespace

TEST_F(kiRoOLAddinQuitHostTest, AHandlerWaitingForTheServerWhenOutlookQuitsStopsAfterTheAnswer)
{
    struct SCase {
        const char *handler;
        const char *script; // the server before Outlook starts (the same fake serves each case)
        const char *events; // fired once the add-in is connected
        const char *held;   // the server call the handler waits for
        const char *event;  // the event whose handler waits
    };
    const SCase cases[] = {
        // Logged in: the user's name for the profile folder.
        {"OnSessionStateChanged", "answer RequestFullUpdate|0x80004005\nuser ann", "", "GetUserName",
         "OnSessionStateChanged 2"},
        // A call leaves while another stays: the buttons' rules ask for the conference.
        {"OnTelephonyRemoveCall", "answer RequestFullUpdate|0\nsession 2",
         "TelephonyAddCall c1|2|Ann|5551|0\nTelephonyAddCall c2|3|Bob|5552|0\nOnLinesBoxSelectionChange c1\n",
         "GetConferenceCallsIDs", "TelephonyRemoveCall c2"},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.handler);
        ASSERT_EQ(m_control.Script(c.script), "");
        COutlookHost &host = StartOutlook({kVersion14}); // each add-in starts its log afresh
        ASSERT_TRUE(Eventually([] { return Occurrences(Log(), Entry("OnConnection3", "End")) == 1; }));
        if (*c.events)
            ASSERT_EQ(m_control.Fire(c.events), S_OK);

        ASSERT_EQ(m_control.Script(std::string("hold ") + c.held), "");
        ASSERT_EQ(m_control.FireRepeatedly(c.event, 1), S_OK);
        ASSERT_TRUE(Eventually([&] { return m_control.Held() == 1; }));
        ASSERT_EQ(Calls().back(), c.held);

        host.Quit(); // served while the handler waits
        const std::vector<std::string> quit = Records();
        ASSERT_TRUE(Has(quit, "add-ins released"));
        ASSERT_EQ(m_control.ReleaseHeld(), S_OK);
        ASSERT_TRUE(Eventually([&] { return Occurrences(Log(), Entry(c.handler, kStopped)) == 1; }));
        host.Run([] {}); // the handler has returned

        // Only the add-in's going reaches Outlook.
        const std::vector<std::string> after = Records();
        EXPECT_EQ(std::vector<std::string>(after.begin() + quit.size(), after.end()),
                  std::vector<std::string>{kApplicationSinkOff});
        EXPECT_EQ(Calls().back(), c.held) << "the handler asked the server more";
        EndOutlook();
        m_control.ClearCalls();
    }
}

} // namespace addin_host_test::quit
