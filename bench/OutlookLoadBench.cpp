// The time the Outlook contacts directory takes to load contacts from a MAPI contact loader, a
// local server in another process: one event and ten property reads per contact cross the bus.
// First the loader stand-in with 1,000 contacts (the median of three loads), then the real loader
// program scanning the stand-in MAPI library registered as the mail client, with 1,000 and 10,000
// contacts (one load each: a load of 10,000 takes minutes), each in a fresh loader process whose
// peak resident memory is given (it must not grow with the count). The floor is one COM round trip
// to the same server; the figure per contact is given as a multiple of it. The goals, for the
// 10,000 contacts of the real loader: at most 5 s, and at most twice as long as the same number of
// plain sdbus-c++ round trips (bench/PlainBus.h) as the load makes, measured in the same run.

#include "bench/PlainBus.h"
#include "directories/QXMAPIContactDirectory.h"

#include "directories/mapi_loader/IQXMapiContactLoader.h"

#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"
#include "testing/bus/PrivateBus.h"
#include "testing/mapi_loader/OutlookStandIns.h"
#include "testing/mapi_provider/ProviderLibrary.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kContacts = 1000;
constexpr int kRoundTrips = 2000;
constexpr int kLoads = 3;
// The round trips of one contact: the event, the query for the contact's interface and ten
// property reads.
constexpr int kRoundTripsPerContact = 12;
constexpr double kLoadGoalMs = 5000;
constexpr double kFloorGoal = 2.0;

double Microseconds(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One load to its end: an empty search starts it, a search that matches nothing waits for it.
double TimeOneLoad(CQXMAPIContactDirectory &directory)
{
    const auto start = Clock::now();
    directory.PerformSearch(u"");
    WaitForSingleObject(directory.PerformSearch(u"\u0001"), INFINITE);
    return Microseconds(start);
}

// The floor: a call that crosses to the loader's process and back (its answer: no such interface).
double TimeRoundTrip()
{
    CComPtr<IQXMapiContactLoader> loader;
    if (FAILED(CoCreateInstance(CLSID_QXMapiContactLoader, nullptr, CLSCTX_ALL, IID_IQXMapiContactLoader,
                                reinterpret_cast<void **>(&loader))))
        return 0;
    const auto start = Clock::now();
    for (int i = 0; i < kRoundTrips; ++i) {
        CComPtr<IUnknown> none;
        loader->QueryInterface(IID_IQXOutlookContact, reinterpret_cast<void **>(&none));
    }
    return Microseconds(start) / kRoundTrips;
}

// The loader serving now in this bench's state root (the stand-in or the program, whichever is
// registered): the one other process started with that root. Its process id, 0 when none.
pid_t LoaderPid(const std::string &root)
{
    const std::string self = std::to_string(getpid());
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name == self || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream environ(entry.path() / "environ");
        const std::string text((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
        if (text.find(std::string("QX_STATE_ROOT=") + root + '\0') != std::string::npos)
            return static_cast<pid_t>(std::stol(name));
    }
    return 0;
}

// The process's peak resident memory in KiB (VmHWM).
long PeakResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

void WriteContacts(int count)
{
    std::vector<testing_outlook::SStoredContact> contacts;
    for (int i = 0; i < count; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "%06X", 100000 + i); // an id the MAPI library accepts too
        contacts.push_back(testing_outlook::Contact("Person " + std::to_string(i), id,
                                                    {"", "+1 555 " + std::to_string(1000000 + i)}));
    }
    testing_outlook::WriteContacts(contacts);
}

struct SRun {
    double load = 0;      // median of the loads, us
    double roundTrip = 0; // us
    long peakKiB = 0;     // the loader process's peak resident memory
};

// Waits until the process `pid` has ended (it is not this process's child: a pidfd tells).
void WaitForExit(pid_t pid)
{
    const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (descriptor < 0)
        return; // already gone
    pollfd ended{descriptor, POLLIN, 0};
    while (poll(&ended, 1, -1) < 0 && errno == EINTR) {
    }
    ::close(descriptor);
}

// Loads `count` contacts `loads` times through the loader registered now, in a loader process of
// its own that is started before the first timed load. The process's peak resident memory is read
// while it still serves, and its end is awaited, so the next run meets a new process.
SRun Run(int count, int loads, const std::string &root)
{
    WriteContacts(count);
    SRun run;
    std::vector<double> times;
    pid_t pid = 0;
    {
        CComPtr<IUnknown> held; // keeps the loader's process from its start until its memory is read
        CoCreateInstance(CLSID_QXMapiContactLoader, nullptr, CLSCTX_ALL, IID_IUnknown,
                         reinterpret_cast<void **>(&held));
        CQXMAPIContactDirectory directory;
        directory.SetProcessDefaultFolderOnly(true);
        for (int i = 0; i < loads; ++i)
            times.push_back(TimeOneLoad(directory));
        run.roundTrip = TimeRoundTrip();
        pid = LoaderPid(root);
        run.peakKiB = pid ? PeakResidentKiB(pid) : 0;
    } // the directory and `held` let go of the loader here: it ends when idle
    if (pid)
        WaitForExit(pid);
    run.load = Median(times);
    return run;
}

void Print(const char *label, int count, const SRun &run)
{
    std::printf("%s, %d contacts\n", label, count);
    std::printf("  %-42s %9.1f us   (the floor)\n", "COM round trip to the loader's process", run.roundTrip);
    std::printf("  %-42s %9.1f ms\n", "load", run.load / 1000);
    std::printf("  %-42s %9.1f us   %5.2f x round trip   (no goal yet)\n", "per contact", run.load / count,
                run.roundTrip > 0 ? run.load / count / run.roundTrip : 0.0);
    if (run.peakKiB)
        std::printf("  %-42s %9ld KiB\n", "loader's peak resident memory", run.peakKiB);
}

} // namespace

