// Apply on every page of the services dialog: an edit goes out with the Apply that follows it, and
// leaving the page and pressing Apply again sends nothing more.

#include "tests/dialogs/ServicesDialogFixture.h"

#include "dataprotocol/ZRIAnywhereCommands.h"
#include "dataprotocol/ZRIExpressProfileCommands.h"
#include "dataprotocol/ZRISimRingCommands.h"
#include "dataprotocol/ZRIVoiceMessagingCommands.h"

// The suite's files are compiled together: this file's names live in a namespace of its own.
namespace services_dialog_test::apply {
namespace {

// The loop below leaves an edited page for Call Waiting, and for Do Not Disturb when Call Waiting
// is the edited page itself.
const std::vector<std::string> kWaiting = {"Call Control", "Call Waiting"};
const std::vector<std::string> kDoNotDisturb = {"Incoming Calls", "Do Not Disturb"};

// Helpers that let a row of the test's table describe its page in a few calls. A failed ASSERT
// inside one of them ends that helper alone, so the id is added to the message to show which
// control failed.
class ServicesDialogApplyTest : public ServicesDialogTest {
protected:
    // Every page there is: a server that offers the greeting-only mailbox too.
    void Ready()
    {
        testing_telephony::SAccount account;
        // This version makes the server offer the greeting-only mailbox, without which the last
        // row of the table has no page.
        account.serverVersion = "18.0";
        StartServer(account);
        LogIn();
        ShowDialog();
    }

    // The documents the simulator received that hold `request`.
    std::size_t Received(const std::string &request) const
    {
        // Counts documents, not occurrences: a document that holds the request twice adds one.
        std::size_t count = 0;
        for (const std::string &document : m_server->Received())
            count += document.find(request) != std::string::npos;
        return count;
    }

