// The Outlook contacts directory against the MAPI contact loader and the Outlook stand-in, each a
// local server in a process of its own on a private session bus. What the directory does with any
// loader runs against both loaders (CLoaderUnderTest): the stand-in program, and the real loader
// program scanning the stand-in MAPI library. What needs the stand-in's own switches (a failing
// load, a refused advise, an event without a contact) runs against the stand-in alone.

#include "tests/directories/LoaderUnderTest.h"
#include "tests/directories/OutlookFixture.h"

#include "directories/QXMAPIContactDirectory.h"

#include "platform/win/TextConversion.h"
#include "testing/peer_process/PeerProcess.h"
#include "testing/support/Deadline.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace outlook_tests {
namespace {

using testing_support::Eventually;

// Ann and Bob in default Contacts folders, Cyd in another contact folder.
std::vector<SStoredContact> ThreeContacts()
{
    return {Contact("Ann Archer", "01", {"", "+1 (555) 200-0001"}), Contact("Bob Baker", "02", {"5550002"}),
            Contact("Cyd Cole", "03", {"", "", "5550003"}, false)};
}

// "Person 0" to "Person <count - 1>" in default Contacts folders, with entry ids the MAPI library
// accepts (upper-case hexadecimal of even length).
std::vector<SStoredContact> People(int count)
{
    std::vector<SStoredContact> contacts;
    for (int i = 0; i < count; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "%04X", 0x100 + i);
        contacts.push_back(Contact("Person " + std::to_string(i), id));
    }
    return contacts;
}

// The process of this test's loader program (its state root tells it apart), or 0.
pid_t LoaderProcess(const std::string &stateRoot, const std::string &program)
{
    const std::string mark = "QX_STATE_ROOT=" + stateRoot;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code error;
        const auto executable = std::filesystem::read_symlink(entry.path() / "exe", error);
        if (error || executable.filename() != program)
            continue;
        std::ifstream file(entry.path() / "environ");
        for (std::string variable; std::getline(file, variable, '\0');)
            if (variable == mark)
                return static_cast<pid_t>(std::stoi(entry.path().filename().string()));
    }
    return 0;
}

class MAPIContactDirectoryTest : public OutlookFixture {
protected:
    void SetUp() override
    {
        OutlookFixture::SetUp();
        m_directory = std::make_unique<CQXMAPIContactDirectory>();
        m_directory->SetProcessDefaultFolderOnly(true);
        m_directory->SetNumberMatchLengths(5, 8);
    }
    void TearDown() override
    {
        m_directory.reset();
        OutlookFixture::TearDown();
    }

