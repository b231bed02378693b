/*
 * Exercises the UI driver against the test band: pressing a toolbar button, picking a menu entry
 * and typing into a box. A success is confirmed by the last line the band recorded on its window's
 * thread or by reading the box back, while a missing button, band or box must give false.
 */
#include "tests/hosts/browser/BrowserHostFixture.h"

#include "testing/hosts_driver/BrowserDriver.h"

namespace {

TEST_F(BrowserHostTest, TheDriverClicksPicksAndTypesInsideABandOnItsThread)
{
    CUiDriver ui;
    CBrowserDriver driver(Host(), ui);
    const int window = Host().OpenWindow();
    const DWORD thread = Host().Window(window)->ThreadId();

    ASSERT_TRUE(driver.ClickToolbarButton(window, CLSID_TestBand, kTestBandButton));
    EXPECT_EQ(BandCallsOn(thread).back(), "command " + std::to_string(kTestBandButton));
    EXPECT_FALSE(driver.ClickToolbarButton(window, CLSID_TestBand, kTestBandButton + 5)) << "no such button";
    EXPECT_FALSE(driver.ClickToolbarButton(window, CLSID_TestHelper, kTestBandButton)) << "no such band";

    ASSERT_TRUE(driver.PickMenuEntry(window, CLSID_TestBand, kTestBandMenuButton, "Transfer"));
    // "Transfer" carries the second command id of the menu, hence first + 1.
    EXPECT_EQ(BandCallsOn(thread).back(), "menu " + std::to_string(kTestBandMenuFirst + 1));
    EXPECT_FALSE(driver.PickMenuEntry(window, CLSID_TestBand, kTestBandButton + 5, "Call")) << "no such button";

    ASSERT_TRUE(driver.TypeIntoBox(window, CLSID_TestBand, 0, "5551234"));
    EXPECT_EQ(driver.BoxText(window, CLSID_TestBand, 0), "5551234");
    // Boxes count from 0, so index 1 is one past the only box.
    EXPECT_FALSE(driver.TypeIntoBox(window, CLSID_TestBand, 1, "x")) << "the band has one box";
}

} // namespace
