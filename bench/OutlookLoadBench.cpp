// The time the Outlook contacts directory takes to load the user's contacts through the real MAPI
// contact loader program, which scans the stand-in MAPI library registered as the mail client and
// fires one event per contact across the bus to the directory, and the memory this takes on both
// sides. Each goal is printed beside its figure and its floor:
//   - 10,000 contacts load in at most 5 s (the median of three warm loads), 100,000 in at most
//     50 s (one warm load);
//   - the memory of the loader's process and of the directory grows linearly with the contacts:
//     what a contact costs at 100,000 is at most 1.25 times what it costs at 10,000.
//
// The floor does the same work with plain libraries: a plain loader process (this program in
// another mode) reads the same contacts through the same MAPI library the same way (its default
// contact folder, all rows in one QueryRows, the ten texts of each row) and sends each contact as
// one plain sdbus-c++ method call with its ten texts to a plain sink in this process, which keeps
// them; as many calls are under way at once as the loader keeps events under way. Each count gets
// a fresh loader process on both sides (the real one held from before its first load), so both
// start from the same heap state; the floor's load runs right after the product's.
//
// The first load of each count meets a loader that has just started: its time, printed beside the
// warm loads' median, counts the loader's start (its activation, or the plain program's start up
// to its first answer) and the load. Each load must bring every contact itself: one that failed,
// or ended short, ends the bench instead of passing on what an earlier load brought.
//
// The CPU time of the loader's process and of this process per contact is given too, and the blocks
// each allocates per contact (AllocationCount.h: the loader's processes run with the counter
// preloaded): on a shared machine they move less than the times do. The first loads have a goal of
// their own: at most kFirstLoadGoal times the plain walk's.
//
// For counting what a contact costs under a tracer: `qx-outlook-load-bench -Load N` makes one load
// of N contacts through the real loader program only.

#include "bench/AllocationCount.h"
#include "bench/PlainBus.h"
#include "bench/ProcessMemory.h"
#include "directories/QXMAPIContactDirectory.h"

#include "directories/mapi_loader/IQXMapiContactLoader.h"
#include "directories/mapi_loader/QXMapiControllerLib.h"
#include "mapi_loader/MapiContactScan.h"
#include "mapi_loader/MapiLibrary.h"
#include "mapi_loader/MapiRowSet.h"
#include "mapi_loader/Proxy_IQXMapiContactLoaderEvents.h"

#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"
#include "platform/win/TextConversion.h"
#include "testing/bus/PrivateBus.h"
#include "testing/mapi_loader/OutlookStandIns.h"
#include "testing/mapi_provider/ProviderLibrary.h"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace bench_memory;
using plain_bus::Clock;
using Texts = std::array<std::string, 10>;

constexpr int kTenThousand = 10000;
constexpr int kHundredThousand = 100000;
// Loads after the first, whose median is the figure of the goals.
constexpr int kWarmLoadsOfTenThousand = 3;
constexpr int kWarmLoadsOfHundredThousand = 1;
constexpr double kTenThousandGoalMs = 5000;
constexpr double kHundredThousandGoalMs = 50000;
// What a contact may cost at 100,000 against 10,000 for memory to count as linear.
constexpr double kLinearGoal = 1.25;
// What a first load may take against the plain walk's first load.
constexpr double kFirstLoadGoal = 1.3;
// The contact events the plain loader keeps under way at once: as many as the loader does.
constexpr int kPlainInFlight = static_cast<int>(CProxy_IQXMapiContactLoaderEvents::kEventsUnderWay);

constexpr const char *kPlainLoaderName = "org.qx.bench.PlainContactLoader";
constexpr const char *kPlainSinkName = "org.qx.bench.PlainContactSink";
constexpr const char *kPlainInterface = "org.qx.Bench";