    // What the directory asks of Outlook's object model, against the embedded Outlook or a
    // running one.
    void CheckDisplayContactActivatesTheStoredItem()
    {
        WriteContacts(ThreeContacts());
        KeepOutlookRunning();
        EXPECT_EQ(m_directory->DisplayContact(u"02", u"00AA"), 1);
        EXPECT_TRUE(Recorded(OutlookFiles(), "GetItemFromID 02 00AA"));
        EXPECT_TRUE(Recorded(OutlookFiles(), "Activate 02"));
        EXPECT_EQ(m_directory->DisplayContact(u"99", u"00AA"), 0);
        OutlookFiles().SetSwitches({"fail GetInspector"});
        EXPECT_EQ(m_directory->DisplayContact(u"01", u"00AA"), 0);
        EXPECT_FALSE(Recorded(OutlookFiles(), "Activate 01"));
        EXPECT_TRUE(m_boxes.Shown().empty());
    }
    void CheckAddVCardLeavesANewUnsavedContactOpen()
    {
        m_directory->AddVCard(u"Zoë Caller", "+44 20 7946 0000");
        EXPECT_TRUE(Recorded(OutlookFiles(), "GetDefaultFolder 10"));
        EXPECT_TRUE(Recorded(OutlookFiles(), "Add 2"));
        EXPECT_TRUE(Recorded(OutlookFiles(), "Activate new unsaved FullName=Zoë Caller BusinessTelephoneNumber=+44 20 7946 0000"));
        EXPECT_TRUE(m_boxes.Shown().empty());
    }
    void CheckAddVCardTellsTheUserWhenNoContactItemCanBeMade()
    {
        OutlookFiles().SetSwitches({"fail Add"});
        m_directory->AddVCard(u"Zoë Caller", "5550100");
        const std::vector<SMessageBoxRequest> shown = m_boxes.Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, "Failed to add vCard");
        EXPECT_EQ(shown[0].type & (MB_SETFOREGROUND | MB_SYSTEMMODAL), MB_SETFOREGROUND | MB_SYSTEMMODAL);
        EXPECT_FALSE(Recorded(OutlookFiles(), "GetInspector"));
    }

    // Starts a load with an empty search; the results it answered with at once.
    std::vector<CQXContact> StartLoad()
    {
        const HANDLE event = m_directory->PerformSearch(u"");
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
        return m_directory->GetResults();
    }
    // A text search, waited for (through the end of a running load).
    std::vector<CQXContact> SearchFor(const std::u16string &text)
    {
        EXPECT_EQ(WaitForSingleObject(m_directory->PerformSearch(text), testing_support::ScaledMs(kLoadWait)), WAIT_OBJECT_0);
        return m_directory->GetResults();
    }
    // Waits for the end of a running load.
    void WaitForLoad() { SearchFor(u"\u0001"); } // matches nothing
    // The stand-in's load of "Person"s, `all` of them, ended at its whole bound: it was cancelled,
    // reported as failed, and the contacts that came by then are held.
    void ExpectCancelledAtItsBoundWithTheContactsThatCame(DWORD loadBoundMs, std::size_t all)
    {
        EXPECT_TRUE(Logged("The load took longer than " + std::to_string(loadBoundMs) + " ms: cancelling the scan"))
            << LogText();
        EXPECT_TRUE(Logged("LoadContact failed with error code: -2147417825"));
        EXPECT_TRUE(StandInLoader().Cancelled());
        const std::size_t kept = SearchFor(u"Person").size();
        EXPECT_GT(kept, 0u);
        EXPECT_LT(kept, all);
        EXPECT_EQ(kept, StandInLoader().Fired());
        EXPECT_TRUE(m_directory->IsLoaded());
    }
    // Loads; what an empty search answers afterwards (which loads again, and is waited for too).
    std::vector<CQXContact> Load()
    {
        StartLoad();
        WaitForLoad();
        const std::vector<CQXContact> loaded = StartLoad();
        WaitForLoad();
        return loaded;
    }
    std::unique_ptr<CQXMAPIContactDirectory> m_directory;
};

// What the directory does with whichever loader serves it: each case runs against the stand-in
// loader and against the real loader program over the stand-in MAPI library. The loader's debug
// output goes to a file of the state root, where the real program's steps are read.
class MAPIContactDirectoryLoaderTest : public MAPIContactDirectoryTest,
                                       public ::testing::WithParamInterface<const CLoaderUnderTest *> {
protected:
    void SetUp() override
    {
        MAPIContactDirectoryTest::SetUp();
        ASSERT_EQ(setenv("QX_DEBUG_OUTPUT", (StateRootPath() + "/debug-output.txt").c_str(), 1), 0);
        ASSERT_TRUE(Loader().Register());
    }
    void TearDown() override
    {
        MAPIContactDirectoryTest::TearDown();
        unsetenv("QX_DEBUG_OUTPUT");
    }

    static const CLoaderUnderTest &Loader() { return *GetParam(); }
    static bool LoaderCalledWith(int flag)
    {
        return Eventually([&] { return Loader().LoadedWith(flag); }, std::chrono::milliseconds(kLoadWait));
    }
    static bool LoadBegun()
    {
        return Eventually([&] { return Loader().LoadBegun(); }, std::chrono::milliseconds(kLoadWait));
    }
};

