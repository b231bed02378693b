// The services library as the browser loads it from the registry, against the fake server process:
// its toolbar connects, builds the buttons of every feature and lets the server's events in; its
// portal log-in's worker keeps the library loaded while it runs.
#include "clients/RedirectProbe.h"
#include "core/SecurityManager.h"
#include "hosts/browser/BrowserHost.h"
#include "testing/fake_server_process/FakeServerProgramFixture.h"
#include "testing/hosts_driver/BrowserDriver.h"
#include "testing/loopback/LoopbackHttpServer.h"
#include "testing/support/Deadline.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/RunProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace ie_library_test {

namespace {

constexpr CLSID kServicesBand = MakeGuid("F10D927F-D3DF-4734-98AB-DD258253F5FD");

// Settings of the installed version (the version check keeps them) with a portal log-in.
void SeedPortalLogIn(const std::string &portal)
{
    const std::string product = "\\SOFTWARE\\QuorVel\\QX Vistrel";
    for (const char *hive : {"HKLM", "HKCU"})
        testing_support::SeedRegistry(std::string("[") + hive + product +
                                      "]\n\"version\"=\"20.0.29\"\n\"revision\"=dword:00000000\n");
    testing_support::SeedRegistry(
        "[HKCU" + product + "\\User Settings]\n\"username\"=\"jd\"\n\"password\"=\"" +
        CSecurityManager::Encrypt("pw") + "\"\n\"portalAddress\"=\"" + portal + "\"\n");
}

// The library registered by the installer step, and a browser window of the stand-in loading it.
struct SBrowserWithToolbar {
    SBrowserWithToolbar()
    {
        registered =
            testing_support::RunProgram({QX_REGISTRY_SEED_TOOL, "register", QX_IE_S_LIBRARY}).exitCode == 0;
        window = host.OpenWindow();
        // The band's window is its toolbar.
        toolbar = driver.BandWindow(window, kServicesBand);
    }
    // Whether the toolbar is there and built.
    bool Built() { return registered && toolbar && ui.WaitForPosted(toolbar); }

    bool registered = false;
    browser_host::CBrowserHost host;
    CUiDriver ui;
    CBrowserDriver driver{host, ui};
    int window = 0;
    HWND toolbar = nullptr;
};

} // namespace

using ServicesToolbarInBrowserTest = testing_fake_sp::FakeServerProgramTest;

TEST_F(ServicesToolbarInBrowserTest, TheRegisteredLibrarysToolbarConnectsAndShowsEveryFeaturesButton)
{
    SBrowserWithToolbar browser;
    ASSERT_TRUE(browser.Built());

    std::string layout;
    for (const SToolbarButton &button : browser.ui.ToolbarSnapshot(browser.toolbar))
        layout += (layout.empty() ? "" : " ") +
                  (button.style & BTNS_SEP ? std::string("|") : std::to_string(button.command));
    EXPECT_EQ(layout, "2000 | 1001 | 106 | 2101 | 2018 | 10013 | 2005 | 2015 | 2004 2006 2007 2009 2008 | "
                      "2100 2010 2011 2012 | 2024 | 2014 2102 2017");
    const std::vector<std::string> calls = m_control.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "RequestFullUpdate"), calls.end());
    EXPECT_EQ(m_control.SinkCount(), 1);
    ASSERT_TRUE(browser.host.CloseWindow(browser.window));
    CoFreeUnusedLibraries();
}

TEST_F(ServicesToolbarInBrowserTest,
       AWindowClosedDuringThePortalProbeNavigatesNothingAndKeepsTheLibraryTillTheWorkerEnds)
{
    const auto portal = std::make_unique<testing_loopback::LoopbackHttpServer>();
    portal->AnswerNothing();
    SeedPortalLogIn(portal->Origin());
    SBrowserWithToolbar browser;
    ASSERT_TRUE(browser.Built());

    // The band's container stays hidden in the stand-in; shown, the toolbar takes clicks.
    const HWND toolbar = browser.toolbar;
    browser.host.Window(browser.window)->Run([toolbar] { ::ShowWindow(::GetParent(toolbar), SW_SHOW); });
    ASSERT_TRUE(browser.ui.ClickToolbarButton(toolbar, 2101));
    ASSERT_TRUE(portal->WaitForRequests(1));
    ASSERT_TRUE(browser.host.CloseWindow(browser.window));
    CoFreeUnusedLibraries();
    EXPECT_NE(GetModuleHandleA(QX_IE_S_LIBRARY), nullptr);

    // The portal never answers: the probe's request ends at its time-out, the worker finds no
    // browser to post in and ends, and the library can go.
    const SRedirectProbeOptions probe = SRedirectProbeOptions::Toolbar(0);
    EXPECT_TRUE(testing_support::Eventually(
        [] {
            CoFreeUnusedLibraries();
            return GetModuleHandleA(QX_IE_S_LIBRARY) == nullptr;
        },
        probe.requestTimeout + testing_support::kPrompt));
    EXPECT_EQ(portal->Requests().size(), 1u);
    for (const std::string &record : browser.host.Records())
        EXPECT_EQ(record.find("Navigate"), std::string::npos) << record;
}

} // namespace ie_library_test
