// Measures the call-control toolbar end to end: both toolbar libraries registered by the installer
// step and loaded by the browser stand-in in two windows, the real server program started through
// COM and logged in over TLS to the telephony server simulator of this process.
//   - Click to dial: a number entered in the first window's dial box and Enter, until the call is
//     listed and selected in both windows' lines boxes. Floor, in the same run: a raw client's
//     DialNumber through IQXSP until its own sink has had TelephonyAddCall.
//   - A call event to the rules: a raw HoldCall until the hold button of both windows follows the
//     held call (the server reports the hold as an update and the call's control information, each
//     running the rules), with the toolbar's server round trips counted from its log.
//     Floor: the raw HoldCall until the raw sink has had TelephonyUpdateCall.
//   Each floor gets a plain GetFeatureAvailability round trip more for each call to or from the
//   server that the toolbars' path made beyond the raw one (counted on the bus, BusCallCounter.h).
//   (The toolbars, in this process too, follow the raw client's calls as well: the floor's own
//   count holds what they do within its time.)
//   - The browser host's resident size with the two windows logged in, beside its size before the
//     first window opened.
// Each time is the median of kRounds. No goal is set; the ratios are printed. Run it without
// arguments.

#include "bench/BenchRun.h"
#include "bench/BusCallCounter.h"
#include "bench/CountingEventSink.h"
#include "bench/EndToEndBench.h"
#include "bench/ProcessMemory.h"
#include "hosts/browser/BrowserHost.h"
#include "testing/hosts_driver/BrowserDriver.h"
#include "testing/server_program/ServerInstallation.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/RunProgram.h"

#include "core/Folders.h"
#include "core/Logger.h"
#include "server_process/contract/IQXSP.h"
#include "server_process/contract/QX_Vst_Ent_SPLib.h"

#include "platform/com/CoApi.h"
#include "platform/com/ComBSTR.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/LocalServer.h"
#include "platform/ui/ComboBoxEx.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench_e2e::Clock;
using bench_e2e::Median;
using bench_e2e::Ms;
using bench_e2e::Until;

constexpr int kRounds = 15;
constexpr CLSID kServicesBand = MakeGuid("F10D927F-D3DF-4734-98AB-DD258253F5FD");
constexpr CLSID kCallControlBand = MakeGuid("6F6690B9-C5DB-4F08-8833-F2EF4DEE956B");
constexpr const char *kNumber = "5551234";

