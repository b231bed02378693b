/*
 * Prepares a fake server, an installed product and browser windows with toolbars in them, and
 * offers helpers that drive the toolbars and read them back. SetUp() writes the files and registry
 * values before there is a window, and Build() then makes the bands. Bands are made, shown and
 * released through OnThread(), which takes a window number counted from 1, while m_windows is
 * indexed from 0. Script() and Fire() act on the server side, and Commands() tells what the
 * toolbars asked of it.
 */
#include "tests/ie_toolbars/call_control/CallControlToolbarFixture.h"

#include "tests/ie_toolbars/bands/BandFixture.h"

#include "core/Folders.h"
#include "core/Logger.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace call_control_test {

namespace {

// Without a hive or a trailing backslash, because the callers put the hive in front and add the
// subkey behind.
constexpr const char *kProduct = "SOFTWARE\\QuorVel\\QX Vistrel";

// The toolbar's English texts, as its language file.
const char *const kLanguageFile =
    "105=Conference\n106=Answer\n108=Dial Number\n109=Voicemail Transfer\n110=Hold\n116=Transfer\n"
    "117=End\n119=Dial Voicemail\n121=Call Lines\n122=Idle\n123=Incoming\n124=Active\n125=On Hold\n"
    "126=Active\n127=Released\n128=Detached\n129=Outgoing\n130=Incoming\n131=Conference\n133=&Dial\n134=to\n";

// EnabledCallButtons() reports ids in this order, wherever the buttons stand on the toolbar.
const UINT kCallButtons[] = {2002, 2029, 2031, 2030, 2032, 2033};

// The calls that command the server.
const char *const kCommanding[] = {"DialNumber",   "AnswerCall",      "UnholdCall", "HoldCall",
                                   "XRefConsulted", "TransferToVoiceMail", "StartConference", "EndCall",
                                   "LinesBoxSetSel"};

} // namespace

void CallControlToolbarTest::SetUp()
{
    FakeServerProgramTest::SetUp();
    const std::string install = StateRootPath() + "/install";
    std::filesystem::create_directories(install + "/bin");
    std::filesystem::create_directories(install + "/conf");
    // Plain text under a library's name. The fr_FR in the name has to match the langExt value
    // seeded below, although the texts are English.
    testing_support::WriteFileText(install + "/bin/QX_Vistrel_IE_CC_fr_FR.dll", kLanguageFile);
    // The user's settings are of the installed version, so the version check keeps them.
    for (const char *hive : {"HKLM", "HKCU"})
        testing_support::SeedRegistry(std::string("[") + hive + "\\" + kProduct +
                                      "]\n\"version\"=\"20.0.29\"\n\"revision\"=dword:00000000\n");
    testing_support::SeedRegistry(std::string("[HKLM\\") + kProduct + "\\Application Settings]\n\"baseDirectory\"=\"" +
                                  install + "\"\n");
    testing_support::SeedRegistry(std::string("[HKCU\\") + kProduct + "\\User Settings]\n\"logLevel\"=dword:00000000\n");
    testing_support::SeedRegistry(std::string("[HKCU\\") + kProduct +
                                  "\\User Settings\\Language]\n\"langExt\"=\"fr_FR\"\n");
    // Made last, so no window can open before the settings are in place.
    m_host = std::make_unique<browser_host::CBrowserHost>();
}

// Undoes the set-up from the inside out: bands, host, server program. OnThread() needs m_host, so
// the host has to outlive the bands.
void CallControlToolbarTest::TearDown()
{
    // Each band goes on its own window's thread, as the browser lets go of it.
    for (std::size_t window = 0; window < m_windows.size(); ++window)
        OnThread(static_cast<int>(window) + 1, [&] {
            m_windows[window].callControl.Release();
            m_windows[window].services.Release();
        });
    // The pointers are already null here, so clearing them on the test's thread releases nothing.
    m_windows.clear();
    m_host.reset();
    FakeServerProgramTest::TearDown();
}

