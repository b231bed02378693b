// The loader served by the program with a scripted scan, for clients of this process: its events
// and their contacts, the scan mode, the debug texts, cancelling, and the program's end.

#include "tests/mapi_loader/LoaderFixture.h"

#include "mapi_loader/Proxy_IQXMapiContactLoaderEvents.h"

#include "platform/com/CoApi.h"
#include "platform/com/ConnectionPoint.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mapi_loader_tests {
namespace {

SStoredContact Stored(bool defaultFolder, Values values)
{
    SStoredContact contact;
    contact.defaultFolder = defaultFolder;
    contact.values = std::move(values);
    return contact;
}

const Values kAnn{"Ann Archer", "Ann", "Archer", "555 0101", "555 0102", "12", "555 0103", "555 0104", "01AB00",
                  "00AA"};
const Values kBob{"Bob Baker", "Bob", "Baker", "", "555 0202", "", "", "", "02", "00AA"};
// In a contact folder that is not a store's default one.
const Values kCyd{"Cyd Cole", "Cyd", "Cole", "", "", "", "", "555 0304", "03", "00BB"};

// The events a scan keeps under way to a sink of another process.
constexpr std::size_t kUnderWay = CProxy_IQXMapiContactLoaderEvents::kEventsUnderWay;

class QXMapiContactLoaderTest : public LoaderTest {};

TEST_F(QXMapiContactLoaderTest, EachContactArrivesAsAnEventWithItsTenPropertiesInTheModeTheArgumentGives)
{
    WriteContacts({Stored(true, kAnn), Stored(false, kCyd), Stored(true, kBob)});
    CComPtr<IQXMapiContactLoader> loader = CreateLoader();
    ASSERT_TRUE(loader);
    CComPtr<CContactSink> sink = NewSink();
    ASSERT_EQ(sink->Advise(loader), S_OK);

    // Mode 1, every contact folder, for 0; mode 2, the default folders only, for any other value.
    const struct {
        VARIANT_BOOL argument;
        std::vector<Values> expected;
    } cases[] = {
        {VARIANT_FALSE, {kAnn, kCyd, kBob}},
        {VARIANT_TRUE, {kAnn, kBob}},
        {1, {kAnn, kBob}},
        {static_cast<VARIANT_BOOL>(0x4000), {kAnn, kBob}},
    };
    std::size_t before = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(loader->LoadContacts(c.argument), S_OK);
        const std::vector<Values> contacts = sink->Contacts();
        EXPECT_EQ(std::vector<Values>(contacts.begin() + static_cast<std::ptrdiff_t>(before), contacts.end()),
                  c.expected);
        before = contacts.size();
    }
    EXPECT_EQ(sink->Unadvise(loader), S_OK);
}

// A contact too large for the bus (a name of 16 Mi characters, 32 MiB with the values it carries)
// never leaves the loader: its event fails there at once, the scan goes on with the next contact,
// the load ends, and the next load runs the same way.
TEST_F(QXMapiContactLoaderTest, AContactTooLargeForTheBusIsLeftOutAndTheLoadGoesOn)
{
    Values huge = kBob;
    huge[0] = std::string(16 * 1024 * 1024, 'H');
    WriteContacts({Stored(true, kAnn), Stored(true, huge), Stored(true, kBob)});
    CComPtr<IQXMapiContactLoader> loader = CreateLoader();
    ASSERT_TRUE(loader);
    CComPtr<CContactSink> sink = NewSink();
    ASSERT_EQ(sink->Advise(loader), S_OK);

    EXPECT_EQ(loader->LoadContacts(VARIANT_TRUE), S_OK);
    EXPECT_EQ(sink->Contacts(), (std::vector<Values>{kAnn, kBob}));
    EXPECT_EQ(loader->LoadContacts(VARIANT_TRUE), S_OK);
    EXPECT_EQ(sink->Contacts(), (std::vector<Values>{kAnn, kBob, kAnn, kBob}));
    EXPECT_EQ(sink->Unadvise(loader), S_OK);
}