    // Ids are used again from page to page, as 1037 is below for two different services, so the
    // page must be selected before its control is clicked.
    void Click(int id) { ASSERT_TRUE(m_driver.Click(PageControl(id))) << id; }
    void Type(int id, const std::string &text)
    {
        ASSERT_TRUE(m_driver.ReplaceText(PageControl(id), text)) << id;
    }
    // Shows the page of a service code (a profile's page chooses that profile).
    void ShowService(int code)
    {
        OnDialog([code](CServicesVstEntDialog &dialog) { dialog.SelectService(code); });
    }
};

// Each row shows its page, makes a change that passes the page's validation, and names the request
// that Apply must send for it. The rows run in one dialog, so a page finds the state that the rows
// above it have left.
TEST_F(ServicesDialogApplyTest, OnEveryPageAnEditGoesOutOnceThoughThePageIsLeftAndApplyPressedAgain)
{
    Ready();
    // The edits are stored as functions and run later in the loop. They capture the fixture by
    // reference, which holds because the table lives no longer than the test.
    const struct {
        const char *title;
        std::function<void()> showAndEdit;
        const char *request;
    } pages[] = {
        {"anonymous call rejection",
         [&] {
             ASSERT_TRUE(Select({"Incoming Calls", "Anonymous Call Rejection"}));
             Click(1037);
         },
         "UserAnonymousCallRejectionModifyRequest"},
        {"call forwarding always",
         [&] {
             ASSERT_TRUE(Select({"Incoming Calls", "Call Forwarding Always"}));
             Click(1030);
             Type(1032, "5551");
         },
         "UserCallForwardingAlwaysModifyRequest"},
        {"call forwarding no answer",
         [&] {
             ASSERT_TRUE(Select({"Incoming Calls", "Call Forwarding No Answer"}));
             Click(1037);
             Type(1039, "5553");
         },
         "UserCallForwardingNoAnswerModifyRequest"},
        {"call forwarding busy",
         [&] {
             ASSERT_TRUE(Select({"Incoming Calls", "Call Forwarding Busy"}));
             Click(1034);
             Type(1036, "5552");
         },
         "UserCallForwardingBusyModifyRequest"},
        {"do not disturb",
         [&] {
             ASSERT_TRUE(Select(kDoNotDisturb));
             Click(1041);
         },
         "UserDoNotDisturbModifyRequest"},
        {"the express profile selector",
         [&] {
             ASSERT_TRUE(Select({"Incoming Calls", "Tarvex Express"}));
             // Must differ from the profile loaded, or there would be no change to send. The row
             // after it then moves on to the in-office profile.
             ASSERT_TRUE(m_driver.PickComboEntry(PageControl(1026), "Unavailable"));
         },
         CZRIExpressProfileCommands::kRequest},
        {"the in-office profile",
         [&] {
             // Showing a profile's page by its code chooses that profile as well, so this request
             // carries both the choice and the edited number.
             ShowService(SERVICE_PAGE_TPX_IN_OFFICE);
             Type(1051, "3001");
         },
         CZRIExpressProfileCommands::kRequest},
        {"the out-of-office profile",
         [&] {
             ShowService(SERVICE_PAGE_TPX_OUT_OF_OFFICE);
             Click(1059);
             // The click flips the check box, and its state beforehand depends on the record. An
             // address is needed just when it ends up checked, so the text is typed in that case
             // alone.
             if (m_driver.Check(PageControl(1059)) == BST_CHECKED)
                 Type(1028, "bob@example.com");
         },
         CZRIExpressProfileCommands::kRequest},
        {"the busy profile",
         [&] {
             // With the exceptions switched on, the page asks for an exception number (1046) and a
             // number to forward to (1058); without either, Apply would be refused.
             ShowService(SERVICE_PAGE_TPX_BUSY);
             Click(1045);
             Type(1046, "2001");
             Type(1058, "2000");
         },
         CZRIExpressProfileCommands::kRequest},
        {"the unavailable profile",
         [&] {
             ShowService(SERVICE_PAGE_TPX_UNAVAILABLE);
             Click(1045);
             Type(1046, "2002");
             Type(1058, "2000");
         },
         CZRIExpressProfileCommands::kRequest},
        {"external calling line ID delivery",
         [&] {
             ASSERT_TRUE(Select({"Incoming Calls", "External Calling Line ID Delivery"}));
             Click(1006);
         },
         "UserExternalCallingLineIDDeliveryModifyRequest"},
        {"internal calling line ID delivery",
         [&] {
             ASSERT_TRUE(Select({"Incoming Calls", "Internal Calling Line ID Delivery"}));
             Click(1048);
         },
         "UserInternalCallingLineIDDeliveryModifyRequest"},
        {"simultaneous ringing",
         [&] {
             ASSERT_TRUE(Select({"Incoming Calls", "Simultaneous Ringing"}));
             Click(1060);
             TypeIntoCellEditor(PageControl(1052), "5555");
         },
         CZRISimRingCommands::kAddRequest},
        {"automatic callback",
         [&] {
             ASSERT_TRUE(Select({"Outgoing Calls", "Automatic Callback"}));
             Click(1000);
         },
         "UserAutomaticCallbackModifyRequest"},
        {"calling line ID delivery blocking",
         [&] {
             ASSERT_TRUE(Select({"Outgoing Calls", "Calling Line ID Delivery Blocking"}));
             Click(1039);
         },
         "UserCallingLineIDDeliveryBlockingModifyRequest"},
        {"anywhere",
         [&] {
             ASSERT_TRUE(Select({"Call Control", "Anywhere"}));
             Click(1092);
             TypeIntoCellEditor(PageControl(1079), "0612345678");
         },
         CZRIAnywhereCommands::kAddRequest},
        {"call waiting",
         [&] {
             ASSERT_TRUE(Select(kWaiting));
             Click(1008);
         },
         "UserCallWaitingModifyRequest"},
        {"remote office",
         [&] {
             ASSERT_TRUE(Select({"Call Control", "Remote Office"}));
             Click(1070);
             Type(1072, "5554");
         },
         "UserRemoteOfficeModifyRequest"},
        {"voice messaging",
         [&] {
             ASSERT_TRUE(Select({"Messaging", "Voice Messaging"}));
             Click(1073);
         },
         CZRIVoiceMessagingCommands::kManagementRequest},
        {"greeting-only mailbox",
         [&] {
             ASSERT_TRUE(Select({"Messaging", "Greeting Only Mailbox"}));
             Click(1114);
             Click(1115);
         },
         "UserVoiceMessagingUserModifyGreetingRequest16"},
    };
    for (const auto &page : pages) {
        SCOPED_TRACE(page.title);
        // Five rows wait for the same express request, so the count is taken before the edit and
        // one more is expected, not a total of one.
        const std::size_t sent = Received(page.request);
        page.showAndEdit();
        ASSERT_TRUE(m_driver.Enabled(Control(CServiceDialog::kApplyId)));
        ASSERT_TRUE(m_driver.Click(Control(CServiceDialog::kApplyId)));
        ASSERT_TRUE(Eventually([&] { return Received(page.request) == sent + 1; }));
        // Taken once the request has arrived, as the mark that the second Apply must not move.
        const int modifies = m_window.modifies;

        // Another page, and Apply again (by its command: the button may be disabled by then):
        // nothing is left to send.
        ASSERT_TRUE(Select(SelectedText() == "Call Waiting" ? kDoNotDisturb : kWaiting));
        EXPECT_EQ(ModifiedMask(), 0u);
        // SendMessage returns after the command has been handled, so the counter can be compared
        // at once without a wait.
        OnDialog(
            [](CServicesVstEntDialog &dialog) { dialog.SendMessage(WM_COMMAND, CServiceDialog::kApplyId); });
        EXPECT_EQ(m_window.modifies, modifies);
        // Apply, unlike OK, leaves the dialog open for the next row.
        EXPECT_TRUE(m_driver.Visible(m_hwnd));
    }
    ASSERT_TRUE(m_driver.Click(Control(IDOK)));
    // One hand-over for each row: neither the repeated Apply nor the final OK has added to it.
    EXPECT_EQ(m_window.modifies, static_cast<int>(std::size(pages)));
}

} // namespace
} // namespace services_dialog_test::apply
