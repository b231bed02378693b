// Measures the Outlook add-in end to end: the add-in library registered by its own export and
// loaded by the Outlook stand-in (version 14) in this process, its proxy starting the real server
// program through COM, logged in over TLS to the telephony server simulator of this process.
//   - Phone box to dial: a number committed in the call-control bar's phone box, until the
//     simulator has the dial, and until the call is an item of the lines drop-down. Floor, in the
//     same run: a raw client's DialNumber through IQXSP until the simulator has the dial, and until
//     its own sink has had TelephonyAddCall.
//   Each floor gets a plain GetFeatureAvailability round trip more for each call to or from the
//   server that the add-in's path made beyond the raw one (counted on the bus, BusCallCounter.h;
//   the add-in, in this process too, follows the raw client's calls as well: the floor's own count
//   holds what it does within the floor's time).
//   - This process's resident size (the host with the add-in and both bars) logged in, beside its
//     size before Outlook started.
// Each time is the median of kRounds. No goal is set; the ratios are printed. Run it without
// arguments.

#include "bench/BenchRun.h"
#include "bench/BusCallCounter.h"
#include "bench/CountingEventSink.h"
#include "bench/EndToEndBench.h"
#include "bench/ProcessMemory.h"
#include "hosts/outlook/OutlookFiles.h"
#include "hosts/outlook/OutlookHost.h"
#include "testing/server_program/ServerInstallation.h"
#include "testing/support/LibraryChecks.h"
#include "tests/outlook_addin/addin/BarControls.h"

#include "platform/com/CoApi.h"
#include "platform/com/ComBSTR.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/LocalServer.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

using bench_e2e::Clock;
using bench_e2e::Median;
using bench_e2e::Ms;
using bench_e2e::Until;

constexpr int kRounds = 15;
constexpr const char *kNumber = "5551234";
constexpr const char *kDial =
    "<action actionType=\"Dial\"><actionParam actionParamName=\"Number\">5551234</actionParam></action>";
constexpr const char *kVersion14 = "version=14.0.4760.1000";
constexpr const char *kLoginTag = "kiRo Services: LOGIN";
constexpr const char *kPhoneTag = "kiRo Call Control : PHONE NUM";
constexpr const char *kLinesTag = "kiRo Call Control : LINES";

class CBench {
public:
    explicit CBench(testing_telephony::TelephonyServer &telephony) : m_telephony(telephony) {}

    int Run()
    {
        const long residentBefore = bench_memory::ResidentKiB();
        outlook_host::Files().SetSwitches({kVersion14});
        m_host = std::make_unique<outlook_host::COutlookHost>(outlook_host::COutlookHost::EMode::Running);
        m_raw.Connect();
        if (!addin_host_test::Click(*m_host, kLoginTag))
            throw std::runtime_error("the login button did not take the click");
        Until([&] { return addin_host_test::See(*m_host, kPhoneTag).enabled; }, "the log-in");
        const long residentLoggedIn = bench_memory::ResidentKiB();
        bench_bus::CBusCallCounter counter(LocalServerBusName(CLSID_QXSPProxy));
        m_counter = &counter;

        std::vector<double> toDial, toItem, rawToDial, rawToEvent;
        for (int round = 0; round < kRounds; ++round) {
            PhoneBoxDial(toDial, toItem);
            EndCall();
            RawDial(rawToDial, rawToEvent);
            EndCall();
        }
        std::vector<double> untimed;
        m_countingToDial = true;
        for (int round = 0; round < 3; ++round) {
            PhoneBoxDial(untimed, untimed);
            EndCall();
            RawDial(untimed, untimed);
            EndCall();
        }
        const double roundTripMs = bench_e2e::PlainRoundTripMs(m_raw.Server());
        m_counter = nullptr;
        const auto print = [&](const char *what, const std::vector<double> &times,
                               const bench_e2e::SHops &hops, const char *floorWhat,
                               const std::vector<double> &raw, const bench_e2e::SHops &rawHops) {
            const double floor = bench_e2e::FloorMs(Median(raw), hops, rawHops, roundTripMs);
            std::printf("%s: %.2f ms median, %.1f calls to and from the server\n", what, Median(times),
                        hops.PerOperation());
            std::printf(
                "  floor, %s (%.2f ms, %.1f calls) and %.1f round trips of %.2f ms: %.2f ms; ratio %.2f\n",
                floorWhat, Median(raw), rawHops.PerOperation(),
                std::max(hops.PerOperation() - rawHops.PerOperation(), 0.0), roundTripMs, floor,
                Median(times) / floor);
        };
        print("phone box to the simulator's dial", toDial, m_toDialHops,
              "raw DialNumber to the simulator's dial", rawToDial, m_rawToDialHops);
        print("phone box to the call's item in the lines drop-down", toItem, m_toItemHops,
              "raw DialNumber to TelephonyAddCall", rawToEvent, m_rawToEventHops);
        std::printf("host resident with the add-in's bars logged in: %ld KiB (%ld KiB before Outlook started; "
                    "%+ld KiB)\n",
                    residentLoggedIn, residentBefore, residentLoggedIn - residentBefore);

        m_raw.Disconnect();
        m_host.reset();
        return 0;
    }

private:

