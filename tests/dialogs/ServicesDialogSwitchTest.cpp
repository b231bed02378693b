/*
 * Checks the pages of the services dialog that are little more than an On and an Off radio. A
 * table entry per service holds the way to its page, its radio ids and the request it sends, so
 * that one test body can run over several services. The tests follow the state both ways: from a
 * click through the modified mask to the request, and from an update of the shared configuration
 * back to the radios. Each test starts the server itself and scripts special answers before Ready
 * logs in.
 */
#include "tests/dialogs/ServicesDialogFixture.h"

namespace services_dialog_test {
namespace services_dialog_switch_test {

// The page is the path of tree nodes that Select follows. The request name is searched for in the
// sent command and also labels failures; the position is the service's index in the flags of an
// update.
struct SSwitch {
    std::vector<std::string> page;
    int on, off;
    const char *request;
    std::size_t position;
};

const SSwitch kAutomaticCallback{{"Outgoing Calls", "Automatic Callback"}, 1000, 1001,
                                 "UserAutomaticCallbackModifyRequest", SERVICE_INDEX_ACB};
const SSwitch kRejection{{"Incoming Calls", "Anonymous Call Rejection"}, 1037, 1038,
                         "UserAnonymousCallRejectionModifyRequest", SERVICE_INDEX_ACR};
const SSwitch kDoNotDisturb{{"Incoming Calls", "Do Not Disturb"}, 1041, 1042, "UserDoNotDisturbModifyRequest",
                            SERVICE_INDEX_DND};
const SSwitch kExternalLineId{{"Incoming Calls", "External Calling Line ID Delivery"}, 1006, 1007,
                              "UserExternalCallingLineIDDeliveryModifyRequest", SERVICE_INDEX_ECLID};
const SSwitch kInternalLineId{{"Incoming Calls", "Internal Calling Line ID Delivery"}, 1048, 1049,
                              "UserInternalCallingLineIDDeliveryModifyRequest", SERVICE_INDEX_ICLID};
const SSwitch kCallWaiting{{"Call Control", "Call Waiting"}, 1008, 1009, "UserCallWaitingModifyRequest",
                           SERVICE_INDEX_CALL_WAITING};
const SSwitch kBlocking{{"Outgoing Calls", "Calling Line ID Delivery Blocking"}, 1039, 1040,
                        "UserCallingLineIDDeliveryBlockingModifyRequest", SERVICE_INDEX_CLIDB};

class ServicesDialogSwitchTest : public ServicesDialogTest {
protected:
    void Ready()
    {
        // Needs a started server. Starting it is left to the test, which can then script answers
        // or failures before this login reads the services.
        LogIn();
        ShowDialog();
    }