double Milliseconds(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// CPU time (user and system) of the process `pid` (0: this one), in milliseconds.
double CpuMs(pid_t pid = 0)
{
    if (pid == 0) {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const auto ms = [](const timeval &t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
        return ms(usage.ru_utime) + ms(usage.ru_stime);
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int at = 3; at <= 15 && fields >> field; ++at) {
        if (at == 14)
            user = std::stoull(field);
        if (at == 15)
            system = std::stoull(field);
    }
    return static_cast<double>(user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void WriteContacts(int count)
{
    std::vector<testing_outlook::SStoredContact> contacts;
    contacts.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "%06X", 100000 + i); // an id the MAPI library accepts too
        contacts.push_back(testing_outlook::Contact("Person " + std::to_string(i), id,
                                                    {"", "+1 555 " + std::to_string(1000000 + i)}));
    }
    testing_outlook::WriteContacts(contacts);
}

// What one count cost, the product's or the floor's.
struct SLoad {
    double firstMs = 0;        // the first load, with the loader's start
    double ms = 0;             // the median of the loads after it
    double loaderCpuMs = 0;    // per load
    double ownCpuMs = 0;       // per load
    long loaderBeforeKiB = 0;  // the loader process's resident memory before its first load
    long loaderPeakKiB = 0;    // and its peak after the loads
    long heapKiB = 0;          // what this process's heap holds more once the contacts are in
    double loaderAllocations = 0; // per load; negative when the loader showed no count
    double ownAllocations = 0;    // per load
    double LoaderKiBPerContact(int count) const
    {
        return static_cast<double>(loaderPeakKiB - loaderBeforeKiB) / count;
    }
    double HeapBytesPerContact(int count) const { return static_cast<double>(heapKiB) * 1024 / count; }
};

// ---------------------------------------------------------------------------------------------
// The product: the directory over the real loader program.

// One load of `count` contacts to its end: an empty search starts it, a search that matches
// nothing waits for it. A load that did not bring every contact itself ends the bench: the loaded
// state is cleared first, so that only a load that replaced the contacts counts (a failed one
// leaves an earlier load's).
double TimeOneLoad(CQXMAPIContactDirectory &directory, int count)
{
    directory.ClearResults();
    const auto start = Clock::now();
    directory.PerformSearch(u"");
    WaitForSingleObject(directory.PerformSearch(u"\u0001"), INFINITE);
    const double ms = Milliseconds(start);
    if (!directory.IsLoaded()) {
        std::fprintf(stderr, "a load of %d contacts failed\n", count);
        std::exit(1);
    }
    WaitForSingleObject(directory.PerformSearch(u"Person"), INFINITE);
    const std::size_t loaded = directory.GetResults().size();
    if (loaded != static_cast<std::size_t>(count)) {
        std::fprintf(stderr, "a load of %d contacts ended with %zu of them\n", count, loaded);
        std::exit(1);
    }
    return ms;
}

// What the loader process `pid` allocated so far; none when it shows no count.
std::optional<std::uint64_t> LoaderAllocations(pid_t pid)
{
    const char *folder = std::getenv(bench_allocations::kCountsFolder);
    return pid && folder ? bench_allocations::OfProcess(folder, pid) : std::nullopt;
}

// The allocations of one load out of the counts before and after the first and `warmLoads` loads;
// -1 when either count is missing.
double PerLoad(std::optional<std::uint64_t> before, std::optional<std::uint64_t> after, int warmLoads)
{
    return before && after ? static_cast<double>(*after - *before) / (warmLoads + 1) : -1;
}

// The loader serving now in this bench's state root: the one other process started with that
// root and named as the program. Its process id, 0 when none.
pid_t LoaderPid(const std::string &root)
{
    const std::string self = std::to_string(getpid());
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name == self || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path() / "exe", error).filename() != "QXMapiController")
            continue;
        std::ifstream environ(entry.path() / "environ");
        const std::string text((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
        if (text.find(std::string("QX_STATE_ROOT=") + root + '\0') != std::string::npos)
            return static_cast<pid_t>(std::stol(name));
    }
    return 0;
}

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

// Loads `count` contacts through the directory once and then `warmLoads` times, in a loader
// process of its own that is started right before the first load and awaited at the end, so that
// the next count meets a new one.
SLoad ProductLoad(int count, int warmLoads, const std::string &root)
{
    WriteContacts(count);
    SLoad load;
    std::vector<double> warm;
    pid_t pid = 0;
    {
        // Keeps the loader's process from its start until its memory is read. Its start counts in
        // the first load's time, as if that load had made it; only the reading of its memory in
        // between is left out.
        CComPtr<IUnknown> held;
        const auto started = Clock::now();
        CoCreateInstance(CLSID_QXMapiContactLoader, nullptr, CLSCTX_ALL, IID_IUnknown,
                         reinterpret_cast<void **>(&held));
        const double startMs = Milliseconds(started);
        pid = LoaderPid(root);
        load.loaderBeforeKiB = pid ? ResidentKiB(pid) : 0;
        const double loaderCpu = pid ? CpuMs(pid) : 0;
        const std::optional<std::uint64_t> loaderAllocations = LoaderAllocations(pid);
        const long heapBefore = static_cast<long>(HeapInUse() / 1024);
        {
            CQXMAPIContactDirectory directory;
            directory.SetProcessDefaultFolderOnly(true);
            const double ownCpu = CpuMs();
            const std::uint64_t ownAllocations = bench_allocations::OfThisProcess();
            load.firstMs = startMs + TimeOneLoad(directory, count);
            for (int i = 0; i < warmLoads; ++i)
                warm.push_back(TimeOneLoad(directory, count));
            load.ownCpuMs = (CpuMs() - ownCpu) / (warmLoads + 1);
            load.ownAllocations = PerLoad(ownAllocations, bench_allocations::OfThisProcess(), warmLoads);
            load.heapKiB = static_cast<long>(HeapInUse() / 1024) - heapBefore;
        }
        load.loaderCpuMs = pid ? (CpuMs(pid) - loaderCpu) / (warmLoads + 1) : 0;
        load.loaderAllocations = PerLoad(loaderAllocations, LoaderAllocations(pid), warmLoads);
        load.loaderPeakKiB = pid ? PeakResidentKiB(pid) : 0;
    } // `held` lets go of the loader here: it ends when idle
    if (pid)
        WaitForExit(pid);
    load.ms = warm.empty() ? load.firstMs : Median(warm);
    return load;
}

// Registers the real loader program, which scans the stand-in MAPI library, as the loader.
bool RegisterLoaderProgram()
{
    return std::system((std::string("'") + QX_MAPI_CONTROLLER + "' -RegServer").c_str()) == 0 &&
           testing_mapi::RegisterMailClient("Stand-in Mail", testing_mapi::ProviderPath());
}

// ---------------------------------------------------------------------------------------------
// The floor: a plain loader and a plain sink over plain sdbus-c++.

std::string Hex(const SBinary &bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.cb * 2);
    for (ULONG at = 0; at < bytes.cb; ++at) {
        text += kDigits[bytes.lpb[at] >> 4];
        text += kDigits[bytes.lpb[at] & 0x0F];
    }
    return text;
}