INSTANTIATE_TEST_SUITE_P(Loaders, MAPIContactDirectoryLoaderTest,
                         ::testing::Values(&StandInLoader(), &RealLoader()),
                         [](const auto &info) { return std::string(info.param->Name()); });

TEST_P(MAPIContactDirectoryLoaderTest, AnEmptySearchAnswersAtOnceAndLoadsTheNextOneHoldsEveryContact)
{
    KeepLoaderRunning();
    WriteContacts(ThreeContacts());
    EXPECT_EQ(m_directory->GetName(), "Outlook");
    EXPECT_TRUE(StartLoad().empty());
    EXPECT_FALSE(m_directory->IsLoaded());
    WaitForLoad();
    ASSERT_TRUE(m_directory->IsLoaded()) << LogText();
    EXPECT_EQ(NamesOf(StartLoad()), (Names{"Ann Archer", "Bob Baker"})); // default folders only
    EXPECT_TRUE(LoaderCalledWith(VARIANT_TRUE));

    const std::vector<CQXContact> found = SearchFor(u"ann");
    ASSERT_EQ(found.size(), 1u);
    const CQXContact &ann = found[0];
    EXPECT_EQ(ann.GetFirstName(), u"Ann");
    EXPECT_EQ(ann.GetLastName(), u"Archer");
    EXPECT_EQ(ann.GetFullName(), u"Ann Archer");
    EXPECT_EQ(ann.GetAttribute("BusinessPhone"), "+1 (555) 200-0001");
    EXPECT_EQ(ann.GetAttributeBstr("EntryID"), u"01");
    EXPECT_EQ(ann.GetAttributeBstr("StoreEntryID"), u"00AA");
    // Every attribute is set, the empty ones too.
    EXPECT_EQ(ann.GetAttributeNames(), (Names{"BusinessPhone", "DefaultPhone", "EntryID", "ExtensionNumber",
                                              "FirstName", "FullName", "HomePhone", "LastName", "MobilePhone",
                                              "StoreEntryID"}));
    EXPECT_TRUE(Logged("Num contacts retrieved: 2"));
}

TEST_P(MAPIContactDirectoryLoaderTest, ATextSearchDuringASlowLoadWaitsForTheNewContacts)
{
    KeepLoaderRunning();
    WriteContacts(ThreeContacts());
    Loader().SlowDown(300);
    StartLoad();
    const HANDLE event = m_directory->PerformSearch(u"bob");
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    ASSERT_EQ(WaitForSingleObject(event, testing_support::ScaledMs(kLoadWait)), WAIT_OBJECT_0);
    EXPECT_EQ(NamesOf(m_directory->GetResults()), (Names{"Bob Baker"})) << LogText();
    EXPECT_TRUE(m_directory->IsLoaded());
}

TEST_P(MAPIContactDirectoryLoaderTest, WithoutARegisteredLoaderTheLoadLogsItsErrorAndSignals)
{
    ASSERT_TRUE(Loader().Unregister());
    StartLoad();
    EXPECT_TRUE(SearchFor(u"ann").empty());
    EXPECT_TRUE(Logged("MapiContactLoader creation failed with error code: "));
    EXPECT_FALSE(m_directory->IsLoaded());
}

TEST_P(MAPIContactDirectoryLoaderTest, ChangingTheFolderSettingEmptiesTheContactsAndTheNextLoadUsesIt)
{
    KeepLoaderRunning();
    WriteContacts(ThreeContacts());
    EXPECT_EQ(Load().size(), 2u);
    m_directory->SetProcessDefaultFolderOnly(true); // no change
    EXPECT_TRUE(m_directory->IsLoaded());
    m_directory->SetProcessDefaultFolderOnly(false);
    EXPECT_FALSE(m_directory->IsLoaded());
    EXPECT_TRUE(m_directory->FindContactsByNumber("5550002").empty());
    EXPECT_EQ(NamesOf(Load()), (Names{"Ann Archer", "Bob Baker", "Cyd Cole"}));
    EXPECT_TRUE(LoaderCalledWith(VARIANT_FALSE));
}

