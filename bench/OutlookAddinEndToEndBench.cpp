// Measures the Outlook add-in end to end: the add-in library registered by its own export and
// loaded by the Outlook stand-in (version 14) in this process, its proxy starting the real server
// program through COM, logged in over TLS to the telephony server simulator of this process.
//   - Phone box to dial: a number committed in the call-control bar's phone box, until the
//     simulator has the dial, and until the call is an item of the lines drop-down. Floor, in the
//     same run: a raw client's DialNumber through IQXSP until the simulator has the dial, and until
//     its own sink has had TelephonyAddCall.
//   - This process's resident size (the host with the add-in and both bars) logged in, beside its
//     size before Outlook started.
// Each time is the median of kRounds. No goal is set; the ratios are printed. Run it without
// arguments.

#include "bench/BenchRun.h"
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

        std::vector<double> toDial, toItem, rawToDial, rawToEvent;
        for (int round = 0; round < kRounds; ++round) {
            PhoneBoxDial(toDial, toItem);
            EndCall();
            RawDial(rawToDial, rawToEvent);
            EndCall();
        }
        std::printf("phone box to the simulator's dial: %.2f ms median\n", Median(toDial));
        std::printf("  floor, raw DialNumber to the simulator's dial: %.2f ms median; ratio %.2f\n",
                    Median(rawToDial), Median(toDial) / Median(rawToDial));
        std::printf("phone box to the call's item in the lines drop-down: %.2f ms median\n", Median(toItem));
        std::printf("  floor, raw DialNumber to TelephonyAddCall: %.2f ms median; ratio %.2f\n", Median(rawToEvent),
                    Median(toItem) / Median(rawToEvent));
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
        const auto start = Clock::now();
        if (!addin_host_test::Type(*m_host, kPhoneTag, kNumber))
            throw std::runtime_error("the phone box did not take the number");
        Until([&] { return Dials() > dials; }, "the simulator's dial");
        toDial.push_back(Ms(Clock::now() - start));
        Until([&] { return CallListed(); }, "the call in the lines drop-down");
        toItem.push_back(Ms(Clock::now() - start));
    }

    void RawDial(std::vector<double> &toDial, std::vector<double> &toEvent)
    {
        const std::size_t dials = Dials();
        const int added = m_raw.CountOf(DISPID_TelephonyAddCall);
        CComBSTR number(kNumber);
        const auto start = Clock::now();
        m_raw->DialNumber(number);
        Until([&] { return Dials() > dials; }, "the simulator's dial");
        toDial.push_back(Ms(Clock::now() - start));
        Until([&] { return m_raw.CountOf(DISPID_TelephonyAddCall) > added; }, "TelephonyAddCall");
        toEvent.push_back(Ms(Clock::now() - start));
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
};

} // namespace

int main()
{
    bench_run::CStateRoot root("qx-outlook-addin-bench");
    if (!root.Ready())
        return 1;
    server_process_e2e::CServerInstallation installation(QX_SP_PROGRAM, QX_SP_CLIENT, QX_SOURCE_DIR,
                                                         std::getenv("QX_STATE_ROOT"));
    if (!installation.Failure().empty()) {
        std::fprintf(stderr, "%s\n", installation.Failure().c_str());
        return 1;
    }
    if (testing_support::CallLibraryExport(QX_OUTLOOK_ADDIN_LIBRARY, "DllRegisterServer") != S_OK) {
        std::fprintf(stderr, "cannot register %s\n", QX_OUTLOOK_ADDIN_LIBRARY);
        return 1;
    }
    return bench_run::RunMeasure([&] { return CBench(installation.Telephony()).Run(); });
}