// The ten texts of a contents-table row of CMapiContactScan::kContactColumns, in the order of the
// loader's contact (the business number's extension is left in it, and the other number out).
Texts RowTexts(const SRow &row)
{
    Texts texts;
    constexpr int kPlace[] = {0, 1, 2, 3, 4, 6, 7, -1, 8, 9}; // column -> text
    for (ULONG column = 0; column < row.cValues && column < std::size(kPlace); ++column) {
        const SPropValue &value = row.lpProps[column];
        if (kPlace[column] < 0 || PROP_TYPE(value.ulPropTag) == PT_ERROR)
            continue;
        texts[static_cast<std::size_t>(kPlace[column])] =
            PROP_TYPE(value.ulPropTag) == PT_BINARY ? Hex(value.Value.bin) : Utf16ToUtf8(value.Value.lpszW);
    }
    return texts;
}

// Calls `each` with every row of the default contact folder of the first store of the first
// profile of the MAPI library, all read in one QueryRows as the loader reads them; false when a
// step fails.
bool ForEachDefaultContact(const std::function<void(const SRow &)> &each)
{
    CMapiLibrary library;
    if (!library.Load(testing_mapi::ProviderPath()) || !library.TakeFunctions() || FAILED(library.Initialize()))
        return false;
    CComPtr<IProfAdmin> admin;
    CComPtr<IMAPITable> profiles;
    CMapiRowSet profileRows(library.FreeBuffer);
    if (FAILED(library.AdminProfiles(0, &admin)) || FAILED(admin->GetProfileTable(0, &profiles)) ||
        FAILED(QueryAllRows(*profiles, {PR_DISPLAY_NAME_A}, profileRows, 1)) || profileRows.size() == 0)
        return false;
    CMapiLogon session;
    CComPtr<IMAPITable> stores;
    CMapiRowSet storeRows(library.FreeBuffer);
    if (FAILED(session.Logon(library, profileRows[0].lpProps[0].Value.lpszA)) ||
        FAILED(session->GetMsgStoresTable(0, &stores)) ||
        FAILED(QueryAllRows(*stores, {PR_ENTRYID}, storeRows, 1)) || storeRows.size() == 0)
        return false;
    const SBinary &storeId = storeRows[0].lpProps[0].Value.bin;
    CComPtr<IMsgStore> store;
    ULONG inboxSize = 0, type = 0;
    CMapiBlock<ENTRYID> inboxId(library.FreeBuffer);
    CComPtr<IMAPIFolder> inbox;
    CMapiBlock<SPropValue> contactsId(library.FreeBuffer);
    SSizedPropTagArray<1> contactsTag{1, {PR_IPM_CONTACT_ENTRYID}};
    ULONG count = 0;
    CComPtr<IMAPIFolder> contacts;
    CComPtr<IMAPITable> contents;
    CMapiRowSet rows(library.FreeBuffer);
    if (FAILED(session->OpenMsgStore(0, storeId.cb, reinterpret_cast<LPENTRYID>(storeId.lpb), nullptr,
                                     MDB_NO_MAIL | MDB_NO_DIALOG, &store)) ||
        FAILED(store->GetReceiveFolder(nullptr, 0, &inboxSize, &inboxId, nullptr)) ||
        FAILED(store->OpenEntry(inboxSize, inboxId.get(), &IID_IMAPIFolder, 0, &type,
                                reinterpret_cast<LPUNKNOWN *>(&inbox))) ||
        FAILED(inbox->GetProps(contactsTag.Tags(), 0, &count, &contactsId)) ||
        PROP_TYPE(contactsId[0].ulPropTag) != PT_BINARY ||
        FAILED(store->OpenEntry(contactsId[0].Value.bin.cb, reinterpret_cast<LPENTRYID>(contactsId[0].Value.bin.lpb),
                                &IID_IMAPIFolder, 0, &type, reinterpret_cast<LPUNKNOWN *>(&contacts))) ||
        FAILED(contacts->GetContentsTable(0, &contents)) ||
        FAILED(QueryAllRows(*contents, CMapiContactScan::kContactColumns, rows, 1)))
        return false;
    for (ULONG row = 0; row < rows.size(); ++row)
        each(rows[row]);
    return true;
}