TEST_P(MAPIContactDirectoryLoaderTest, CancelScanFromAnotherThreadEndsTheLoadEarly)
{
    KeepLoaderRunning();
    const std::vector<SStoredContact> contacts = People(20);
    WriteContacts(contacts);
    Loader().SlowDown(200);
    StartLoad();
    ASSERT_TRUE(LoaderCalledWith(VARIANT_TRUE));
    std::thread([&] { m_directory->CancelScan(); }).join();
    WaitForLoad();
    EXPECT_TRUE(Logged("Calling cancel scan on Mapi Contact Loader"));
    EXPECT_TRUE(Loader().Cancelled());
    EXPECT_LT(Loader().Fired(), contacts.size());
    // What the load had found by then stays.
    const std::vector<CQXContact> found = SearchFor(u"Person");
    EXPECT_LT(found.size(), contacts.size());
    EXPECT_EQ(found.size(), Loader().Fired());

    m_directory->CancelScan();
    EXPECT_TRUE(Logged("m_MapiContactLoader==NULL"));
}

// The loader's process is killed while the load waits in LoadContacts: the call fails at once
// (its process has gone), the failure is logged and a search waiting for the load goes on.
TEST_P(MAPIContactDirectoryLoaderTest, ALoaderKilledDuringALoadEndsTheLoadAtOnce)
{
    KeepLoaderRunning();
    const std::vector<SStoredContact> contacts = People(20);
    WriteContacts(contacts);
    Loader().SlowDown(600000); // the load would take hours
    StartLoad();
    ASSERT_TRUE(LoadBegun());
    const pid_t loader = LoaderProcess(StateRootPath(), Loader().Program());
    ASSERT_GT(loader, 0);
    const HANDLE loaded = m_directory->PerformSearch(u"Person");
    ASSERT_EQ(kill(loader, SIGKILL), 0);
    EXPECT_EQ(WaitForSingleObject(loaded, 5000), WAIT_OBJECT_0) << "a load waits for a process that has gone";
    EXPECT_TRUE(Eventually([&] { return Logged("LoadContact failed with error code: -2147023174"); })) << LogText();
}

// A loader that sends nothing for hours: the load is cancelled once no contact has come for its
// progress bound and ends, reported as failed, with the contacts of the last load. The stand-in
// takes the cancel; the program, stuck in its MAPI library, takes none and is left after the
// cancel's grace.
TEST_P(MAPIContactDirectoryLoaderTest, ALoaderThatNeverAnswersEndsTheLoadAtItsProgressBoundAsAFailure)
{
    KeepLoaderRunning();
    WriteContacts(ThreeContacts());
    ASSERT_EQ(Load().size(), 2u);
    SetLoadBounds(600000, 1000);
    Loader().SlowDown(600000); // hours for the load, and no event or cancel taken meanwhile
    StartLoad();
    ASSERT_TRUE(LoadBegun());
    const pid_t loader = LoaderProcess(StateRootPath(), Loader().Program());
    const HANDLE loaded = m_directory->PerformSearch(u"Archer");
    const bool ended = WaitForSingleObject(loaded, testing_support::PromptMs()) == WAIT_OBJECT_0;
    if (loader > 0) // the stuck process goes; a load that still waited for it fails at once now
        kill(loader, SIGKILL);
    ASSERT_TRUE(ended) << "the load waits for a loader that never answers\n" << LogText();
    EXPECT_TRUE(Logged("No contact came for 1000 ms: cancelling the scan"));
    EXPECT_TRUE(Loader().Cancelled() ||
                Logged("MapiContactLoader did not end its scan within 1000 ms of the cancel: left to end on its own"));
    EXPECT_TRUE(Logged("LoadContact failed with error code: -2147417825"));
    EXPECT_EQ(NamesOf(m_directory->GetResults()), (Names{"Ann Archer"}));
    EXPECT_TRUE(m_directory->IsLoaded());
}

