// The time the Outlook contacts directory takes to load contacts from a MAPI contact loader, a
// local server in another process: one event per contact crosses the bus (the contact's ten texts
// travel with it, so the directory's query for its interface and its ten reads stay in process).
// First the loader stand-in with 1,000 contacts (the median of three loads), then the real loader
// program scanning the stand-in MAPI library registered as the mail client, with 1,000 and 10,000
// contacts (one load each), each in a fresh loader process whose peak resident memory is given (it
// must not grow with the count). The floor is one COM round trip to the same server; the figure
// per contact is given as a multiple of it. The goals, for the 10,000 contacts of the real loader:
// at most 5 s, and at most twice as long as the same number of plain sdbus-c++ round trips
// (bench/PlainBus.h) as the load makes, measured in the same run.
//
// Where the real loader's memory goes, from one more load of each count in a fresh process through
// a sink of this bench that reads the ten properties as the directory does: the loader's resident
// memory before the load, at its first event and at its last (read while the loader waits for the
// sink). By the first event the MAPI library (loaded into the loader's process) holds its store and
// the contents table's rows, which are read in one QueryRows; what grows after it is what the loader
// and the COM layer keep per contact, which must stay flat.
//
// For counting what a contact costs (system calls, wake-ups) under a tracer, which a loaded machine
// does not distort: `qx-outlook-load-bench -Load N` makes one load of N contacts through the real
// loader program only.

#include "bench/PlainBus.h"
#include "bench/ProcessMemory.h"
#include "directories/QXMAPIContactDirectory.h"

#include "directories/mapi_loader/IQXMapiContactLoader.h"
#include "directories/mapi_loader/QXMapiControllerLib.h"
#include "mapi_loader/MapiContactScan.h"
#include "mapi_loader/MapiLibrary.h"
#include "mapi_loader/MapiRowSet.h"

#include "platform/com/CoApi.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Dispatch.h"
#include "platform/com/LocalServer.h"
#include "testing/bus/PrivateBus.h"
#include "testing/mapi_loader/OutlookContactValues.h"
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

using namespace bench_memory;
using Clock = std::chrono::steady_clock;
constexpr int kContacts = 1000;
constexpr int kRoundTrips = 2000;
constexpr int kLoads = 3;
// The round trips of one contact: its event. (Without the carried texts it was twelve: the event,
// the query for the contact's interface and ten property reads.)
constexpr int kRoundTripsPerContact = 1;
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

// A sink of the loader's events that reads each contact's ten properties, as the directory does,
// and the loader process's resident memory at the first and the last event.
class CMemorySink final : public CComObjectRoot<IDispatchWithoutTypeInfo<IDispatch>> {
public:
    CMemorySink(pid_t loader, int last) : m_loader(loader), m_last(last) {}

    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *) override
    {
        if (dispid != DISPID_OnOutlookContact || !params || params->cArgs != 1 || params->rgvarg[0].vt != VT_DISPATCH)
            return DISP_E_MEMBERNOTFOUND;
        ReadProperties(params->rgvarg[0].pdispVal);
        if (++events == 1)
            atFirst = ResidentKiB(m_loader);
        if (events == m_last)
            atLast = ResidentKiB(m_loader);
        return S_OK;
    }

    int events = 0;
    long atFirst = 0;
    long atLast = 0;

protected:
    void *FindInterface(REFIID riid) override
    {
        return riid == DIID__IQXMapiContactLoaderEvents ? static_cast<IDispatch *>(this)
                                                         : CComObjectRoot::FindInterface(riid);
    }

private:
    static void ReadProperties(IDispatch *event)
    {
        CComPtr<IQXOutlookContact> contact;
        if (event && SUCCEEDED(event->QueryInterface(IID_IQXOutlookContact, reinterpret_cast<void **>(&contact))))
            ReadOutlookContact(contact);
    }

    const pid_t m_loader;
    const int m_last;
};

long HeapKiB() { return static_cast<long>(HeapInUse() / 1024); }

struct SLibraryHeap {
    long store = 0; // the library's store, read at MAPIInitialize
    long table = 0; // the contents table of the default contact folder
    long rows = 0;  // its rows, read in one QueryRows
};