// Serves the next message of `connection`, or waits for one.
void ServeOrWait(sdbus::IConnection &connection)
{
    if (connection.processPendingRequest())
        return;
    const sdbus::IConnection::PollData data = connection.getEventLoopPollData();
    pollfd ready{data.fd, data.events, 0};
    ::poll(&ready, 1, data.getPollTimeout());
}

// The plain loader: "Load(sink)" sends every default contact to the sink's "Contact" and answers
// with their number once every call has been answered; "Usage" answers with its resident and
// peak memory (KiB) and its CPU time (ms). Its calls go out on a connection of their own, served
// by the method's thread while it waits.
int PlainLoader()
{
    auto connection = sdbus::createSessionBusConnection(kPlainLoaderName);
    auto outgoing = sdbus::createSessionBusConnection();
    auto object = sdbus::createObject(*connection, "/bench");
    object->registerMethod("Load").onInterface(kPlainInterface).implementedAs([&](const std::string &sinkName) {
        auto sink = sdbus::createProxy(*outgoing, sinkName, "/bench");
        int pending = 0, sent = 0;
        const bool read = ForEachDefaultContact([&](const SRow &row) {
            const Texts t = RowTexts(row);
            sink->callMethodAsync("Contact")
                .onInterface(kPlainInterface)
                .withArguments(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9])
                .uponReplyInvoke([&](const sdbus::Error *) { --pending; });
            ++pending;
            ++sent;
            while (pending >= kPlainInFlight)
                ServeOrWait(*outgoing);
        });
        while (pending > 0)
            ServeOrWait(*outgoing);
        return read ? sent : -1;
    });
    object->registerMethod("Usage").onInterface(kPlainInterface).implementedAs([] {
        return sdbus::Struct<int64_t, int64_t, double>(ResidentKiB(), PeakResidentKiB(), CpuMs());
    });
    object->finishRegistration();
    std::printf("ready\n");
    std::fflush(stdout);
    connection->enterEventLoop();
    return 0;
}