std::size_t Count(const std::string &text, const std::string &what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

std::string FileText(const std::string &path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class CBench {
public:
    CBench() : m_driver(m_host, m_ui) {}

    int Run()
    {
        const long residentBefore = bench_memory::ResidentKiB();
        for (int i = 0; i < 2; ++i)
            OpenWindow();
        m_raw.Connect();
        m_raw->Login();
        Until([&] { return DialBoxEnabled(1) && DialBoxEnabled(2); }, "the log-in in both windows");
        const long residentLoggedIn = bench_memory::ResidentKiB();
        bench_bus::CBusCallCounter counter(LocalServerBusName(CLSID_QXSPProxy));
        m_counter = &counter;

        std::vector<double> dial, rawDial, rules, rawRules;
        std::size_t roundTrips = 0;
        for (int round = 0; round < kRounds; ++round) {
            dial.push_back(ClickToDial());
            rules.push_back(HoldToRules(roundTrips));
            EndCall();
            rawDial.push_back(RawDial());
            rawRules.push_back(RawHold());
            EndCall();
        }
        const double roundTripMs = bench_e2e::PlainRoundTripMs(m_raw.Server());
        m_counter = nullptr;
        const double dialFloor = bench_e2e::FloorMs(Median(rawDial), m_dialHops, m_rawDialHops, roundTripMs);
        const double rulesFloor =
            bench_e2e::FloorMs(Median(rawRules), m_rulesHops, m_rawRulesHops, roundTripMs);
        std::printf(
            "click to dial, Enter to the call in both windows' lines boxes: %.2f ms median, %.1f calls to "
            "and from the server\n",
            Median(dial), m_dialHops.PerOperation());
        std::printf(
            "  floor, raw DialNumber to TelephonyAddCall (%.2f ms, %.1f calls) and %.1f round trips of %.2f "
            "ms: %.2f ms; ratio %.2f\n",
            Median(rawDial), m_rawDialHops.PerOperation(),
            std::max(m_dialHops.PerOperation() - m_rawDialHops.PerOperation(), 0.0), roundTripMs, dialFloor,
            Median(dial) / dialFloor);
        std::printf(
            "one call event to the rules done in both windows (HoldCall to the hold button): %.2f ms median, "
            "%zu server round trips per window for the hold's events (update and control information), "
            "%.1f calls to and from the server\n",
            Median(rules), roundTrips, m_rulesHops.PerOperation());
        std::printf(
            "  floor, raw HoldCall to TelephonyUpdateCall (%.2f ms, %.1f calls) and %.1f round trips of %.2f "
            "ms: %.2f ms; ratio %.2f\n",
            Median(rawRules), m_rawRulesHops.PerOperation(),
            std::max(m_rulesHops.PerOperation() - m_rawRulesHops.PerOperation(), 0.0), roundTripMs,
            rulesFloor, Median(rules) / rulesFloor);
        std::printf("browser host resident with two windows logged in: %ld KiB (%ld KiB before the first window; "
                    "%+ld KiB)\n",
                    residentLoggedIn, residentBefore, residentLoggedIn - residentBefore);

        m_raw.Disconnect();
        for (int window : m_host.Windows())
            m_host.CloseWindow(window);
        return 0;
    }

private:
    void OpenWindow()
    {
        const int window = m_host.OpenWindow();
        const HWND services = m_driver.BandWindow(window, kServicesBand);
        const HWND callControl = m_driver.BandWindow(window, kCallControlBand);
        if (!services || !callControl || !m_ui.WaitForPosted(services) || !m_ui.WaitForPosted(callControl))
            throw std::runtime_error("a window opened without both toolbars");
        // The stand-in leaves a band's container hidden; it stands for the browser's site window.
        m_host.Window(window)->Run([&] {
            ::ShowWindow(::GetParent(services), SW_SHOW);
            ::ShowWindow(::GetParent(callControl), SW_SHOW);
        });
    }


    // The raw client's events so far.
    int Added() const { return m_raw.CountOf(DISPID_TelephonyAddCall); }
    int Updated() const { return m_raw.CountOf(DISPID_TelephonyUpdateCall); }
    int Removed() const { return m_raw.CountOf(DISPID_TelephonyRemoveCall); }

    HWND CallControl(int window) { return m_driver.BandWindow(window, kCallControlBand); }
    HWND LinesBox(int window) { return ::GetDlgItem(CallControl(window), 2035); }
    HWND DialEdit(int window)
    {
        return reinterpret_cast<HWND>(::SendMessage(::GetDlgItem(CallControl(window), 2013), CBEM_GETEDITCONTROL, 0, 0));
    }
    bool DialBoxEnabled(int window) { return m_ui.Enabled(::GetDlgItem(CallControl(window), 2013)); }
    bool ButtonEnabled(int window, int command)
    {
        for (const SToolbarButton &button : m_ui.ToolbarSnapshot(CallControl(window)))
            if (button.command == command)
                return (button.state & TBSTATE_ENABLED) != 0;
        return false;
    }
    bool CallShownIn(int window)
    {
        return m_ui.ComboEntries(LinesBox(window)).size() == 1 && m_ui.Enabled(LinesBox(window)) &&
               m_ui.ComboSelection(LinesBox(window)) == 0;
    }
    std::string CallId() { return bench_e2e::FirstCallId(m_raw.Server()); }

    double ClickToDial()
    {
        if (FAILED(m_host.FocusBand(1, kCallControlBand)) || !m_ui.ReplaceText(DialEdit(1), kNumber))
            throw std::runtime_error("the dial box did not take the number");
        const int active = Updated();
        const long hops = m_counter->Calls();
        const auto start = Clock::now();
        m_host.SendKey(1, WM_KEYUP, VK_RETURN);
        Until([&] { return CallShownIn(1) && CallShownIn(2); }, "the call in both lines boxes");
        const double ms = Ms(Clock::now() - start);
        m_dialHops.Add(m_counter->Calls() - hops);
        // The far end answers: the call is active (and can be held) before it is measured further.
        Until([&] { return Updated() > active && ButtonEnabled(1, 2029) && ButtonEnabled(2, 2029); },
              "the answered call");
        return ms;
    }

    double HoldToRules(std::size_t &roundTrips)
    {
        const std::string log = GetLogFilePathUnchecked(kCallControlToolbarLogFileName);
        const std::string before = FileText(log);
        CComBSTR id(CallId().c_str());
        const long hops = m_counter->Calls();
        const auto start = Clock::now();
        m_raw->HoldCall(id);
        Until([&] { return !ButtonEnabled(1, 2029) && !ButtonEnabled(2, 2029); }, "the held call's buttons");
        const double ms = Ms(Clock::now() - start);
        m_rulesHops.Add(m_counter->Calls() - hops);
        // Both windows' toolbars write the one log; each server call of the rules (a feature test, the
        // conference list) is traced with a Begin and an End entry.
        const std::string after = FileText(log);
        if (after.size() <= before.size())
            throw std::runtime_error("the toolbars traced nothing in " + log);
        const std::string added = after.substr(std::min(before.size(), after.size()));
        roundTrips = (Count(added, ".IsFeatureVisible\n") + Count(added, ".UpdateInConference\n")) / 2 / 2;
        return ms;
    }

    void EndCall()
    {
        const int removed = Removed();
        CComBSTR id(CallId().c_str());
        m_raw->EndCall(id);
        Until([&] { return Removed() > removed && !m_ui.Enabled(LinesBox(1)) && !m_ui.Enabled(LinesBox(2)); },
              "the ended call");
    }

    double RawDial()
    {
        const int added = Added();
        const int updated = Updated();
        CComBSTR number(kNumber);
        const long hops = m_counter->Calls();
        const auto start = Clock::now();
        m_raw->DialNumber(number);
        Until([&] { return Added() > added; }, "TelephonyAddCall");
        const double ms = Ms(Clock::now() - start);
        m_rawDialHops.Add(m_counter->Calls() - hops);
        Until([&] { return Updated() > updated && ButtonEnabled(1, 2029) && ButtonEnabled(2, 2029); },
              "the answered call");
        return ms;
    }

    double RawHold()
    {
        const int updated = Updated();
        CComBSTR id(CallId().c_str());
        const long hops = m_counter->Calls();
        const auto start = Clock::now();
        m_raw->HoldCall(id);
        Until([&] { return Updated() > updated; }, "TelephonyUpdateCall");
        const double ms = Ms(Clock::now() - start);
        m_rawRulesHops.Add(m_counter->Calls() - hops);
        Until([&] { return !ButtonEnabled(1, 2029) && !ButtonEnabled(2, 2029); }, "the held call's buttons");
        return ms;
    }

    browser_host::CBrowserHost m_host;
    CUiDriver m_ui;
    CBrowserDriver m_driver;
    bench_e2e::CRawClient m_raw;
    bench_bus::CBusCallCounter *m_counter = nullptr;
    bench_e2e::SHops m_dialHops, m_rawDialHops, m_rulesHops, m_rawRulesHops;
};

} // namespace

int main()
{
    bench_run::CStateRoot root("qx-call-control-bench");
    if (!root.Ready())
        return 1;
    for (const char *library : {QX_IE_S_LIBRARY, QX_IE_CC_LIBRARY})
        if (testing_support::RunProgram({QX_REGISTRY_SEED, "register", library}).exitCode != 0) {
            std::fprintf(stderr, "cannot register %s\n", library);
            return 1;
        }
    const auto installation = bench_e2e::InstallServerProgram();
    if (!installation)
        return 1;
    // The toolbars' traces count their server calls.
    testing_support::SeedRegistry(
        "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings]\n\"logLevel\"=dword:00000000\n");
    return bench_run::RunMeasure([] { return CBench().Run(); });
}