TEST_P(MAPIContactDirectoryLoaderTest, DestroyingTheDirectoryDuringALoadCancelsItAndWaits)
{
    const std::vector<SStoredContact> contacts = People(20);
    WriteContacts(contacts);
    Loader().SlowDown(200);
    StartLoad();
    ASSERT_TRUE(LoaderCalledWith(VARIANT_TRUE));
    m_directory.reset();
    EXPECT_TRUE(Loader().Cancelled());
    EXPECT_LT(Loader().Fired(), contacts.size());
}

struct SNumberCase {
    const char *name;
    std::string number;
    int extensionLength;
    int matchLength;
    Names found;
};

TEST_P(MAPIContactDirectoryLoaderTest, FindContactsByNumberComparesTheTrailingDigitsOfEachNumberInTurn)
{
    KeepLoaderRunning();
    WriteContacts({
        Contact("Pat Primary", "01", {"", "", "0612345678"}),               // primary only
        Contact("Hal Home", "02", {"+1 (555) 222-3333", "", "", "5552223333"}), // home and mobile alike
        Contact("Sid Short", "03", {"", "123456"}),                          // a six-digit number
        Contact("Ext Four", "04", {"", "1234"}),
        Contact("Mo Mobile", "05", {"", "", "", "0155-222 3333"}),
    });
    Load();
    const SNumberCase cases[] = {
        {"an extra leading digit, same last eight, through the primary number", "10612345678", 5, 8,
         {"Pat Primary"}},
        {"a short number is an extension, never looked up", "1234", 5, 8, {}},
        {"a contact number shorter than the match length never matches", "99123456", 5, 8, {}},
        {"several matches in list order, each contact once", "15552223333", 5, 8, {"Hal Home", "Mo Mobile"}},
        {"a shorter match length", "00123456", 5, 6, {"Sid Short"}},
        {"no contact", "5559999999", 5, 8, {}},
    };
    for (const SNumberCase &each : cases) {
        SCOPED_TRACE(each.name);
        m_directory->SetNumberMatchLengths(each.extensionLength, each.matchLength);
        EXPECT_EQ(NamesOf(m_directory->FindContactsByNumber(each.number)), each.found);
    }
}

// What needs the stand-in loader's own switches.

TEST_F(MAPIContactDirectoryTest, DuplicateEntryIdsGiveOneContactAndAnEventWithoutAContactIsSkipped)
{
    KeepLoaderRunning();
    std::vector<SStoredContact> contacts = ThreeContacts();
    contacts.push_back(Contact("Ann Again", "01", {}, true, "00BB")); // the same item through another store
    WriteContacts(contacts);
    LoaderFiles().SetSwitches({"non-contact"});
    EXPECT_EQ(NamesOf(Load()), (Names{"Ann Archer", "Bob Baker"}));
    EXPECT_TRUE(Logged("Null Conntact object"));
}

struct SFailureCase {
    const char *name;
    std::vector<std::string> switches;
    const char *logged;
};

TEST_F(MAPIContactDirectoryTest, AFailedLoadLogsItsErrorKeepsTheContactsAndSignals)
{
    KeepLoaderRunning();
    const SFailureCase cases[] = {
        {"refused advise", {"refuse-advise"}, "Advise on event sink failed with error code: "},
        {"failing load", {"fail-load"}, "LoadContact failed with error code: "},
    };
    WriteContacts(ThreeContacts());
    ASSERT_EQ(Load().size(), 2u);
    for (const SFailureCase &failure : cases) {
        SCOPED_TRACE(failure.name);
        LoaderFiles().SetSwitches(failure.switches);
        StartLoad();
        EXPECT_EQ(SearchFor(u"").size(), 2u) << "an empty search waits for the running load too";
        EXPECT_TRUE(Eventually([&] { return Logged(failure.logged); }));
        EXPECT_EQ(NamesOf(SearchFor(u"Archer")), (Names{"Ann Archer"}));
        EXPECT_TRUE(m_directory->IsLoaded()) << "a failed load leaves the loaded state as it was";
    }
}

