/*
 * Checks how the tree of the services dialog is built from the available services, and how
 * selecting a node or passing a service code brings up a page. No server or login is involved:
 * SetAvailable writes the availability straight into the shared configuration, and OpenDialog then
 * builds the tree from it, so the calls have to come in that order. The results are read back as
 * indented node texts, the selected text and the dialog id of the visible page.
 */
#include "tests/dialogs/ServicesDialogFixture.h"

namespace services_dialog_test {
namespace services_dialog_tree_test {

// The tree before any login: which services the account has decides the nodes.
class ServicesDialogTreeTest : public ServicesDialogTest {
protected:
    // Every service available but those of `hidden`.
    static void SetAvailable(std::initializer_list<std::size_t> hidden = {})
    {
        CServiceConfig *config = CServiceConfig::GetInstance();
        CSingleLock lock(&config->GetLock());
        // Every position is written, not just the hidden ones, because the configuration is a
        // shared instance and could still hold values from an earlier test.
        for (std::size_t position = 0; position < SServiceFlags::SERVICE_COUNT; ++position)
            config->GetServiceRecord(position).SetAvailability(
                std::find(hidden.begin(), hidden.end(), position) == hidden.end() ? 'E' : 'H');
    }

    std::vector<std::string> Nodes()
    {
        std::vector<std::string> nodes;
        for (const CUiDriver::STreeItem &item : m_driver.TreeSnapshot(Tree()))
            nodes.push_back(std::string(item.depth, ' ') + item.text);
        return nodes;
    }

    // The dialog id of the page shown, 0 for none.
    int ShownPage()
    {
        // Filled in by the callback through a reference, so OnDialog has to have run it before the
        // return. The style bit belongs to the page alone; IsWindowVisible would also ask its
        // parents and fail while the dialog is hidden.
        int shown = 0;
        OnDialog([&](CServicesVstEntDialog &dialog) {
            if (CServicePage *page = dialog.GetCurrentPage(); page != nullptr && (page->GetStyle() & WS_VISIBLE) != 0)
                shown = page->GetDialogId();
        });
        return shown;
    }
};

TEST_F(ServicesDialogTreeTest, EveryAvailableServiceHasItsNodeInItsGroupInOrder)
{
    SetAvailable();
    OpenDialog();
    // The four nodes with two spaces sit below a service, not directly below a group.
    const std::vector<std::string> expected = {
        "Incoming Calls",
        " Anonymous Call Rejection",
        " Call Forwarding Always",
        " Call Forwarding No Answer",
        " Call Forwarding Busy",
        " Do Not Disturb",
        " Tarvex Express",
        "  Available-In Office",
        "  Available-Out of Office",
        "  Busy",
        "  Unavailable",
        " External Calling Line ID Delivery",
        " Internal Calling Line ID Delivery",
        " Simultaneous Ringing",
        "Outgoing Calls",
        " Automatic Callback",
        " Calling Line ID Delivery Blocking",
        "Call Control",
        " Anywhere",
        " Call Waiting",
        " Remote Office",
        "Messaging",
        " Voice Messaging",
    };
    EXPECT_EQ(Nodes(), expected);
    EXPECT_EQ(m_driver.Text(m_hwnd), "CalVora Vistrel - Enterprise Services");
    // Selecting the group at the start moved on to its first service.
    EXPECT_EQ(SelectedText(), "Anonymous Call Rejection");
    EXPECT_EQ(ShownPage(), 181);
    EXPECT_FALSE(m_driver.Enabled(Control(CServiceDialog::kApplyId)));
}

TEST_F(ServicesDialogTreeTest, AGroupShowsItsFirstServiceAndUpFromAFirstServiceReachesTheGroupBefore)
{
    SetAvailable();
    OpenDialog();
    OnDialog([](CServicesVstEntDialog &dialog) { dialog.ShowDialog(SW_SHOW); });
    ASSERT_TRUE(Select({"Call Control"}));
    EXPECT_EQ(SelectedText(), "Anywhere");
    EXPECT_EQ(ShownPage(), 288);

    ASSERT_TRUE(Select({"Outgoing Calls", "Automatic Callback"}));
    // Up from the first service lands on its own group node, which would send the selection
    // straight back down to that service. It has to go on to the last service of the group before,
    // or the user could never get past.
    ASSERT_TRUE(m_driver.PressKey(Tree(), VK_UP));
    EXPECT_EQ(SelectedText(), "Simultaneous Ringing");
    EXPECT_EQ(ShownPage(), 254);
}

TEST_F(ServicesDialogTreeTest, WithoutAnIncomingServiceThereIsNoIncomingGroupAndNothingIsSelected)
{
    // All nine incoming services and one of Call Control are hidden. The first group disappears
    // with its last service, while Call Control stays with the two it has left.
    SetAvailable({SERVICE_INDEX_ACR, SERVICE_INDEX_CFA, SERVICE_INDEX_CFNA, SERVICE_INDEX_CFB, SERVICE_INDEX_DND,
                  SERVICE_INDEX_TPX, SERVICE_INDEX_ECLID, SERVICE_INDEX_ICLID, SERVICE_INDEX_SR, SERVICE_INDEX_RO});
    OpenDialog();
    const std::vector<std::string> expected = {"Outgoing Calls", " Automatic Callback",
                                               " Calling Line ID Delivery Blocking", "Call Control",
                                               " Anywhere", " Call Waiting", "Messaging", " Voice Messaging"};
    EXPECT_EQ(Nodes(), expected);
    EXPECT_EQ(SelectedText(), "");
    // Automatic Callback has its node in this tree, yet with no incoming group the code selects
    // nothing.
    OnDialog([](CServicesVstEntDialog &dialog) { dialog.SelectService(SERVICE_PAGE_ACB); });
    EXPECT_EQ(SelectedText(), "");
}

TEST_F(ServicesDialogTreeTest, AServiceCodeSelectsItsPageAndCodesWithoutAPageDoNothing)
{
    SetAvailable();
    OpenDialog();
    // The order of the rows matters. Codes 16, 17 and -1 have no page, so they expect the
    // selection left by the row before them; moved elsewhere, they would need other values.
    const struct {
        int code;
        const char *selected;
        int page;
    } cases[] = {
        {SERVICE_PAGE_RO, "Remote Office", 283},
        {SERVICE_PAGE_CFNA, "Call Forwarding No Answer", 240},
        {16, "Call Forwarding No Answer", 240},
        {17, "Call Forwarding No Answer", 240},
        {-1, "Call Forwarding No Answer", 240},
        {SERVICE_PAGE_ICLID, "Internal Calling Line ID Delivery", 214},
        {SERVICE_PAGE_CW, "Call Waiting", 192},
        {SERVICE_PAGE_SR, "Simultaneous Ringing", 254},
        {SERVICE_PAGE_VY, "Anywhere", 288},
    };
    for (const auto &entry : cases) {
        OnDialog([&](CServicesVstEntDialog &dialog) { dialog.SelectService(entry.code); });
        EXPECT_EQ(SelectedText(), entry.selected) << entry.code;
        EXPECT_EQ(ShownPage(), entry.page) << entry.code;
    }
}

} // namespace services_dialog_tree_test
} // namespace services_dialog_test
