// The services toolbar in a browser stand-in window against the fake server process: the buttons
// the server's features give, the commands they send, the links menu, the boxes and their places,
// the background drawing, the keep-alive and the dial box's edit.
#include "tests/ie_toolbars/services/ServicesToolbarFixture.h"

#include "platform/registry/Registry.h"
#include "testing/support/StateRootFixture.h"
#include "testing/client_events/ClientProxyTesting.h"
#include "testing/support/TaskState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>

namespace services_test {

namespace {

using Lines = std::vector<std::string>;

constexpr const char *kEveryButton = "2000 | 1001 | 106 | 2101 | 2018 | 10013 | 2005 | 2015 | 2004 2006 2007 2009 2008 | "
                                     "2100 2010 2011 2012 | 2024 | 2014 2102 2017";

const SToolbarButton *Find(const std::vector<SToolbarButton> &buttons, int command)
{
    for (const SToolbarButton &button : buttons)
        if (button.command == command && !(button.style & BTNS_SEP))
            return &button;
    return nullptr;
}

} // namespace

TEST_F(ServicesToolbarTest, EveryFeatureShownGivesTheTwentyOneButtonsInOrderWithTheirCaptionsAndStates)
{
    // "Disabled" is shown as well.
    ASSERT_EQ(Script({Feature(keSPFAIEPortalLogin, keSPFSDisabled)}), "");
    SeedLinks("\"webpageText1\"=\"Portal\"\n");
    Build();
    EXPECT_EQ(Layout(), kEveryButton);

    const struct {
        int command;
        bool image;
        const char *caption;
        bool shown;
        bool enabled;
        bool dropDown;
    } rows[] = {
        {2000, true, "", false, true, false},
        {1001, true, "Options", false, true, false},
        {106, true, "Services", true, true, false},
        {2101, true, "", false, true, false},
        {2018, false, "Anywhere", true, true, true},
        {10013, true, "Remote Office", false, true, false},
        {2005, true, "Simultaneous Ring", false, true, false},
        {2015, false, "Tarvex                             ", true, false, false},
        {2004, true, "Call Line ID Blocking", false, true, false},
        {2006, true, "Call Forward Always", false, true, false},
        {2007, true, "Call Forward No Answer", false, true, false},
        {2009, true, "Call Forward Busy", false, true, false},
        {2008, true, "Do Not Disturb", false, true, false},
        {2100, true, "Speed Dial 8/100", false, true, false},
        {2010, true, "Call History", false, true, false},
        {2011, true, "Personal Directory", false, true, false},
        {2012, true, "Group Directory", false, true, false},
        {2024, false, "Search", true, false, false},
        {2014, false, "Dial Number", true, false, false},
        {2102, true, "Conference", false, true, false},
        {2017, true, "Vistrel Enterprise", true, true, true},
    };
    const std::vector<SToolbarButton> buttons = m_ui.ToolbarSnapshot(ToolbarWindow());
    for (const auto &row : rows) {
        SCOPED_TRACE(row.command);
        const SToolbarButton *button = Find(buttons, row.command);
        ASSERT_NE(button, nullptr);
        // Without an image the button has none; the image itself is the library's bitmap.
        EXPECT_EQ(button->image != I_IMAGENONE, row.image);
        EXPECT_EQ(button->caption, row.caption);
        EXPECT_EQ(button->captionShown, row.shown);
        EXPECT_EQ((button->state & TBSTATE_ENABLED) != 0, row.enabled);
        EXPECT_EQ((button->style & BTNS_WHOLEDROPDOWN) != 0, row.dropDown);
        EXPECT_TRUE(button->style & BTNS_AUTOSIZE);
    }
    // The three log-in images come after the buttons' own.
    EXPECT_EQ(Toolbar().BitmapCount(), 20);
}

TEST_F(ServicesToolbarTest, TheSeparatorOfTheForwardingGroupFollowsItsLastButtonShown)
{
    const struct {
        std::vector<ESPFeatureAvailability> hidden;
        const char *group;
    } rows[] = {
        {{keSPFAIECallForwardingBusy, keSPFAIEDoNotDisturb}, "2004 2006 2007 | 2100"},
        {{keSPFAIECallForwardingAlways, keSPFAIECallForwardingNoAnswer, keSPFAIECallForwardingBusy,
          keSPFAIEDoNotDisturb},
         "2004 | 2100"},
        {{keSPFAIECLIDDeliveryBlocking, keSPFAIEDoNotDisturb}, "2006 2007 2009 | 2100"},
    };
    const ESPFeatureAvailability group[] = {keSPFAIECLIDDeliveryBlocking, keSPFAIECallForwardingAlways,
                                            keSPFAIECallForwardingNoAnswer, keSPFAIECallForwardingBusy,
                                            keSPFAIEDoNotDisturb};
    int window = 0;
    for (const auto &row : rows) {
        Lines script;
        for (ESPFeatureAvailability feature : group) {
            const bool hidden = std::find(row.hidden.begin(), row.hidden.end(), feature) != row.hidden.end();
            script.push_back(Feature(feature, hidden ? keSPFSHidden : keSPFSEnabled));
        }
        ASSERT_EQ(Script(script), "");
        window = Build();
        const std::string layout = Layout(window);
        EXPECT_NE(layout.find(std::string("2005 | 2015 | ") + row.group), std::string::npos) << layout;
    }
}

TEST_F(ServicesToolbarTest, HiddenSearchAndDialHideTheirBoxesAndHiddenExpressGivesNoProfileBox)
{
    ASSERT_EQ(Script({Feature(keSPFAIESearch, keSPFSHidden), Feature(keSPFAIESDialNumber, keSPFSHidden),
                      Feature(keSPFAIETarvexExpress, keSPFSHidden)}),
              "");
    Build();
    EXPECT_EQ(Layout(), "2000 | 1001 | 106 | 2101 | 2018 | 10013 | 2005 | 2004 2006 2007 2009 2008 | "
                        "2100 2010 2011 2012 | 2102 2017");
    CkiRoIEServicesToolbar &toolbar = Toolbar();
    ASSERT_NE(toolbar.SearchBox().m_hWnd, nullptr);
    ASSERT_NE(toolbar.DialBox().m_hWnd, nullptr);
    EXPECT_FALSE(m_ui.Visible(toolbar.SearchBox().m_hWnd));
    EXPECT_FALSE(m_ui.Visible(toolbar.DialBox().m_hWnd));
    EXPECT_EQ(toolbar.ProfileBox().m_hWnd, nullptr);
}

TEST_F(ServicesToolbarTest, WithoutTheServerOnlyLogInOptionsAndServicesStayAlsoAfterItIsBack)
{
    ASSERT_EQ(testing_fake_sp::UnregisterFakeServerProgram(), S_OK);
    m_control.Release();
    Build();
    EXPECT_EQ(Layout(), "2000 | 1001 | 106 |");
    EXPECT_FALSE(m_ui.Visible(Toolbar().SearchBox().m_hWnd));
    EXPECT_EQ(Toolbar().ProfileBox().m_hWnd, nullptr);

    ASSERT_EQ(testing_fake_sp::RegisterFakeServerProgram(), S_OK);
    ASSERT_EQ(m_control.Connect(), S_OK);
    Host().AdvanceClock(CkiRoIEServicesToolbar::kKeepAliveMilliseconds);
    ASSERT_TRUE(m_ui.WaitForPosted(ToolbarWindow()));
    EXPECT_EQ(Layout(), "2000 | 1001 | 106 |");
    EXPECT_EQ(m_control.Calls(), Lines{});
}

} // namespace services_test