// A loader that delivers, but slower than the load may take: the load is cancelled at its bound,
// reported as failed, and keeps the contacts that came.
TEST_F(MAPIContactDirectoryTest, ALoadPastItsWholeBoundIsCancelledAndKeepsTheContactsThatCame)
{
    KeepLoaderRunning();
    const std::vector<SStoredContact> contacts = People(40);
    WriteContacts(contacts);
    SetLoadBounds(1000, 600000);
    LoaderFiles().SetSwitches({"delay=100"}); // four seconds for all
    StartLoad();
    WaitForLoad();
    ExpectCancelledAtItsBoundWithTheContactsThatCame(1000, contacts.size());
}

// A load that takes longer than one turn of the directory's wait (the cancel grace, here the
// progress bound's two seconds) while its contacts keep coming ends whole.
TEST_F(MAPIContactDirectoryTest, ALoadLongerThanOneTurnOfTheWaitWhileContactsComeIsWhole)
{
    KeepLoaderRunning();
    const std::vector<SStoredContact> contacts = People(40);
    WriteContacts(contacts);
    SetLoadBounds(600000, testing_support::ScaledMs(2000));
    LoaderFiles().SetSwitches({"delay=100"}); // four seconds for all
    StartLoad();
    WaitForLoad();
    EXPECT_FALSE(Logged("LoadContact failed")) << LogText();
    EXPECT_EQ(SearchFor(u"Person").size(), contacts.size());
    EXPECT_FALSE(StandInLoader().Cancelled());
}

// A load whose call the channel gave up before the directory's deadline came (the stand-in answers
// as the channel then does): that is the load's time-out too. The scan is cancelled and the
// contacts that came replace the old ones.
TEST_F(MAPIContactDirectoryTest, ALoadWhoseCallIsGivenUpCancelsTheScanAndKeepsTheContactsThatCame)
{
    KeepLoaderRunning();
    WriteContacts(ThreeContacts());
    ASSERT_EQ(Load().size(), 2u);
    const std::vector<SStoredContact> contacts = People(5);
    WriteContacts(contacts);
    LoaderFiles().SetSwitches({"answer-timeout"});
    StartLoad();
    WaitForLoad();
    EXPECT_TRUE(Logged("LoadContacts was given up before its answer came: cancelling the scan")) << LogText();
    EXPECT_TRUE(Logged("LoadContact failed with error code: -2147417825"));
    const std::vector<std::string> records = LoaderFiles().Records();
    const auto end = std::find(records.rbegin(), records.rend(), "LoadContacts fired 5");
    EXPECT_TRUE(end != records.rend() && std::find(records.rbegin(), end, "CancelScan") != end)
        << "the scan was not cancelled";
    EXPECT_EQ(SearchFor(u"Person").size(), contacts.size());
    EXPECT_TRUE(SearchFor(u"Archer").empty()) << "the old contacts were kept";
    EXPECT_TRUE(m_directory->IsLoaded());
}

// This process's bound for every call, lowered far below the loads' (the loader's process, started
// before, keeps its own): a load's call is waited for to the load's own bounds.
class MAPIContactDirectoryCallBoundTest : public MAPIContactDirectoryTest {
protected:
    void SetUp() override
    {
        MAPIContactDirectoryTest::SetUp();
        KeepLoaderRunning();
        ASSERT_EQ(setenv(kCallTimeoutVariable, std::to_string(CallBoundMs()).c_str(), 1), 0);
        WriteContacts(m_contacts);
        // Four call bounds for all.
        LoaderFiles().SetSwitches({"delay=" + std::to_string(CallBoundMs() * 4 / m_contacts.size())});
    }
    void TearDown() override
    {
        m_directory.reset(); // its load and every call of it end first
        unsetenv(kCallTimeoutVariable);
        MAPIContactDirectoryTest::TearDown();
    }
    static DWORD CallBoundMs() { return testing_support::ScaledMs(1000); }

