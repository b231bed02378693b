/*
 * Sets up a fake installation, its registry settings and a browser host, and puts services bands
 * into the host's windows for the tests to drive. Windows are numbered from 1, and m_bands holds
 * the band of window n at index n - 1, or null once it is closed. Bands are built, closed and
 * released on their window's own thread through OnThread, while the test's thread scripts the
 * server and fires its events through m_control and works the windows through m_ui. Settings and
 * scripted answers that the building needs must be in place before Build.
 */
#include "tests/ie_toolbars/services/ServicesToolbarFixture.h"

#include "tests/ie_toolbars/bands/BandFixture.h"

#include "core/Folders.h"
#include "core/Logger.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"

#include "testing/support/Deadline.h"

#include <algorithm>
#include <filesystem>
#include <future>
#include <thread>

namespace services_test {

namespace {

constexpr const char *kProduct = "SOFTWARE\\QuorVel\\QX Vistrel";

// The toolbar's English texts, as its language file.
const char *const kLanguageFile =
    "101=Search\n102=Simultaneous Ring\n103=Call Line ID Blocking\n104=Options\n"
    "105=Remote Office\n106=Services\n108=Dial Number\n109=Conference\n110=Call Lines\n"
    "112=&Dial\n113=Tarvex\n122=Idle\n123=Incoming\n124=Active\n125=On Hold\n"
    "126=Active\n127=Released\n128=Detached\n129=Outgoing\n130=Incoming\n"
    "131=Conference\n226=Anywhere\n227=Anywhere\n228=Configure...\n"
    "10004=Call Forward Always\n10005=Call Forward No Answer\n10006=Call Forward Busy\n"
    "10007=Call History\n10008=Personal Directory\n10009=Group Directory\n"
    "10010=Do Not Disturb\n10064=Tarvex - None\n10065=Tarvex - In Office\n"
    "10066=Tarvex - Out of Office\n10067=Tarvex - Busy\n10068=Tarvex - Unavailable\n"
    "10070=Logged in\n10071=Logged in as: \n10072=Log in\n10073=Log in as: \n"
    "10074=Vistrel Enterprise\n10076=Speed Dial 8/100\n10077=Portal Login\n10079=Portal Auto-Login\n"
    "10080=Links\n";

} // namespace

void ServicesToolbarTest::SetUp()
{
    FakeServerProgramTest::SetUp();
    m_install = StateRootPath() + "/install";
    std::filesystem::create_directories(m_install + "/bin");
    std::filesystem::create_directories(m_install + "/conf");
    // A text file of id=text lines in spite of its ending. The fr_FR in its name has to match the
    // langExt seeded below, though the texts are English.
    testing_support::WriteFileText(m_install + "/bin/QX_Vistrel_IE_S_fr_FR.dll", kLanguageFile);
    // The user's settings are of the installed version, so the version check keeps them.
    for (const char *hive : {"HKLM", "HKCU"})
        SeedRegistry(std::string("[") + hive + "\\" + kProduct +
                     "]\n\"version\"=\"20.0.29\"\n\"revision\"=dword:00000000\n");
    // Points the product at the folder whose bin and conf were made above.
    SeedRegistry(std::string("[HKLM\\") + kProduct + "\\Application Settings]\n\"baseDirectory\"=\"" +
                 m_install + "\"\n");
    SeedRegistry(std::string("[HKCU\\") + kProduct + "\\User Settings]\n\"logLevel\"=dword:00000000\n");
    SeedRegistry(std::string("[HKCU\\") + kProduct + "\\User Settings\\Language]\n\"langExt\"=\"fr_FR\"\n");
    m_host = std::make_unique<browser_host::CBrowserHost>();
}

// The bands must go before the host, because OnThread reaches their threads through the host's
// windows. Slots that CloseWindow emptied are skipped, as those windows are already destroyed.
void ServicesToolbarTest::TearDown()
{
    // Each band goes on its own window's thread, as the browser lets go of it.
    for (std::size_t window = 0; window < m_bands.size(); ++window)
        if (m_bands[window])
            OnThread(static_cast<int>(window) + 1, [&] { m_bands[window].Release(); });
    m_bands.clear();
    m_host.reset();
    FakeServerProgramTest::TearDown();
}

// Opens all the windows first, then builds a band in each, and returns the number of the first.
// The count must be at least 1. Without waitForBuilding it returns after SetSite, with the band
// not yet shown, so a test can catch the toolbar while its building waits for the server.
int ServicesToolbarTest::Build(int count, bool waitForBuilding)
{
    std::vector<int> windows;
    for (int i = 0; i < count; ++i)
        windows.push_back(m_host->OpenWindow());
    // Sized by the last window's number, so windows 1 and 2 get slots 0 and 1, and bands of an
    // earlier Build keep theirs.
    m_bands.resize(static_cast<std::size_t>(windows.back()));
    for (int window : windows)
        OnThread(window, [&] {
            CComPtr<CkiRoIEServicesBar> band;
            // Attach adds no reference, so the one the new object starts with passes to the smart
            // pointer; plain assignment would add another that nobody releases.
            band.Attach(new CkiRoIEServicesBar());
            browser_host::CBrowserWindow &frame = *m_host->Window(window);
            CComPtr<IInputObjectSite> site;
            site.Attach(new band_test::CTestSite(frame.Rebar(), frame.RawBrowser()));
            EXPECT_EQ(band->SetSite(site), S_OK);
            m_bands[window - 1] = band;
        });
    if (!waitForBuilding)
        return windows.front();
    for (int window : windows) {
        EXPECT_TRUE(m_ui.WaitForPosted(ToolbarWindow(window)));
        // The band's container stands in for the site window the browser would show it in.
        OnThread(window, [&] {
            Band(window).ShowDW(TRUE);
            ::ShowWindow(::GetParent(ToolbarWindow(window)), SW_SHOW);
        });
    }
    return windows.front();
}

// The steps keep the order of a browser closing: close the band, take its site away, let go of it,
// and only then destroy the frame. All run in one task on the window's thread.
void ServicesToolbarTest::CloseWindow(int window)
{
    OnThread(window, [&] {
        // Moving the pointer out leaves the slot null, so TearDown does not release this band
        // again.
        CComPtr<CkiRoIEServicesBar> band = std::move(m_bands.at(window - 1));
        EXPECT_EQ(band->CloseDW(0), S_OK);
        EXPECT_EQ(band->SetSite(nullptr), S_OK);
        // Released by hand because the local would otherwise hold its reference until after the
        // frame is destroyed.
        band.Release();
        ::DestroyWindow(m_host->Window(window)->FrameWindow());
    });
}

bool ServicesToolbarTest::WaitForThread(int window)
{
    // Shared with the task, because after a timeout this function returns while the task may still
    // run and set the promise.
    auto handled = std::make_shared<std::promise<void>>();
    std::future<void> done = handled->get_future();
    // A failed post gives false at once, without waiting.
    return PostThreadTask(m_host->Window(window)->ThreadId(), [handled] { handled->set_value(); }) &&
           done.wait_for(testing_support::Prompt()) == std::future_status::ready;
}

// The tasks capture locals by reference, and callers such as ButtonState read the result straight
// afterwards, so this relies on Run returning only when the task is done.
void ServicesToolbarTest::OnThread(int window, const std::function<void()> &task) const
{
    m_host->Window(window)->Run(task);
}

// Joins the buttons with spaces and writes a separator as a bar: 2000, a separator and 1001 give
// "2000 | 1001".
std::string ServicesToolbarTest::Layout(int window)
{
    std::string layout;
    for (const SToolbarButton &button : m_ui.ToolbarSnapshot(ToolbarWindow(window))) {
        if (!layout.empty())
            layout += ' ';
        layout += button.style & BTNS_SEP ? std::string("|") : std::to_string(button.command);
    }
    return layout;
}

// Leaves out calls that start with GetFeatureAvailability, whatever their arguments, so tests can
// compare the rest as a whole list.
std::vector<std::string> ServicesToolbarTest::Commands()
{
    std::vector<std::string> commands;
    for (const std::string &call : m_control.Calls())
        if (call.rfind("GetFeatureAvailability", 0) != 0)
            commands.push_back(call);
    return commands;
}

// Matches the whole call, arguments included, and also finds one made before the wait unless
// ClearCalls came first. The limit is a number of looks, not a time.
bool ServicesToolbarTest::WaitForCommand(const std::string &call)
{
    for (int look = 0; look < 20000; ++look) {
        const std::vector<std::string> commands = Commands();
        if (std::find(commands.begin(), commands.end(), call) != commands.end())
            return true;
        std::this_thread::yield();
    }
    return false;
}

// The box is an extended combo box, whose edit control is a window of its own and has to be asked
// for.
HWND ServicesToolbarTest::EditOf(CHintComboBox &box) const
{
    return reinterpret_cast<HWND>(::SendMessage(box.m_hWnd, CBEM_GETEDITCONTROL, 0, 0));
}

// The qualified name is needed: unqualified, the call would find this member and recurse without
// end.
void ServicesToolbarTest::SeedRegistry(const std::string &text) { testing_support::SeedRegistry(text); }

void ServicesToolbarTest::SeedLinks(const std::string &values)
{
    SeedRegistry(std::string("[HKLM\\") + kProduct + "\\Application Settings\\Custom\\Links]\n" + values);
}

void ServicesToolbarTest::SeedCustom(const std::string &values)
{
    SeedRegistry(std::string("[HKLM\\") + kProduct + "\\Application Settings\\Custom]\n" + values);
}

void ServicesToolbarTest::WriteConfFile(const std::string &name, const std::string &content) const
{
    testing_support::WriteFileText(m_install + "/conf/" + name, content);
}

std::string ServicesToolbarTest::LogText() const
{
    return testing_support::ReadFileText(GetLogFilePathUnchecked(kServicesToolbarLogFileName));
}

// The search goes on one character after each hit, so overlapping matches count too.
std::size_t ServicesToolbarTest::LogCount(const std::string &text) const
{
    const std::string log = LogText();
    std::size_t count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

// Satisfied by the given count or more, so a caller waiting for new lines must add them to the
// count it took before.
bool ServicesToolbarTest::WaitForLogCount(const std::string &text, std::size_t count) const
{
    for (int look = 0; look < 20000; ++look) {
        if (LogCount(text) >= count)
            return true;
        std::this_thread::yield();
    }
    return false;
}

// Ends each line with a newline and sends them as one script. An empty result means the script was
// accepted.
std::string ServicesToolbarTest::Script(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return m_control.Script(text);
}

// The code is E_FAIL, so the toolbar's request for a full update fails.
void ServicesToolbarTest::KeepBuiltStates()
{
    ASSERT_EQ(Script({"answer RequestFullUpdate|0x80004005"}), "");
}

// Changes only what the server will answer and fires no event, so a toolbar already built does not
// hear of it.
void ServicesToolbarTest::ReportLoggedIn() { ASSERT_EQ(Script({"session 2", "services-state 2"}), ""); }

// The script comes first, so that a toolbar asking back while it handles the event is told the
// same state.
void ServicesToolbarTest::ChangeSession(ESPSessionState state)
{
    ASSERT_EQ(Script({"session " + std::to_string(state)}), "");
    Fire("OnSessionStateChanged " + std::to_string(state));
}

// A failed check leaves only this helper; the calling test goes on.
void ServicesToolbarTest::Fire(const std::string &lines) { ASSERT_EQ(m_control.Fire(lines), S_OK) << lines; }

int ServicesToolbarTest::ButtonState(int command, int window)
{
    int state = -1;
    OnThread(window, [&] { state = Toolbar(window).GetState(command); });
    return state;
}

// Counts whole calls, so a call with arguments must be given with them.
std::size_t ServicesToolbarTest::CallCount(const std::string &call)
{
    const std::vector<std::string> calls = m_control.Calls();
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

std::string ServicesToolbarTest::Feature(ESPFeatureAvailability feature, ESPFeatureState state)
{
    return "feature " + std::to_string(feature) + "|" + std::to_string(state);
}

} // namespace services_test