// Starts the toolbars in a first pass and waits for them in a second, so without services bands
// the windows can build side by side. `count` must be at least 1, since front() and back() of the
// list are read.
int CallControlToolbarTest::Build(int count, bool withServices)
{
    std::vector<int> windows;
    for (int i = 0; i < count; ++i)
        windows.push_back(m_host->OpenWindow());
    // The last window's number is also the slot count. A second call keeps the earlier bands:
    // after Build(2), Build(1) opens window 3 and grows the vector to 3.
    m_windows.resize(static_cast<std::size_t>(windows.back()));
    const auto site = [&](int window) {
        browser_host::CBrowserWindow &frame = *m_host->Window(window);
        CComPtr<IInputObjectSite> made;
        // Attach() takes over the reference that comes with `new`. Each band gets a site object of
        // its own.
        made.Attach(new band_test::CTestSite(frame.Rebar(), frame.RawBrowser()));
        return made;
    };
    for (int window : windows) {
        // With both libraries' toolbars in this one process, they share one string loader: a
        // window's toolbars are built before the next window's start.
        if (withServices && window != windows.front())
            EXPECT_TRUE(m_ui.WaitForPosted(ToolbarWindow(window - 1)));
        // The task captures locals by reference, so this relies on Run() returning only after the
        // task has finished.
        OnThread(window, [&] {
            SWindow &bands = m_windows[static_cast<std::size_t>(window - 1)];
            if (withServices) {
                bands.services.Attach(new CkiRoIEServicesBar());
                EXPECT_EQ(bands.services->SetSite(site(window)), S_OK);
            }
            bands.callControl.Attach(new CkiRoIECallControlBar());
            EXPECT_EQ(bands.callControl->SetSite(site(window)), S_OK);
        });
    }
    for (int window : windows) {
        if (withServices)
            EXPECT_TRUE(m_ui.WaitForPosted(ServicesToolbar(window).m_hWnd));
        EXPECT_TRUE(m_ui.WaitForPosted(ToolbarWindow(window)));
        // The bands' containers stand in for the site windows the browser would show them in.
        OnThread(window, [&] {
            Band(window).ShowDW(TRUE);
            ::ShowWindow(::GetParent(ToolbarWindow(window)), SW_SHOW);
            if (withServices) {
                m_windows[static_cast<std::size_t>(window - 1)].services->ShowDW(TRUE);
                ::ShowWindow(::GetParent(ServicesToolbar(window).m_hWnd), SW_SHOW);
            }
        });
    }
    return windows.front();
}

void CallControlToolbarTest::OnThread(int window, const std::function<void()> &task) const
{
    m_host->Window(window)->Run(task);
}

std::string CallControlToolbarTest::Layout(int window)
{
    std::string layout;
    for (const SToolbarButton &button : m_ui.ToolbarSnapshot(ToolbarWindow(window)))
        layout += (layout.empty() ? "" : " ") + std::to_string(button.command);
    return layout;
}

// A missing button fails the test but does not stop it: the caller goes on with an empty button,
// so further mismatches may follow from the first.
const SToolbarButton CallControlToolbarTest::Button(int command, int window)
{
    for (const SToolbarButton &button : m_ui.ToolbarSnapshot(ToolbarWindow(window)))
        if (button.command == command)
            return button;
    ADD_FAILURE() << "no button " << command;
    return {};
}

// A call button that is not on the toolbar is left out just like a disabled one. With only 2033
// and 2002 enabled the result is "2002 2033".
std::string CallControlToolbarTest::EnabledCallButtons(int window)
{
    const std::vector<SToolbarButton> buttons = m_ui.ToolbarSnapshot(ToolbarWindow(window));
    std::string enabled;
    for (UINT command : kCallButtons)
        for (const SToolbarButton &button : buttons)
            if (button.command == static_cast<int>(command) && (button.state & TBSTATE_ENABLED))
                enabled += (enabled.empty() ? "" : " ") + std::to_string(command);
    return enabled;
}

// A call counts when it is a listed name alone or that name followed by a space and arguments. The
// match is tied to the start, so "UnholdCall 1" is not taken for HoldCall, and no call is listed
// twice.
Lines CallControlToolbarTest::Commands()
{
    Lines commands;
    for (const std::string &call : m_control.Calls())
        for (const char *name : kCommanding)
            if (call == name || call.rfind(std::string(name) + " ", 0) == 0)
                commands.push_back(call);
    return commands;
}

// Compares the whole line, arguments included, and is also satisfied by a matching call made
// before the wait began. The limit is a number of looks, not a time.
bool CallControlToolbarTest::WaitForCommand(const std::string &call)
{
    for (int look = 0; look < 20000; ++look) {
        const Lines commands = Commands();
        if (std::find(commands.begin(), commands.end(), call) != commands.end())
            return true;
        std::this_thread::yield();
    }
    return false;
}

std::string CallControlToolbarTest::Script(const Lines &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return m_control.Script(text);
}

std::string CallControlToolbarTest::Feature(ESPFeatureAvailability feature, ESPFeatureState state)
{
    return "feature " + std::to_string(feature) + "|" + std::to_string(state);
}

// Joins the lines without a final newline, unlike Script(), which ends each line with one. The
// assertion leaves only this function, so the calling test continues after a failure.
void CallControlToolbarTest::Fire(const Lines &events)
{
    std::string text;
    for (const std::string &line : events)
        text += (text.empty() ? "" : "\n") + line;
    ASSERT_EQ(m_control.Fire(text), S_OK) << text;
}

std::size_t CallControlToolbarTest::LogCount(const std::string &text) const
{
    const std::string log = testing_support::ReadFileText(GetLogFilePathUnchecked(kCallControlToolbarLogFileName));
    std::size_t count = 0;
    // Moves on by one character, so overlapping matches count: "aa" is found twice in "aaa".
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

} // namespace call_control_test