// Loads `count` contacts once and then `warmLoads` times through a fresh plain loader into a plain
// sink of this process, which keeps each contact's ten texts as the directory keeps its contacts.
// The first load's time counts the loader's start up to its first answer.
SLoad PlainLoad(int count, int warmLoads)
{
    WriteContacts(count);
    const auto started = Clock::now();
    plain_bus::CChildProcess process({"-PlainLoader"});
    if (process.ReadLine() != "ready")
        throw std::runtime_error("the plain loader did not start");
    auto connection = sdbus::createSessionBusConnection(kPlainSinkName);
    auto loader = sdbus::createProxy(*connection, kPlainLoaderName, "/bench");
    const auto usage = [&] {
        sdbus::Struct<int64_t, int64_t, double> figures;
        loader->callMethod("Usage").onInterface(kPlainInterface).storeResultsTo(figures);
        return figures;
    };
    SLoad load;
    const auto before = usage(); // the first answer
    const std::optional<std::uint64_t> loaderAllocations = LoaderAllocations(process.Pid());
    const double startMs = Milliseconds(started);
    load.loaderBeforeKiB = static_cast<long>(std::get<0>(before));
    std::vector<Texts> received, kept;
    auto sink = sdbus::createObject(*connection, "/bench");
    sink->registerMethod("Contact")
        .onInterface(kPlainInterface)
        .implementedAs([&](std::string a, std::string b, std::string c, std::string d, std::string e, std::string f,
                           std::string g, std::string h, std::string i, std::string j) {
            received.push_back({std::move(a), std::move(b), std::move(c), std::move(d), std::move(e), std::move(f),
                                std::move(g), std::move(h), std::move(i), std::move(j)});
        });
    sink->finishRegistration();
    std::vector<double> times;
    const long heapBefore = static_cast<long>(HeapInUse() / 1024);
    const double ownCpu = CpuMs();
    const std::uint64_t ownAllocations = bench_allocations::OfThisProcess();
    for (int i = 0; i <= warmLoads; ++i) {
        const auto start = Clock::now();
        bool done = false, failed = false;
        loader->callMethodAsync("Load")
            .onInterface(kPlainInterface)
            .withArguments(std::string(kPlainSinkName))
            .uponReplyInvoke([&](const sdbus::Error *error, int sent) {
                done = true;
                failed = error || sent != count;
            });
        while (!done)
            ServeOrWait(*connection);
        times.push_back(Milliseconds(start));
        if (failed || received.size() != static_cast<std::size_t>(count))
            throw std::runtime_error("a plain load of " + std::to_string(count) + " contacts failed or fell short");
        kept = std::move(received); // the load's contacts replace the last ones, as in the directory
        received = {};
    }
    load.ownCpuMs = (CpuMs() - ownCpu) / (warmLoads + 1);
    load.ownAllocations = PerLoad(ownAllocations, bench_allocations::OfThisProcess(), warmLoads);
    load.heapKiB = static_cast<long>(HeapInUse() / 1024) - heapBefore;
    const auto after = usage();
    load.loaderAllocations = PerLoad(loaderAllocations, LoaderAllocations(process.Pid()), warmLoads);
    load.loaderPeakKiB = static_cast<long>(std::get<1>(after));
    load.loaderCpuMs = (std::get<2>(after) - std::get<2>(before)) / (warmLoads + 1);
    load.firstMs = startMs + times.front();
    times.erase(times.begin());
    load.ms = times.empty() ? load.firstMs : Median(times);
    return load;
}