TEST_F(QXMapiContactLoaderTest, TwoLoadsInARowReportTheContactsTwiceAndTheSecondWritesStepTwo)
{
    WriteContacts({Stored(true, kAnn), Stored(true, kBob)});
    CComPtr<IQXMapiContactLoader> loader = CreateLoader();
    ASSERT_TRUE(loader);
    CComPtr<CContactSink> sink = NewSink();
    ASSERT_EQ(sink->Advise(loader), S_OK);

    EXPECT_EQ(loader->LoadContacts(VARIANT_TRUE), S_OK);
    const std::vector<std::string> scan{"1", "3", "4", "5", "6", "6.1", "6.2"};
    EXPECT_EQ(Steps(), scan);
    EXPECT_EQ(loader->LoadContacts(VARIANT_TRUE), S_OK);
    std::vector<std::string> both = scan;
    both.insert(both.end(), {"1", "2", "3", "4", "5", "6", "6.1", "6.2"});
    EXPECT_EQ(Steps(), both);
    EXPECT_EQ(sink->Contacts(), (std::vector<Values>{kAnn, kBob, kAnn, kBob}));
    sink->Unadvise(loader);
}

TEST_F(QXMapiContactLoaderTest, ACancelFromAnotherClientThreadStopsTheScanAtTheNextEvent)
{
    constexpr std::size_t kContacts = 1000;
    WriteContacts(kContacts);
    CComPtr<IQXMapiContactLoader> loader = CreateLoader();
    ASSERT_TRUE(loader);
    CComPtr<CContactSink> sink = NewSink(false);
    ASSERT_EQ(sink->Advise(loader), S_OK);
    // At the tenth event the other thread cancels, while this sink holds the event.
    CCancelAtEvent cancel(loader, *sink, 10);
    EXPECT_EQ(loader->LoadContacts(VARIANT_FALSE), S_OK);
    EXPECT_TRUE(cancel.Cancelled());
    EXPECT_EQ(cancel.Result(), S_OK);
    // The scan stopped at its check after the event it was firing when it took the cancel: the
    // events it had fired by then arrive, at most as many as it keeps under way.
    EXPECT_GE(sink->Count(), 10u);
    EXPECT_LE(sink->Count(), 10u + kUnderWay);
    EXPECT_EQ(Steps().back(), "6.3");

    // The next load runs in full.
    sink->OnEach({});
    const std::size_t before = sink->Count();
    EXPECT_EQ(loader->LoadContacts(VARIANT_FALSE), S_OK);
    EXPECT_EQ(sink->Count() - before, kContacts);
    EXPECT_EQ(Steps().back(), "6.2");
    sink->Unadvise(loader);
}

TEST_F(QXMapiContactLoaderTest, ACancelStopsOnlyItsOwnLoaderAndLaterLoadsOfEitherRunInFull)
{
    // More than a scan keeps under way: mine is still scanning when it is cancelled.
    constexpr std::size_t kContacts = 3 * kUnderWay;
    WriteContacts(kContacts);
    CComPtr<IQXMapiContactLoader> mine = CreateLoader();
    ASSERT_TRUE(mine);
    CComPtr<CContactSink> mySink = NewSink(false), theirSink = NewSink(false);
    ASSERT_EQ(mySink->Advise(mine), S_OK);

    // The other client: a loader of its own in the same server, scanned from its own thread.
    CClientThread other;
    CComPtr<IQXMapiContactLoader> theirs;
    std::atomic<int> theirLoads{0};
    std::atomic<HRESULT> theirResult{S_OK};
    std::atomic<bool> ready{false};
    other.Post([&] {
        theirs = CreateLoader();
        if (theirs)
            theirSink->Advise(theirs);
        ready = true;
    });
    ASSERT_TRUE(Pumping([&] { return ready.load(); }));
    ASSERT_TRUE(theirs);
    const auto theirLoad = [&] {
        other.Post([&] {
            const HRESULT hr = theirs->LoadContacts(VARIANT_FALSE);
            if (FAILED(hr))
                theirResult = hr;
            ++theirLoads;
        });
    };

    // While my sink holds my scan's first event, theirs starts (my scan's process runs it at my
    // scan's next event); once it is under way, mine is cancelled, and the first event returns
    // only when theirs is over.
    mySink->OnEach([&](std::size_t count) {
        if (count != 1)
            return;
        theirLoad();
        EXPECT_TRUE(Pumping([&] { return theirSink->Count() >= 3; }));
        EXPECT_EQ(mine->CancelScan(), S_OK);
        EXPECT_TRUE(Pumping([&] { return theirLoads == 1; }));
    });
    EXPECT_EQ(mine->LoadContacts(VARIANT_FALSE), S_OK);
    const std::size_t myCancelled = mySink->Count();
    EXPECT_GE(myCancelled, 1u);
    EXPECT_LE(myCancelled, 1 + kUnderWay);
    EXPECT_EQ(theirSink->Count(), kContacts);

    // A finished scan stops no later one, of its own loader or of another.
    mySink->OnEach({});
    EXPECT_EQ(mine->LoadContacts(VARIANT_FALSE), S_OK);
    EXPECT_EQ(mySink->Count(), myCancelled + kContacts);
    theirLoad();
    ASSERT_TRUE(Pumping([&] { return theirLoads == 2; }));
    EXPECT_EQ(theirResult, S_OK);
    EXPECT_EQ(theirSink->Count(), 2 * kContacts);

    std::atomic<bool> released{false};
    other.Post([&] {
        theirSink->Unadvise(theirs);
        theirs.Release();
        released = true;
    });
    ASSERT_TRUE(Pumping([&] { return released.load(); }));
    mySink->Unadvise(mine);
}