// The heap the MAPI library takes in this process for each part of a scan of the first store's
// default contact folder, read as the loader reads it. Zeros when a step fails.
SLibraryHeap MeasureLibraryHeap()
{
    SLibraryHeap heap;
    CMapiLibrary library;
    if (!library.Load(testing_mapi::ProviderPath()) || !library.TakeFunctions())
        return {};
    const long loaded = HeapKiB();
    if (FAILED(library.Initialize()))
        return {};
    const long initialized = HeapKiB();
    CComPtr<IProfAdmin> admin;
    CComPtr<IMAPITable> profiles;
    CMapiRowSet profileRows(library.FreeBuffer);
    if (FAILED(library.AdminProfiles(0, &admin)) || FAILED(admin->GetProfileTable(0, &profiles)) ||
        FAILED(QueryAllRows(*profiles, {PR_DISPLAY_NAME_A}, profileRows, 1)) || profileRows.size() == 0)
        return {};
    CMapiLogon session;
    CComPtr<IMAPITable> stores;
    CMapiRowSet storeRows(library.FreeBuffer);
    if (FAILED(session.Logon(library, profileRows[0].lpProps[0].Value.lpszA)) ||
        FAILED(session->GetMsgStoresTable(0, &stores)) ||
        FAILED(QueryAllRows(*stores, {PR_ENTRYID}, storeRows, 1)) || storeRows.size() == 0)
        return {};
    const SBinary &storeId = storeRows[0].lpProps[0].Value.bin;
    CComPtr<IMsgStore> store;
    ULONG inboxSize = 0, type = 0;
    CMapiBlock<ENTRYID> inboxId(library.FreeBuffer);
    CComPtr<IMAPIFolder> inbox;
    CMapiBlock<SPropValue> contactsId(library.FreeBuffer);
    SSizedPropTagArray<1> contactsTag{1, {PR_IPM_CONTACT_ENTRYID}};
    ULONG count = 0;
    CComPtr<IMAPIFolder> contacts;
    if (FAILED(session->OpenMsgStore(0, storeId.cb, reinterpret_cast<LPENTRYID>(storeId.lpb), nullptr,
                                     MDB_NO_MAIL | MDB_NO_DIALOG, &store)) ||
        FAILED(store->GetReceiveFolder(nullptr, 0, &inboxSize, &inboxId, nullptr)) ||
        FAILED(store->OpenEntry(inboxSize, inboxId.get(), &IID_IMAPIFolder, 0, &type,
                                reinterpret_cast<LPUNKNOWN *>(&inbox))) ||
        FAILED(inbox->GetProps(contactsTag.Tags(), 0, &count, &contactsId)) ||
        PROP_TYPE(contactsId[0].ulPropTag) != PT_BINARY ||
        FAILED(store->OpenEntry(contactsId[0].Value.bin.cb, reinterpret_cast<LPENTRYID>(contactsId[0].Value.bin.lpb),
                                &IID_IMAPIFolder, 0, &type, reinterpret_cast<LPUNKNOWN *>(&contacts))))
        return {};
    const long opened = HeapKiB();
    CComPtr<IMAPITable> contents;
    if (FAILED(contacts->GetContentsTable(0, &contents)))
        return {};
    const long table = HeapKiB();
    CMapiRowSet rows(library.FreeBuffer);
    QueryAllRows(*contents, CMapiContactScan::kContactColumns, rows, 1);
    heap.store = initialized - loaded;
    heap.table = table - opened;
    heap.rows = HeapKiB() - table;
    return heap;
}

struct SMemory {
    long before = 0;  // resident before the load, KiB
    long atFirst = 0; // at the first event: the library's store and the contents table's rows are in
    long atLast = 0;  // at the last event
    long peak = 0;    // the process's peak (the kernel updates its figure lazily: at least the others)
    SLibraryHeap library;
};