    // Hands the configuration to the dialog as an update of the services of `flagged` does.
    void Refresh(std::initializer_list<std::size_t> flagged, const std::function<void(CServiceConfig &)> &change)
    {
        // The change and the flags are independent: a test may change a service it doesn't flag,
        // to show that its page is not reloaded. Both are written under one lock, which is
        // released before the window is told, so that the dialog's side can take it.
        CServiceConfig *config = CServiceConfig::GetInstance();
        {
            CSingleLock lock(&config->GetLock());
            change(*config);
            SServiceFlags flags;
            for (std::size_t position : flagged)
                flags[position] = true;
            config->SetServiceFlags(flags);
        }
        // Read before the window is told. Read afterwards, it might already include this refresh,
        // and the wait for a higher count would never end well.
        const int before = m_dialog->RefreshCount();
        m_window.OnServiceConfigData(config);
        ASSERT_TRUE(Eventually([&] { return m_dialog->RefreshCount() > before; }));
    }
};

TEST_F(ServicesDialogSwitchTest, EachSwitchSendsItsServiceSwitchedOn)
{
    StartServer();
    Ready();
    for (const SSwitch &service : {kAutomaticCallback, kCallWaiting, kExternalLineId, kInternalLineId, kBlocking,
                                   kRejection, kDoNotDisturb}) {
        SCOPED_TRACE(service.request);
        // Changes() keeps growing over the loop: for the third service, sent is 2 and the wait is
        // for exactly 3.
        const std::size_t sent = Changes().size();
        ASSERT_TRUE(Select(service.page));
        EXPECT_EQ(m_driver.Check(PageControl(service.off)), BST_CHECKED);
        ASSERT_TRUE(m_driver.Click(PageControl(service.on)));
        EXPECT_TRUE(m_driver.Enabled(Control(CServiceDialog::kApplyId)));
        ASSERT_TRUE(m_driver.Click(Control(CServiceDialog::kApplyId)));
        ASSERT_TRUE(Eventually([&] { return Changes().size() == sent + 1; }));
        const std::string change = Changes().back();
        EXPECT_NE(change.find(service.request), std::string::npos) << change;
        EXPECT_NE(change.find("<isActive>true</isActive>"), std::string::npos) << change;
        // A successful Apply leaves nothing to save: the mask is empty and the button is disabled
        // again.
        EXPECT_EQ(ModifiedMask(), 0u);
        EXPECT_FALSE(m_driver.Enabled(Control(CServiceDialog::kApplyId)));
    }
}

TEST_F(ServicesDialogSwitchTest, AnUpdateReloadsOnlyThePagesOfTheServicesItNamesButDoNotDisturbAlways)
{
    StartServer();
    Ready();
    const auto switchOn = [](CServiceConfig &config) {
        config.GetACBConfig().SetActive(true);
        config.GetDNDConfig().SetActive(true);
    };
    // Both services become active in the record, but the update names neither of them. Do Not
    // Disturb shows On all the same, while the callback page keeps its old Off.
    Refresh({SERVICE_INDEX_CFA}, switchOn);
    ASSERT_TRUE(Select(kDoNotDisturb.page));
    EXPECT_EQ(m_driver.Check(PageControl(kDoNotDisturb.on)), BST_CHECKED);
    ASSERT_TRUE(Select(kAutomaticCallback.page));
    EXPECT_EQ(m_driver.Check(PageControl(kAutomaticCallback.off)), BST_CHECKED);

    // Changes nothing in the record, which has been active since the first update. Naming the
    // service is enough to reload its page, even while that page is the one shown.
    Refresh({SERVICE_INDEX_ACB}, [](CServiceConfig &) {});
    EXPECT_EQ(m_driver.Check(PageControl(kAutomaticCallback.on)), BST_CHECKED);
    EXPECT_EQ(m_driver.Check(PageControl(kAutomaticCallback.off)), BST_UNCHECKED);
    // Loading never marks a page dirty.
    EXPECT_FALSE(m_driver.Enabled(Control(CServiceDialog::kApplyId)));
}

TEST_F(ServicesDialogSwitchTest, AServiceTheServerRefusedToReadIsClearedAndDisabledAndSavesNothing)
{
    StartServer();
    m_server->Scenario().Services().FailService("UserAnonymousCallRejectionGetRequest", "[Error 4008] Not found");
    m_server->Scenario().Services().FailService("UserCallWaitingGetRequest17sp4", "[Error 4008] Not found");
    // Set before Ready, like the two failures, so that it holds from the login on.
    m_refused = {SERVICE_INDEX_ACR, SERVICE_INDEX_CALL_WAITING};
    Ready();
    for (const SSwitch &service : {kRejection, kCallWaiting}) {
        SCOPED_TRACE(service.request);
        ASSERT_TRUE(Select(service.page));
        for (int id : {service.on, service.off}) {
            // Neither radio is checked, so the page does not pass an unread service off as
            // switched off. OK in turn must not take the empty pair for a change.
            EXPECT_EQ(m_driver.Check(PageControl(id)), BST_UNCHECKED);
            EXPECT_FALSE(m_driver.Enabled(PageControl(id)));
        }
    }
    ASSERT_TRUE(m_driver.Click(Control(IDOK)));
    EXPECT_EQ(m_window.modifies, 0);
    EXPECT_TRUE(Changes().empty());
}

TEST_F(ServicesDialogSwitchTest, TheLineIdPagesShowAServiceNotYetReadWithItsRadiosDisabled)
{
    StartServer();
    Ready();
    // Only the external service is made active. Unlike a refused service, one in state 'H' still
    // shows its value and merely locks the radios, so the two pages differ in what is checked but
    // not in being disabled.
    Refresh({SERVICE_INDEX_ECLID, SERVICE_INDEX_ICLID}, [](CServiceConfig &config) {
        config.GetECLIDConfig().SetState('H');
        config.GetECLIDConfig().SetActive(true);
        config.GetICLIDConfig().SetState('H');
    });
    for (const SSwitch &service : {kExternalLineId, kInternalLineId}) {
        ASSERT_TRUE(Select(service.page));
        const bool active = service.position == SERVICE_INDEX_ECLID;
        EXPECT_EQ(m_driver.Check(PageControl(service.on)), active ? BST_CHECKED : BST_UNCHECKED);
        EXPECT_EQ(m_driver.Check(PageControl(service.off)), active ? BST_UNCHECKED : BST_CHECKED);
        EXPECT_FALSE(m_driver.Enabled(PageControl(service.on)));
        EXPECT_FALSE(m_driver.Enabled(PageControl(service.off)));
    }
}

TEST_F(ServicesDialogSwitchTest, TheRingReminderGoesWithDoNotDisturbOnAndAloneMarksItsService)
{
    StartServer();
    m_server->Scenario().Services().SetServiceAnswer("UserDoNotDisturbGetRequest",
                                                     "<isActive>false</isActive><ringSplash>false</ringSplash>");
    Ready();
    ASSERT_TRUE(Select(kDoNotDisturb.page));
    // The reminder can only be set while Do Not Disturb is on, and the scripted answer has it off.
    EXPECT_FALSE(m_driver.Enabled(PageControl(1043)));
    ASSERT_TRUE(m_driver.Click(PageControl(kDoNotDisturb.on)));
    ASSERT_TRUE(m_driver.Click(PageControl(kDoNotDisturb.off)));
    // On and Off again: dirty, yet nothing changed.
    EXPECT_TRUE(m_driver.Enabled(Control(CServiceDialog::kApplyId)));
    ASSERT_TRUE(Select(kRejection.page));
    // Apply is enabled by the clicks, but the mask comes from comparing the page with the record
    // when the page is left. Off is what the record already holds, so no bit is set.
    EXPECT_EQ(ModifiedMask(), 0u);

    // Apply settles the page the user touched; the server's next update then reaches it.
    ASSERT_TRUE(m_driver.Click(Control(CServiceDialog::kApplyId)));
    EXPECT_EQ(m_window.modifies, 0);
    Refresh({SERVICE_INDEX_DND}, [](CServiceConfig &config) { config.GetDNDConfig().SetActive(true); });
    ASSERT_TRUE(Select(kDoNotDisturb.page));
    // This click depends on the update having arrived: only with the page at On is the reminder
    // enabled. On now matches the record too, so the reminder alone accounts for the mask.
    ASSERT_TRUE(m_driver.Click(PageControl(1043)));
    ASSERT_TRUE(Select(kRejection.page));
    EXPECT_EQ(ModifiedMask(), SERVICE_MODIFIED_DND);
}

} // namespace services_dialog_switch_test
} // namespace services_dialog_test
