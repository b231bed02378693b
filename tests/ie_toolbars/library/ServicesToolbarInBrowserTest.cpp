// The services library as the browser loads it from the registry, against the fake server process:
// its toolbar connects, builds the buttons of every feature and lets the server's events in.
#include "hosts/browser/BrowserHost.h"
#include "testing/fake_server_process/FakeServerProgramFixture.h"
#include "testing/hosts_driver/BrowserDriver.h"
#include "testing/support/RunProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ie_library_test {

namespace {

constexpr CLSID kServicesBand = MakeGuid("F10D927F-D3DF-4734-98AB-DD258253F5FD");

} // namespace

using ServicesToolbarInBrowserTest = testing_fake_sp::FakeServerProgramTest;

TEST_F(ServicesToolbarInBrowserTest, TheRegisteredLibrarysToolbarConnectsAndShowsEveryFeaturesButton)
{
    ASSERT_EQ(testing_support::RunProgram({QX_REGISTRY_SEED_TOOL, "register", QX_IE_S_LIBRARY}).exitCode, 0);
    browser_host::CBrowserHost host;
    CUiDriver ui;
    CBrowserDriver driver(host, ui);
    const int window = host.OpenWindow();
    // The band's window is its toolbar.
    const HWND toolbar = driver.BandWindow(window, kServicesBand);
    ASSERT_NE(toolbar, nullptr);
    ASSERT_TRUE(ui.WaitForPosted(toolbar));

    std::string layout;
    for (const SToolbarButton &button : ui.ToolbarSnapshot(toolbar))
        layout += (layout.empty() ? "" : " ") +
                  (button.style & BTNS_SEP ? std::string("|") : std::to_string(button.command));
    EXPECT_EQ(layout, "2000 | 1001 | 106 | 2101 | 2018 | 10013 | 2005 | 2015 | 2004 2006 2007 2009 2008 | "
                      "2100 2010 2011 2012 | 2024 | 2014 2102 2017");
    const std::vector<std::string> calls = m_control.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "RequestFullUpdate"), calls.end());
    EXPECT_EQ(m_control.SinkCount(), 1);
    ASSERT_TRUE(host.CloseWindow(window));
    CoFreeUnusedLibraries();
}

TEST_F(ServicesToolbarInBrowserTest, TypingASearchWithEnterAndPickingConfigureReachTheServerThroughTheBrowser)
{
    ASSERT_EQ(m_control.Script("session 2\nservices-state 2\nservice 12|1\n"), "");
    ASSERT_EQ(testing_support::RunProgram({QX_REGISTRY_SEED_TOOL, "register", QX_IE_S_LIBRARY}).exitCode, 0);
    browser_host::CBrowserHost host;
    CUiDriver ui;
    CBrowserDriver driver(host, ui);
    const int window = host.OpenWindow();
    const HWND toolbar = driver.BandWindow(window, kServicesBand);
    ASSERT_NE(toolbar, nullptr);
    ASSERT_TRUE(ui.WaitForPosted(toolbar));

    // The browser routes the keys to the band that has the focus: Enter in the search box searches.
    // The band's container stands in for the site window the browser would show it in.
    host.Window(window)->Run([&] { ::ShowWindow(::GetParent(toolbar), SW_SHOW); });
    ASSERT_TRUE(driver.TypeIntoBox(window, kServicesBand, 0, "  Ann  "));
    m_control.ClearCalls();
    ASSERT_TRUE(host.SendKey(window, WM_KEYUP, VK_RETURN));
    std::vector<std::string> calls = m_control.Calls();
    const auto search = std::find_if(calls.begin(), calls.end(),
                                     [](const std::string &call) { return call.rfind("RequestSearch ", 0) == 0; });
    ASSERT_NE(search, calls.end());
    EXPECT_EQ(search->rfind("RequestSearch Ann|", 0), 0u) << *search;
    EXPECT_EQ(driver.BoxText(window, kServicesBand, 0), "Search");

    // The Anywhere drop-down offers Configure..., which switches the service.
    m_control.ClearCalls();
    ASSERT_TRUE(driver.PickMenuEntry(window, kServicesBand, 2018, "Configure..."));
    ASSERT_TRUE(ui.WaitForPosted(toolbar));
    calls = m_control.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ToggleService 12"), calls.end());
    ASSERT_TRUE(host.CloseWindow(window));
    CoFreeUnusedLibraries();
}

} // namespace ie_library_test
