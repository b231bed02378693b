#include "tests/dialogs/ServicesDialogFixture.h"

#include "platform/sync/Waitable.h"
#include "testing/telephony_server/KTPEvents.h"

namespace services_dialog_test {
namespace services_dialog_saving_test {

const std::vector<std::string> kAlways = {"Incoming Calls", "Call Forwarding Always"};
const std::vector<std::string> kCallback = {"Outgoing Calls", "Automatic Callback"};
const std::vector<std::string> kWaiting = {"Call Control", "Call Waiting"};

class ServicesDialogSavingTest : public ServicesDialogTest {
protected:
    void Ready()
    {
        StartServer();
        LogIn();
        ShowDialog();
    }

    // Call forwarding always switched on to `number`.
    void ForwardAlwaysTo(const std::string &number)
    {
        ASSERT_TRUE(Select(kAlways));
        ASSERT_TRUE(m_driver.Click(PageControl(1030)));
        ASSERT_TRUE(m_driver.ReplaceText(PageControl(1032), number));
    }

    static CServiceCFAConfig Always()
    {
        CServiceConfig *config = CServiceConfig::GetInstance();
        CSingleLock lock(&config->GetLock());
        return config->GetCFAConfig();
    }
};

TEST_F(ServicesDialogSavingTest, ApplySendsOnceAndOKWithoutChangesOnlyHandsTheConfigurationBack)
{
    Ready();
    ForwardAlwaysTo("555");
    ASSERT_TRUE(m_driver.Click(Control(CServiceDialog::kApplyId)));
    ASSERT_TRUE(m_server->WaitForReceived("UserCallForwardingAlwaysModifyRequest"));
    EXPECT_EQ(m_window.modifies, 1);
    EXPECT_EQ(ModifiedMask(), 0u);
    EXPECT_FALSE(m_driver.Enabled(Control(CServiceDialog::kApplyId)));
    EXPECT_TRUE(m_driver.Visible(m_hwnd));

    // Apply is disabled; the keyboard's way to it (its command) sends nothing either.
    OnDialog([](CServicesVstEntDialog &dialog) { dialog.SendMessage(WM_COMMAND, CServiceDialog::kApplyId); });
    EXPECT_EQ(m_window.modifies, 1);

    ASSERT_TRUE(m_driver.Click(Control(IDOK)));
    EXPECT_EQ(m_window.modifies, 1);
    EXPECT_EQ(m_window.applies, 1);
    EXPECT_EQ(m_window.hidden, 1);
    EXPECT_FALSE(m_driver.Visible(m_hwnd));
    EXPECT_EQ(Changes().size(), 1u);
}

TEST_F(ServicesDialogSavingTest, AnEditKeepsThroughTheServersUpdatesAndOKSendsItOnce)
{
    Ready();
    // The session's first profile update gives the user's capabilities; later ones name the
    // services the server changed, which the controller reads again.
    testing_telephony::SProfileUpdate profile;
    profile.callLogs = true;
    ASSERT_TRUE(m_server->Push(testing_telephony::ProfileUpdateDocument(profile)));
    ASSERT_TRUE(m_record.WaitFor("VoiceMailUpdated(false, false)"));
    profile.cfa = true;
    const auto pushUpdate = [&] {
        const int queries = ServiceQueries();
        ASSERT_TRUE(m_server->Push(testing_telephony::ProfileUpdateDocument(profile)));
        ASSERT_TRUE(Eventually([&] { return ServiceQueries() > queries; }));
        ASSERT_TRUE(ServiceReadsProcessed());
        Settle();
    };
    const struct {
        const char *where;
        const char *number;
        bool leave;
    } cases[] = {{"on the page shown", "5551", false}, {"on a page left before", "5552", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        ShowDialog();
        ForwardAlwaysTo(c.number);
        if (c.leave)
            ASSERT_TRUE(Select(kWaiting));
        pushUpdate();
        pushUpdate();
        // The page keeps the edit, shown or not; OK is pressed on the page shown now.
        HWND number = nullptr;
        OnDialog([&](CServicesVstEntDialog &dialog) {
            for (const CServicesVstEntDialog::SService &service : CServicesVstEntDialog::Services())
                if (service.code == SERVICE_PAGE_CFA)
                    number = ::GetDlgItem(service.page(dialog).m_hWnd, 1032);
        });
        EXPECT_EQ(m_driver.Text(number), c.number);
        EXPECT_TRUE(m_driver.Enabled(Control(CServiceDialog::kApplyId)));
        const std::size_t before = Changes().size();
        ASSERT_TRUE(m_driver.Click(Control(IDOK)));
        ASSERT_TRUE(Eventually([&] { return Changes().size() == before + 1; }));
        const std::string change = Changes().back();
        EXPECT_NE(change.find("UserCallForwardingAlwaysModifyRequest"), std::string::npos) << change;
        EXPECT_NE(change.find(c.number), std::string::npos) << change;
        EXPECT_EQ(ModifiedMask(), 0u);
    }
    EXPECT_EQ(m_window.modifies, 2);
}

TEST_F(ServicesDialogSavingTest, CancelPutsBackWhatTheDialogSavedSoNoLaterSendCarriesIt)
{
    Ready();
    ForwardAlwaysTo("12345");
    ASSERT_TRUE(Select(kCallback));
    ASSERT_TRUE(m_driver.Click(PageControl(1000)));
    ASSERT_TRUE(Select(kWaiting));
    // Leaving the pages wrote both into the configuration.
    EXPECT_EQ(ModifiedMask(), SERVICE_MODIFIED_CFA | SERVICE_MODIFIED_ACB);

    ASSERT_TRUE(m_driver.Click(Control(IDCANCEL)));
    EXPECT_FALSE(m_driver.Visible(m_hwnd));
    EXPECT_EQ(m_window.modifies, 0);
    EXPECT_EQ(ModifiedMask(), 0u);
    EXPECT_FALSE(Always().IsActive());
    EXPECT_EQ(Always().GetForwardToPhoneNumber(), "");

    ShowDialog();
    ASSERT_TRUE(Select(kAlways));
    EXPECT_EQ(m_driver.Check(PageControl(1031)), BST_CHECKED);
    EXPECT_EQ(m_driver.Text(PageControl(1032)), "");
    ASSERT_TRUE(Select(kCallback));
    EXPECT_EQ(m_driver.Check(PageControl(1001)), BST_CHECKED);
    ASSERT_TRUE(m_driver.Click(Control(IDOK)));
    EXPECT_EQ(m_window.modifies, 0);

    // A client's switch sends its own service only.
    ASSERT_TRUE(m_controller->GetServiceController().EnableDND());
    ASSERT_TRUE(m_server->WaitForReceived("UserDoNotDisturbModifyRequest"));
    ASSERT_EQ(Changes().size(), 1u);
    EXPECT_EQ(Changes()[0].find("UserCallForwardingAlwaysModifyRequest"), std::string::npos) << Changes()[0];
    EXPECT_EQ(Changes()[0].find("UserAutomaticCallbackModifyRequest"), std::string::npos) << Changes()[0];
}

TEST_F(ServicesDialogSavingTest, ARefusedChangeShowsTheServersReasonAndThePageTheServersSetting)
{
    StartServer();
    m_server->Scenario().ServiceModify().FailService("UserCallForwardingAlwaysModifyRequest",
                                                     "[Error 4410] Not allowed");
    LogIn();
    ShowDialog();
    ForwardAlwaysTo("777");
    ASSERT_TRUE(m_driver.Click(Control(IDOK)));

    // The reader thread reports it in the custom box.
    const HWND box = m_driver.WaitForDialog(CCustomMessageBox::IDD);
    ASSERT_NE(box, nullptr);
    const HWND details = m_driver.Control(box, CCustomMessageBox::kDetailsId);
    EXPECT_FALSE(m_driver.Visible(details));
    ASSERT_TRUE(m_driver.Click(m_driver.Control(box, CCustomMessageBox::kLinkId)));
    EXPECT_TRUE(m_driver.Visible(details));
    EXPECT_NE(m_driver.Text(details).find("Not allowed"), std::string::npos) << m_driver.Text(details);
    ASSERT_TRUE(m_driver.Click(m_driver.Control(box, IDOK)));

    // The service is read back, and the page shows the server's setting again.
    ASSERT_TRUE(Eventually([&] { return !Always().IsActive(); }));
    // The read back has been handed over too, so it cannot refresh the pages after the showing.
    ASSERT_TRUE(ServiceReadsProcessed());
    ShowDialog();
    ASSERT_TRUE(Select(kAlways));
    EXPECT_EQ(m_driver.Check(PageControl(1031)), BST_CHECKED);
    EXPECT_EQ(m_driver.Text(PageControl(1032)), "");
}

TEST_F(ServicesDialogSavingTest, AnInvalidPageKeepsTheSelectionWhileLoggedInAndAfterwardsIsClearedAndLeftFreely)
{
    Ready();
    ForwardAlwaysTo("");
    ASSERT_TRUE(Select(kCallback));
    EXPECT_EQ(SelectedText(), "Call Forwarding Always");
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown().back().text, ResourceLoader::GetString(118));
    // Back in the tree, the focus goes to the control the page named.
    ASSERT_TRUE(m_driver.Focus(Control(CServiceDialog::kHelpId)));
    ASSERT_TRUE(m_driver.Focus(Tree()));
    EXPECT_EQ(m_driver.FocusOf(m_hwnd), PageControl(1032));

    // The session ends on a disconnect thread; the pages are cleared on the dialog's.
    HANDLE worker = StartThread([&] { m_window.OnServicesSessionState(0); });
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
    ASSERT_TRUE(Eventually([&] { return m_driver.Check(PageControl(1030)) == BST_UNCHECKED; }));
    EXPECT_FALSE(m_driver.Enabled(PageControl(1030)));
    ASSERT_TRUE(Select(kCallback));
    EXPECT_EQ(SelectedText(), "Automatic Callback");
    EXPECT_EQ(ModifiedMask(), 0u);
}

TEST_F(ServicesDialogSavingTest, SessionStatesFromOtherThreadsClearThePagesBeforeALaterRefresh)
{
    Ready();
    ForwardAlwaysTo("999");
    // A login thread reports a new attempt, then the services session comes back and the
    // configuration follows: the page ends up loaded, not cleared.
    HANDLE worker = StartThread([&] {
        m_window.OnServicesSessionState(1);
        m_window.OnServicesSessionState(2);
        m_window.OnServiceConfigData(CServiceConfig::GetInstance());
    });
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
    OnDialog([](CServicesVstEntDialog &) {});
    ASSERT_TRUE(Eventually([&] { return m_driver.Check(PageControl(1031)) == BST_CHECKED; }));
    EXPECT_TRUE(m_driver.Enabled(PageControl(1031)));
    EXPECT_EQ(m_driver.Text(PageControl(1032)), "");
}

} // namespace services_dialog_saving_test
} // namespace services_dialog_test
