// The Outlook contacts directory against the real MAPI contact loader program, which scans the
// stand-in MAPI library registered as the machine's mail client, and the Outlook stand-in.

#include "tests/directories/OutlookFixture.h"
#include "tests/directories/AccentFormCases.h"

#include "directories/QXMAPIContactDirectory.h"
#include "platform/win/TextConversion.h"

#include "testing/mapi_provider/ProviderLibrary.h"
#include "testing/support/Deadline.h"
#include "testing/support/RunProgram.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace outlook_tests {
namespace {

using testing_support::Eventually;

class MAPIContactDirectoryRealLoaderTest : public OutlookFixture {
protected:
    void SetUp() override
    {
        OutlookFixture::SetUp();
        m_debugOutput = StateRootPath() + "/debug-output.txt";
        ASSERT_EQ(setenv("QX_DEBUG_OUTPUT", m_debugOutput.c_str(), 1), 0);
        const testing_support::SProgramRun run = testing_support::RunProgram({QX_MAPI_CONTROLLER, "-RegServer"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        ASSERT_TRUE(testing_mapi::RegisterMailClient("Stand-in Mail", testing_mapi::ProviderPath()));
        m_directory = std::make_unique<CQXMAPIContactDirectory>();
        m_directory->SetProcessDefaultFolderOnly(true);
        // With a match length of 8, a caller's 15552000001 and a stored +1 (555) 200-0001 are
        // compared by their last eight digits, 52000001.
        m_directory->SetNumberMatchLengths(5, 8);
    }
    void TearDown() override
    {
        // Destroying the directory cancels a running load and waits for it, so this comes before
        // the environment and the base fixture are taken down.
        m_directory.reset();
        unsetenv("QX_DEBUG_OUTPUT");
        OutlookFixture::TearDown();
    }

    // The zero timeout is itself a check: an empty search must have signalled its event by the
    // time PerformSearch returns, while the load it starts goes on.
    void StartLoad() { EXPECT_EQ(WaitForSingleObject(m_directory->PerformSearch(u""), 0), WAIT_OBJECT_0); }
    // A text search signals only after a running load has ended, so the results read here include
    // what that load brought.
    std::vector<CQXContact> SearchFor(const std::u16string &text)
    {
        EXPECT_EQ(WaitForSingleObject(m_directory->PerformSearch(text), testing_support::ScaledMs(kLoadWait)),
                  WAIT_OBJECT_0);
        return m_directory->GetResults();
    }
    void WaitForLoad() { SearchFor(u"\u0001"); } // matches nothing

    // How many contacts the loader has fired so far, from its debug output.
    std::size_t Fired() const
    {
        // The whole file is read again on each call, so the count runs over every load since the
        // file was begun. Only a test with a single load can take it as that load's count.
        std::istringstream lines(testing_support::ReadFileText(m_debugOutput));
        std::size_t fired = 0;
        for (std::string line; std::getline(lines, line);)
            fired += line == "CQXMapiContactLoader - 26";
        return fired;
    }
    // Callers run WaitForLoad first, so that the scan looked at has ended.
    static void ExpectLastScanBalanced() { EXPECT_EQ(testing_mapi::UnbalancedLastScan(), ""); }

    std::unique_ptr<CQXMAPIContactDirectory> m_directory;

private:
    std::string m_debugOutput;
};

TEST_F(MAPIContactDirectoryRealLoaderTest, TheLoadHoldsTheDefaultFoldersContactsAndTheCallersContactOpensInOutlook)
{
    KeepLoaderRunning();
    KeepOutlookRunning();
    // The last argument puts Cyd outside the default folders, which is why the search below
    // expects two names out of three.
    WriteContacts({Contact("Ann Archer", "01", {"", "+1 (555) 200-0001 x 42"}), Contact("Bob Baker", "02", {"5550002"}),
                   Contact("Cyd Cole", "03", {"", "", "5550003"}, false)});
    StartLoad();
    WaitForLoad();
    ASSERT_TRUE(m_directory->IsLoaded()) << LogText();
    EXPECT_EQ(NamesOf(SearchFor(u"")), (Names{"Ann Archer", "Bob Baker"}));
    // The empty search just above started a second load, which has to end before the scan's
    // balance is read.
    WaitForLoad();
    ExpectLastScanBalanced();

    const std::vector<CQXContact> ann = SearchFor(u"ann");
    ASSERT_EQ(ann.size(), 1u);
    // The stored number is split at its extension: the part before "x 42" becomes BusinessPhone
    // and 42 becomes ExtensionNumber.
    EXPECT_EQ(ann[0].GetAttribute("BusinessPhone"), "+1 (555) 200-0001");
    EXPECT_EQ(ann[0].GetAttribute("ExtensionNumber"), "42");

    // The caller's contact, found by its number, opens as the item Outlook stores.
    const std::vector<CQXContact> caller = m_directory->FindContactsByNumber("15552000001");
    ASSERT_EQ(NamesOf(caller), (Names{"Ann Archer"}));
    EXPECT_EQ(m_directory->DisplayContact(caller[0].GetAttributeBstr("EntryID"),
                                          caller[0].GetAttributeBstr("StoreEntryID")),
              1);
    EXPECT_TRUE(Recorded(OutlookFiles(), "GetItemFromID 01 00AA"));
    EXPECT_TRUE(Recorded(OutlookFiles(), "Activate 01"));
}

TEST_F(MAPIContactDirectoryRealLoaderTest, AnOutlookContactIsFoundWhicheverWayItsAccentsAreEncoded)
{
    KeepLoaderRunning();
    WriteContacts({Contact(directories_tests::kComposedContact, "01", {"5550001"}),
                   Contact(directories_tests::kDecomposedContact, "02", {"5550002"})});
    StartLoad();
    WaitForLoad();
    ASSERT_TRUE(m_directory->IsLoaded()) << LogText();
    for (const directories_tests::SAccentFormCase &c : directories_tests::kAccentFormCases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(NamesOf(SearchFor(Utf8ToUtf16(c.typed))), c.found);
    }
}

TEST_F(MAPIContactDirectoryRealLoaderTest, CancelScanInTheMiddleOfALargeScanStopsItWithinOneEventAndKeepsTheContacts)
{
    constexpr std::size_t kContacts = 5000;
    KeepLoaderRunning();
    std::vector<SStoredContact> contacts;
    for (std::size_t n = 0; n < kContacts; ++n) {
        char id[16];
        // The MAPI library accepts only upper-case hexadecimal ids of even length, hence six
        // padded digits: contact 4999 gets 001387.
        std::snprintf(id, sizeof id, "%06zX", n);
        contacts.push_back(Contact("Person " + std::to_string(n), id, {"", "555" + std::to_string(n)}));
    }
    WriteContacts(contacts);
    StartLoad();
    // Waiting for 100 contacts out of 5000 makes the cancel land inside the scan, neither before
    // it starts nor after its end.
    ASSERT_TRUE(Eventually([&] { return Fired() >= 100; }, std::chrono::milliseconds(kLoadWait)));
    std::thread([&] { m_directory->CancelScan(); }).join();
    // Read after CancelScan has returned. One event may already be under way then, so a count of
    // 120 here allows 121 at the end, but no more.
    const std::size_t firedAtCancel = Fired();
    WaitForLoad();
    const std::size_t fired = Fired();
    EXPECT_LE(fired, firedAtCancel + 1);
    EXPECT_LT(fired, kContacts);
    EXPECT_EQ(SearchFor(u"Person").size(), fired); // every contact fired before stays delivered
    WaitForLoad();
    ExpectLastScanBalanced();
}

// A contact store that could block the loader (a pipe nobody writes) or never end (a link to an
// endless device), and a MAPI library that cannot be used: the load ends within its bounds as a
// failure, logged, and the directory does not take the user for one without contacts.
TEST_F(MAPIContactDirectoryRealLoaderTest, AContactStoreThatBlocksOrNeverEndsFailsTheLoadAndIsReported)
{
    KeepLoaderRunning();
    // The whole load may take ten minutes, but only two seconds may pass without a contact, so a
    // silent loader meets the second bound.
    SetLoadBounds(600000, 2000);
    const std::string store = platform::outlook::ContactStorePath();
    struct SCase {
        const char *name;
        std::function<void()> make;
    };
    const SCase cases[] = {
        {"a pipe with no writer", [&] { ASSERT_EQ(mkfifo(store.c_str(), 0600), 0); }},
        {"a link to an endless device", [&] { std::filesystem::create_symlink("/dev/zero", store); }},
        {"a library that fails to initialise",
         [&] {
             // The store is a good one here, so the failure can come only from the switch.
             WriteContacts({Contact("Ann Archer", "01")});
             testing_mapi::ProviderFiles().SetSwitches({"fail MAPIInitialize"});
         }},
    };
    std::size_t failures = 0;
    for (const SCase &each : cases) {
        SCOPED_TRACE(each.name);
        WriteContacts({});
        // Removes a link itself, not the device it points to. The path must be free, because
        // mkfifo and create_symlink both fail on an existing one.
        std::filesystem::remove(store);
        testing_mapi::ProviderFiles().SetSwitches({});
        each.make();
        StartLoad();
        // The outcome is kept and asserted only after the pipe has been released, so that a
        // failing case does not leave the loader blocked on it.
        const bool ended =
            WaitForSingleObject(m_directory->PerformSearch(u"\u0001"), testing_support::PromptMs()) == WAIT_OBJECT_0;
        // A loader that still reads the pipe gets its end, so that it can end too.
        if (const int writer = open(store.c_str(), O_WRONLY | O_NONBLOCK); writer >= 0)
            close(writer);
        ASSERT_TRUE(ended) << "the load never ends\n" << LogText();
        const std::string log = LogText();
        std::size_t logged = 0;
        for (std::size_t at = log.find("LoadContact failed with error code: "); at != std::string::npos;
             at = log.find("LoadContact failed with error code: ", at + 1))
            ++logged;
        // The log gathers the messages of all cases, so the expected total grows by one each time:
        // 1, 2, then 3. A failure that is missing or reported twice breaks the count.
        EXPECT_EQ(logged, ++failures) << log;
        EXPECT_FALSE(m_directory->IsLoaded()) << "a failed load reads as a user without contacts";
    }
}

} // namespace
} // namespace outlook_tests