// The goals of the 10,000-contact load, against `plainRoundTrip` (us).
void PrintGoals(int count, const SRun &run, double plainRoundTrip)
{
    const double floorMs = plainRoundTrip * kRoundTripsPerContact * count / 1000;
    const double loadMs = run.load / 1000;
    std::printf("  %-42s %9.1f us   (the floor)\n", "plain sdbus-c++ round trip", plainRoundTrip);
    std::printf("  %-42s %9.1f ms   goal <= %.0f ms  %s\n", "load", loadMs, kLoadGoalMs,
                loadMs <= kLoadGoalMs ? "met" : "MISSED");
    std::printf("  %-42s %9.1f ms   %5.2f x floor   goal <= %.2f  %s\n", "as many plain round trips", floorMs,
                loadMs / floorMs, kFloorGoal, loadMs <= kFloorGoal * floorMs ? "met" : "MISSED");
}

int main(int argc, char **argv)
{
    if (const int plain = plain_bus::RunPlainMode(argc, argv); plain >= 0)
        return plain;
    std::string root = (std::filesystem::temp_directory_path() / "qx-outlook-bench-XXXXXX").string();
    if (!mkdtemp(root.data()) || !testing_bus::StartPrivateSessionBus())
        return 1;
    setenv("QX_STATE_ROOT", root.c_str(), 1);
    CoInitialize(nullptr);
    EnableLocalServers();
    if (FAILED(testing_outlook::RegisterLoaderStandIn()))
        return 1;
    // A line at a time: the loads take minutes, and the figures are shown as each run ends.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Print("Loader stand-in", kContacts, Run(kContacts, kLoads, root));

    // The real loader program, which scans the stand-in MAPI library.
    if (std::system((std::string("'") + QX_MAPI_CONTROLLER + "' -RegServer").c_str()) != 0 ||
        !testing_mapi::RegisterMailClient("Stand-in Mail", testing_mapi::ProviderPath()))
        return 1;
    const SRun small = Run(kContacts, 1, root);
    Print("Loader program over the MAPI library", kContacts, small);
    const SRun large = Run(10 * kContacts, 1, root);
    Print("Loader program over the MAPI library", 10 * kContacts, large);
    {
        // Started only now: its processes carry this bench's state root, by which Run finds the
        // loader's process.
        plain_bus::CPlainPeers plain;
        PrintGoals(10 * kContacts, large, plain.RoundTrip(kRoundTrips));
    }
    if (small.peakKiB)
        std::printf("  %-42s %9.2f x (ten times the contacts)\n", "loader's peak memory, 10,000 against 1,000",
                    static_cast<double>(large.peakKiB) / static_cast<double>(small.peakKiB));
    CoUninitialize();
    std::filesystem::remove_all(root);
    return 0;
}