    std::size_t Dials() const
    {
        std::size_t dials = 0;
        for (const std::string &document : m_telephony.Received())
            dials += document.find(kDial) != std::string::npos ? 1 : 0;
        return dials;
    }
    bool CallListed() const
    {
        for (const std::string &item : addin_host_test::ListOf(*m_host, kLinesTag))
            if (item.find(kNumber) != std::string::npos)
                return true;
        return false;
    }

    void PhoneBoxDial(std::vector<double> &toDial, std::vector<double> &toItem)
    {
        const std::size_t dials = Dials();
        const long hops = m_counter->Calls();
        const auto start = Clock::now();
        if (!addin_host_test::Type(*m_host, kPhoneTag, kNumber))
            throw std::runtime_error("the phone box did not take the number");
        Until([&] { return Dials() > dials; }, "the simulator's dial");
        toDial.push_back(Ms(Clock::now() - start));
        // The calls up to the dial are counted in a round of their own: a count here would be timed.
        if (m_countingToDial)
            m_toDialHops.Add(m_counter->Calls() - hops);
        Until([&] { return CallListed(); }, "the call in the lines drop-down");
        toItem.push_back(Ms(Clock::now() - start));
        if (!m_countingToDial)
            m_toItemHops.Add(m_counter->Calls() - hops);
    }

    void RawDial(std::vector<double> &toDial, std::vector<double> &toEvent)
    {
        const std::size_t dials = Dials();
        const int added = m_raw.CountOf(DISPID_TelephonyAddCall);
        CComBSTR number(kNumber);
        const long hops = m_counter->Calls();
        const auto start = Clock::now();
        m_raw->DialNumber(number);
        Until([&] { return Dials() > dials; }, "the simulator's dial");
        toDial.push_back(Ms(Clock::now() - start));
        if (m_countingToDial)
            m_rawToDialHops.Add(m_counter->Calls() - hops);
        Until([&] { return m_raw.CountOf(DISPID_TelephonyAddCall) > added; }, "TelephonyAddCall");
        toEvent.push_back(Ms(Clock::now() - start));
        if (!m_countingToDial)
            m_rawToEventHops.Add(m_counter->Calls() - hops);
        Until([&] { return CallListed(); }, "the call in the lines drop-down");
    }

    void EndCall()
    {
        const int removed = m_raw.CountOf(DISPID_TelephonyRemoveCall);
        CComBSTR id(bench_e2e::FirstCallId(m_raw.Server()).c_str());
        m_raw->EndCall(id);
        Until([&] { return m_raw.CountOf(DISPID_TelephonyRemoveCall) > removed && !CallListed(); }, "the ended call");
    }

    testing_telephony::TelephonyServer &m_telephony;
    std::unique_ptr<outlook_host::COutlookHost> m_host;
    bench_e2e::CRawClient m_raw;
    bench_bus::CBusCallCounter *m_counter = nullptr;
    bench_e2e::SHops m_toDialHops, m_toItemHops, m_rawToDialHops, m_rawToEventHops;
    bool m_countingToDial = false; // rounds that count the calls up to the dial, untimed
};

} // namespace

int main()
{
    bench_run::CStateRoot root("qx-outlook-addin-bench");
    if (!root.Ready())
        return 1;
    const auto installation = bench_e2e::InstallServerProgram(QX_OUTLOOK_ADDIN_LIBRARY);
    if (!installation)
        return 1;
    return bench_run::RunMeasure([&] { return CBench(installation->Telephony()).Run(); });
}