    const std::vector<SStoredContact> m_contacts = People(40);
};

TEST_F(MAPIContactDirectoryCallBoundTest, ALoadLongerThanTheCallBoundIsWholeWithinItsOwnBounds)
{
    StartLoad();
    WaitForLoad();
    EXPECT_FALSE(Logged("LoadContact failed")) << LogText();
    EXPECT_EQ(SearchFor(u"Person").size(), m_contacts.size());
    EXPECT_FALSE(StandInLoader().Cancelled());
    EXPECT_TRUE(m_directory->IsLoaded());
}

TEST_F(MAPIContactDirectoryCallBoundTest, ALoadPastItsBoundAboveTheCallBoundIsCancelledThereAndKeepsTheContactsThatCame)
{
    const DWORD loadBound = 2 * CallBoundMs();
    SetLoadBounds(loadBound, 600000);
    StartLoad();
    WaitForLoad();
    ExpectCancelledAtItsBoundWithTheContactsThatCame(loadBound, m_contacts.size());
}

TEST_F(MAPIContactDirectoryTest, DisplayContactActivatesTheStoredItem) { CheckDisplayContactActivatesTheStoredItem(); }

TEST_F(MAPIContactDirectoryTest, AddVCardLeavesANewUnsavedContactOpen) { CheckAddVCardLeavesANewUnsavedContactOpen(); }

TEST_F(MAPIContactDirectoryTest, AddVCardWithoutOutlookLogsAndShowsNothing)
{
    ASSERT_EQ(UnregisterOutlookStandIn(), S_OK);
    m_directory->AddVCard(u"Zoë Caller", "5550100");
    const std::string log = LogText();
    const std::size_t failed = log.find("Unable to create spApplication");
    ASSERT_NE(failed, std::string::npos);
    EXPECT_NE(log.find("HRESULT ", failed), std::string::npos);
    EXPECT_TRUE(m_boxes.Shown().empty());
}

TEST_F(MAPIContactDirectoryTest, AddVCardTellsTheUserWhenNoContactItemCanBeMade)
{
    CheckAddVCardTellsTheUserWhenNoContactItemCanBeMade();
}

// Outlook already runs (as the user started it, with its explorer and add-ins) when the directory
// asks for it: COM hands the directory the running Outlook's application object.
class MAPIContactDirectoryRunningOutlookTest : public MAPIContactDirectoryTest {
protected:
    void SetUp() override
    {
        MAPIContactDirectoryTest::SetUp();
        m_running = std::make_unique<qxsp_test::CPeerProcess>(std::vector<std::string>{OutlookHostPath(), "run"});
        ASSERT_TRUE(m_running->WaitForLine("running"));
    }
    void TearDown() override
    {
        MAPIContactDirectoryTest::TearDown();
        EXPECT_EQ(m_running->Wait(), 0);
        // The running Outlook served every call: no stand-in was started for them.
        EXPECT_EQ(OutlookFiles().Records().front(), "started 12.0.6425.1000");
    }

private:
    std::unique_ptr<qxsp_test::CPeerProcess> m_running;
};

TEST_F(MAPIContactDirectoryRunningOutlookTest, DisplayContactActivatesTheStoredItem)
{
    CheckDisplayContactActivatesTheStoredItem();
}

TEST_F(MAPIContactDirectoryRunningOutlookTest, AddVCardLeavesANewUnsavedContactOpen)
{
    CheckAddVCardLeavesANewUnsavedContactOpen();
}

TEST_F(MAPIContactDirectoryRunningOutlookTest, AddVCardTellsTheUserWhenNoContactItemCanBeMade)
{
    CheckAddVCardTellsTheUserWhenNoContactItemCanBeMade();
}

} // namespace
} // namespace outlook_tests