// ---------------------------------------------------------------------------------------------

// The loader processes started from now on (the real one and the plain one) show their counts of
// allocations in a folder of the state root. The sanitizers' builds count none.
void CountAllocationsOfLoaders(const std::string &root)
{
#ifdef QX_COUNTING_MALLOC
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    const std::string folder = root + "/allocations";
    std::filesystem::create_directories(folder);
    setenv(bench_allocations::kCountsFolder, folder.c_str(), 1);
    setenv("LD_PRELOAD", QX_COUNTING_MALLOC, 1);
#endif
#endif
}

const char *Verdict(bool met) { return met ? "met" : "MISSED"; }

void PrintCount(int count, int warmLoads, const SLoad &product, const SLoad &floor)
{
    if (warmLoads > 1)
        std::printf("%d contacts (a first load, then the median of %d warm loads)\n", count, warmLoads);
    else
        std::printf("%d contacts (a first load, then one warm load)\n", count);
    std::printf("  %-40s %10s %10s %8s\n", "", "product", "floor", "ratio");
    const auto row = [](const char *name, double product, double floor, const char *unit) {
        std::printf("  %-40s %10.1f %10.1f %7.2fx   %s\n", name, product, floor, floor > 0 ? product / floor : 0.0,
                    unit);
    };
    row("first load of a fresh loader, its start", product.firstMs, floor.firstMs, "ms");
    row("warm load", product.ms, floor.ms, "ms");
    row("per contact", product.ms * 1000 / count, floor.ms * 1000 / count, "us");
    row("loader's CPU per contact", product.loaderCpuMs * 1000 / count, floor.loaderCpuMs * 1000 / count, "us");
    row("directory side's CPU per contact", product.ownCpuMs * 1000 / count, floor.ownCpuMs * 1000 / count, "us");
    if (product.loaderAllocations >= 0 && floor.loaderAllocations >= 0)
        row("loader's allocations per contact", product.loaderAllocations / count,
            floor.loaderAllocations / count, "blocks");
    row("directory side's allocations per contact", product.ownAllocations / count,
        floor.ownAllocations / count, "blocks");
    row("loader's peak memory over its start", static_cast<double>(product.loaderPeakKiB - product.loaderBeforeKiB),
        static_cast<double>(floor.loaderPeakKiB - floor.loaderBeforeKiB), "KiB");
    row("directory side's heap, contacts held", static_cast<double>(product.heapKiB),
        static_cast<double>(floor.heapKiB), "KiB");
}

void PrintTimeGoal(const char *name, double ms, double floorMs, double goalMs)
{
    std::printf("  %-48s %9.1f ms  floor %9.1f ms  goal <= %.0f ms  %s\n", name, ms, floorMs, goalMs,
                Verdict(ms <= goalMs));
}