// One load of `count` contacts of the default folders, in a fresh loader process, through a
// CMemorySink.
SMemory ProfileMemory(int count, const std::string &root)
{
    WriteContacts(count);
    SMemory memory;
    pid_t pid = 0;
    {
        CComPtr<IQXMapiContactLoader> loader;
        if (FAILED(CoCreateInstance(CLSID_QXMapiContactLoader, nullptr, CLSCTX_ALL, IID_IQXMapiContactLoader,
                                    reinterpret_cast<void **>(&loader))) ||
            !(pid = LoaderPid(root)))
            return memory;
        CComPtr<CMemorySink> sink;
        sink.Attach(new CMemorySink(pid, count));
        DWORD cookie = 0;
        if (FAILED(AtlAdvise(loader, static_cast<IDispatch *>(sink.p()), DIID__IQXMapiContactLoaderEvents, &cookie)))
            return memory;
        memory.before = ResidentKiB(pid);
        loader->LoadContacts(VARIANT_TRUE);
        memory.atFirst = sink->atFirst;
        memory.atLast = sink->atLast;
        memory.peak = std::max({PeakResidentKiB(pid), memory.atFirst, memory.atLast});
        AtlUnadvise(loader, DIID__IQXMapiContactLoaderEvents, cookie);
    }
    WaitForExit(pid);
    memory.library = MeasureLibraryHeap();
    return memory;
}

void PrintMemory(int count, const SMemory &memory)
{
    std::printf("Loader program's memory, %d contacts (KiB)\n", count);
    std::printf("  %-42s %9ld\n", "before the load", memory.before);
    std::printf("  %-42s %9ld   (+%ld: the library's store and the rows)\n", "at the first event", memory.atFirst,
                memory.atFirst - memory.before);
    std::printf("  %-42s %9ld   (+%ld: kept while firing)\n", "at the last event", memory.atLast,
                memory.atLast - memory.atFirst);
    std::printf("  %-42s %9ld\n", "peak", memory.peak);
    const SLibraryHeap &heap = memory.library;
    std::printf("  %-42s %9ld   (store %ld, contents table %ld, rows %ld)\n",
                "the MAPI library's heap for them", heap.store + heap.table + heap.rows, heap.store, heap.table,
                heap.rows);
}

// How the two loads' memory differs: the library's part against the loader's own.
void CompareMemory(const SMemory &small, const SMemory &large)
{
    const auto grown = [&](auto part) { return part(large) - part(small); };
    std::printf("Loader program's memory, %d against %d contacts (KiB more)\n", 10 * kContacts, kContacts);
    std::printf("  %-42s %9ld\n", "peak", grown([](const SMemory &m) { return m.peak; }));
    std::printf("  %-42s %9ld\n", "by the first event",
                grown([](const SMemory &m) { return m.atFirst - m.before; }));
    std::printf("  %-42s %9ld   (store %ld, contents table %ld, rows %ld)\n", "the MAPI library's heap for them",
                grown([](const SMemory &m) { return m.library.store + m.library.table + m.library.rows; }),
                grown([](const SMemory &m) { return m.library.store; }),
                grown([](const SMemory &m) { return m.library.table; }),
                grown([](const SMemory &m) { return m.library.rows; }));
    std::printf("  %-42s %9ld   (the loader's own part: flat when near 0)\n", "kept while firing",
                grown([](const SMemory &m) { return m.atLast - m.atFirst; }));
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

// Registers the real loader program, which scans the stand-in MAPI library, as the loader.
bool RegisterLoaderProgram()
{
    return std::system((std::string("'") + QX_MAPI_CONTROLLER + "' -RegServer").c_str()) == 0 &&
           testing_mapi::RegisterMailClient("Stand-in Mail", testing_mapi::ProviderPath());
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
    RegisterQXMapiControllerTypes(); // this bench calls the loader itself too
    if (argc > 2 && std::string(argv[1]) == "-Load") {
        const int count = std::max(1, std::atoi(argv[2]));
        if (!RegisterLoaderProgram())
            return 1;
        const SRun run = Run(count, 1, root);
        std::printf("%d contacts loaded in %.1f ms\n", count, run.load / 1000);
        CoUninitialize();
        std::filesystem::remove_all(root);
        return 0;
    }
    if (FAILED(testing_outlook::RegisterLoaderStandIn()))
        return 1;
    // A line at a time: the figures are shown as each run ends.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Print("Loader stand-in", kContacts, Run(kContacts, kLoads, root));

    if (!RegisterLoaderProgram())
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

    const SMemory smallMemory = ProfileMemory(kContacts, root);
    PrintMemory(kContacts, smallMemory);
    const SMemory largeMemory = ProfileMemory(10 * kContacts, root);
    PrintMemory(10 * kContacts, largeMemory);
    CompareMemory(smallMemory, largeMemory);
    CoUninitialize();
    std::filesystem::remove_all(root);
    return 0;
}