TEST_F(QXMapiContactLoaderTest, ACancelBeforeAnyLoadChangesNothing)
{
    WriteContacts({Stored(true, kAnn), Stored(true, kBob)});
    CComPtr<IQXMapiContactLoader> loader = CreateLoader();
    ASSERT_TRUE(loader);
    CComPtr<CContactSink> sink = NewSink(false);
    ASSERT_EQ(sink->Advise(loader), S_OK);
    EXPECT_EQ(loader->CancelScan(), S_OK);
    EXPECT_EQ(loader->LoadContacts(VARIANT_TRUE), S_OK);
    EXPECT_EQ(sink->Count(), 2u);
    EXPECT_EQ(loader->CancelScan(), S_OK); // after the scan: still nothing to stop
    EXPECT_EQ(loader->LoadContacts(VARIANT_TRUE), S_OK);
    EXPECT_EQ(sink->Count(), 4u);
    sink->Unadvise(loader);
}

TEST_F(QXMapiContactLoaderTest, TheProgramEndsWithZeroWhenItsLastClientReleasesItsReferences)
{
    WriteContacts({Stored(true, kAnn)});
    CComPtr<IQXMapiContactLoader> loader = CreateLoader();
    ASSERT_TRUE(loader);
    CComPtr<IQXMapiContactLoader> another = CreateLoader();
    ASSERT_TRUE(another);
    const pid_t server = ServerPid();
    ASSERT_GT(server, 0);
    CComPtr<CContactSink> sink = NewSink();
    ASSERT_EQ(sink->Advise(loader), S_OK);
    EXPECT_EQ(loader->LoadContacts(VARIANT_TRUE), S_OK);
    sink->Unadvise(loader);
    loader.Release();
    // Still served for the other reference.
    EXPECT_EQ(another->CancelScan(), S_OK);

    const auto released = std::chrono::steady_clock::now();
    another.Release();
    EXPECT_EQ(WaitForExit(server), 0);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - released).count();
    RecordProperty("exit_after_release_ms", static_cast<int>(ms));
    std::printf("The program ended %lld ms after the last release.\n", static_cast<long long>(ms));
}

TEST_F(QXMapiContactLoaderTest, AClientKilledWithSigkillDoesNotKeepTheProgramAlive)
{
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const pid_t client = fork();
    ASSERT_GE(client, 0);
    if (client == 0) {
        dup2(output[1], STDOUT_FILENO);
        execl(QX_MAPI_CONTROLLER_SCRIPTED, QX_MAPI_CONTROLLER_SCRIPTED, "-HoldLoader", nullptr);
        _exit(127);
    }
    close(output[1]);
    std::string line;
    char c = 0;
    while (read(output[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(output[0]);
    ASSERT_EQ(line, "held");
    const pid_t server = ServerPid();
    ASSERT_GT(server, 0);

    kill(client, SIGKILL);
    waitpid(client, nullptr, 0);
    EXPECT_EQ(WaitForExit(server), 0);
}

} // namespace
} // namespace mapi_loader_tests