// A first load against the plain walk's first load; met when at most kFirstLoadGoal times it.
void PrintFirstLoadGoal(const char *name, double ms, double floorMs)
{
    const double ratio = floorMs > 0 ? ms / floorMs : 0;
    std::printf("  %-48s %9.1f ms  floor %9.1f ms  %5.2fx  goal <= %.1fx  %s\n", name, ms, floorMs, ratio,
                kFirstLoadGoal, Verdict(floorMs > 0 && ratio <= kFirstLoadGoal));
}

// A contact's cost at 100,000 against 10,000; linear when at most kLinearGoal.
void PrintLinearGoal(const char *name, double small, double large, double floorSmall, double floorLarge,
                     const char *unit)
{
    const double ratio = small > 0 ? large / small : 0;
    const double floorRatio = floorSmall > 0 ? floorLarge / floorSmall : 0;
    std::printf("  %-48s %.0f -> %.0f %s per contact: %5.2fx  floor %5.2fx  goal <= %.2fx  %s\n", name, small, large,
                unit, ratio, floorRatio, kLinearGoal, Verdict(small > 0 && ratio <= kLinearGoal));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "-PlainLoader") == 0)
        return PlainLoader();
    std::string root = (std::filesystem::temp_directory_path() / "qx-outlook-bench-XXXXXX").string();
    if (!mkdtemp(root.data()) || !testing_bus::StartPrivateSessionBus())
        return 1;
    setenv("QX_STATE_ROOT", root.c_str(), 1);
    CoInitialize(nullptr);
    EnableLocalServers();
    RegisterQXMapiControllerTypes(); // this bench calls the loader itself too
    if (!RegisterLoaderProgram())
        return 1;
    CountAllocationsOfLoaders(root);
    int status = 0;
    if (argc > 2 && std::string(argv[1]) == "-Load") {
        const int count = std::max(1, std::atoi(argv[2]));
        std::printf("%d contacts loaded in %.1f ms, the loader's start included\n", count,
                    ProductLoad(count, 0, root).firstMs);
    } else {
        // A line at a time: the figures are shown as each run ends.
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        try {
            const SLoad product10k = ProductLoad(kTenThousand, kWarmLoadsOfTenThousand, root);
            const SLoad floor10k = PlainLoad(kTenThousand, kWarmLoadsOfTenThousand);
            PrintCount(kTenThousand, kWarmLoadsOfTenThousand, product10k, floor10k);
            const SLoad product100k = ProductLoad(kHundredThousand, kWarmLoadsOfHundredThousand, root);
            const SLoad floor100k = PlainLoad(kHundredThousand, kWarmLoadsOfHundredThousand);
            PrintCount(kHundredThousand, kWarmLoadsOfHundredThousand, product100k, floor100k);

            std::printf("Goals\n");
            PrintTimeGoal("10,000 contacts", product10k.ms, floor10k.ms, kTenThousandGoalMs);
            PrintTimeGoal("100,000 contacts", product100k.ms, floor100k.ms, kHundredThousandGoalMs);
            PrintFirstLoadGoal("10,000 contacts, first load", product10k.firstMs, floor10k.firstMs);
            PrintFirstLoadGoal("100,000 contacts, first load", product100k.firstMs, floor100k.firstMs);
            PrintLinearGoal("loader's memory, linear", product10k.LoaderKiBPerContact(kTenThousand) * 1024,
                            product100k.LoaderKiBPerContact(kHundredThousand) * 1024,
                            floor10k.LoaderKiBPerContact(kTenThousand) * 1024,
                            floor100k.LoaderKiBPerContact(kHundredThousand) * 1024, "bytes");
            PrintLinearGoal("directory's memory, linear", product10k.HeapBytesPerContact(kTenThousand),
                            product100k.HeapBytesPerContact(kHundredThousand),
                            floor10k.HeapBytesPerContact(kTenThousand),
                            floor100k.HeapBytesPerContact(kHundredThousand), "bytes");
        } catch (const std::exception &error) {
            std::fprintf(stderr, "%s\n", error.what());
            status = 1;
        }
    }
    CoUninitialize();
    std::filesystem::remove_all(root);
    return status;
}
