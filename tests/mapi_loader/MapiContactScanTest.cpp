// The contact scan in this process over the stand-in MAPI library registered as a mail client:
// the texts it makes, what it delivers in each scan mode, what each failure of the library skips,
// its cancellation at every level, and the library's accounting after every scan.

#include "mapi_loader/MapiContactScan.h"
#include "mapi_loader/MapiScanTexts.h"
#include "mapi_loader/QXMapiContactLoader.h"
#include "mapi_loader/QXOutlookContact.h"

#include "directories/mapi_loader/QXMapiControllerLib.h"
#include "platform/com/CoApi.h"
#include "tests/hosts/mapi_provider/ProviderFixture.h"
#include "tests/mapi_loader/LoaderFixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <utility>

namespace mapi_loader_tests {
namespace {

using mapi_provider_tests::Lines;
using testing_outlook::Contact;
using testing_outlook::WriteContacts;
using namespace testing_mapi;

// The split is at the first x of either case, with no regard for words: "5550100 ext. 42" is cut
// inside "ext" and gives "5550100 e" and "t. 42". A later x stays in the extension, as "x1 x2"
// shows, and a text without an x is all number.
TEST(MapiScanTextsTest, SplitPhoneExtensionSplitsAtTheFirstXAndTrimsBlanks)
{
    const struct {
        const char *text, *number, *extension;
    } cases[] = {
        {"5550100 x 123", "5550100", "123"},
        {"5550100", "5550100", ""},
        {" X123", "", "123"},
        {"5550100 ext. 42", "5550100 e", "t. 42"},
        {"  +1 555 0100  ", "+1 555 0100", ""},
        {"5550100x", "5550100", ""},
        {"", "", ""},
        {"x1 x2", "", "1 x2"},
        {"\u00e9 5550100 x9", "\u00e9 5550100", "9"}, // every character of the thread's code page is kept
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const SPhoneParts parts = SplitPhoneExtension(c.text);
        EXPECT_EQ(parts.number, c.number);
        EXPECT_EQ(parts.extension, c.extension);
    }
    EXPECT_EQ(TrimBlanks("\t a \t"), "\t a \t"); // the space character only
}

// The bytes 0x01 and 0x0a check that a small value keeps its leading zero and that letters come
// out in upper case. An empty entry id gives an empty text.
TEST(MapiScanTextsTest, EntryIdToHexGivesTwoUpperCaseDigitsPerByteWithoutSeparators)
{
    const struct {
        std::vector<BYTE> bytes;
        const char *text;
    } cases[] = {{{0x01, 0xAB, 0x00}, "01AB00"}, {{}, ""}, {{0xFF, 0x0a}, "FF0A"}};
    for (const auto &c : cases) {
        // SBinary points to writable bytes and the table is const, so the id is built over a copy.
        // The copy must live until both conversions are done.
        std::vector<BYTE> bytes = c.bytes;
        const SBinary entryId{static_cast<ULONG>(bytes.size()), bytes.data()};
        EXPECT_EQ(EntryIdToHex(entryId), c.text);
        BSTR text = EntryIdToHexBstr(entryId); // the contact's form: the same digits, never null
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(BstrToUtf8(text), c.text);
        SysFreeString(text);
    }
}

// A number goes to the contact as it would after a trip through narrow text: the same, but for an
// unpaired surrogate, which becomes U+FFFD; no number is an empty text.
TEST(MapiScanTextsTest, ANumberThroughNarrowTextIsTheSameWideTextButForUnpairedSurrogates)
{
    // The second text holds a character outside the basic plane, a valid surrogate pair that must
    // survive. The third ends in a high surrogate with no partner, the one kind of input that
    // changes.
    const std::u16string cases[] = {u"+1 (555) 200-0001", u"\u00e9 \U0001F4DE",
                                    std::u16string{u'5', u'\xD800'}, u""};
    for (const std::u16string &number : cases) {
        BSTR text = ThroughNarrowText(number.c_str());
        ASSERT_NE(text, nullptr);
        // The expected text comes from NarrowText itself, so the check is that the two routes
        // agree, whatever the replacement is.
        EXPECT_EQ(BstrToUtf8(text), NarrowText(number.c_str()));
        SysFreeString(text);
    }
    BSTR none = ThroughNarrowText(nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(SysStringLen(none), 0u);
    SysFreeString(none);
}

// The accepted rows fix the rule: "IP", then one character of whatever kind, then ".Contact" as a
// prefix of the rest. So "IPX.Contacts" and "IP..Contact" pass, while "IPF.Contac" is one letter
// short and "ipf.contact" fails on case. "IP" and the empty text end before the free character and
// must be refused without reading past their end.
TEST(MapiScanTextsTest, OnlyContactClassesAndTheirSubClassesAreContactFolders)
{
    const struct {
        const char *folderClass;
        bool contacts;
    } cases[] = {
        {"IPF.Contact", true},       {"IPF.Contact.MOC", true}, {"IPM.Contact", true},   {"IPX.Contacts", true},
        {"IPF.Note", false},         {"IPF.Contac", false},     {"IPF", false},          {"", false},
        {"IP", false},               {"IPF.Appointment", false}, {"XPF.Contact", false}, {"ipf.contact", false},
        {"IP..Contact", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsContactFolderClass(c.folderClass), c.contacts) << c.folderClass;
}

// The loader with the MAPI scan, this thread's contacts created through COM as in the loader
// program, a sink that keeps what arrives, and the step texts of the debug output.
class MapiContactScanTest : public mapi_provider_tests::ProviderTest {
protected:
    void SetUp() override
    {
        m_debugOutput = StateRootPath() + "/debug-output.txt";
        ASSERT_EQ(setenv("QX_DEBUG_OUTPUT", m_debugOutput.c_str(), 1), 0);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        // The loader is built directly in this process with the real scan handed to it, so the
        // tests need no server program.
        m_loader.Attach(new CQXMapiContactLoader(std::make_unique<CMapiContactScan>()));
        m_sink = NewSink();
        m_factory.Attach(CreateClassFactory(&CreateObject<CQXOutlookContact>, false));
        // The scan creates its contacts with CoCreateInstance, which finds this factory through
        // the registration. The cookie is kept for revoking it, either in TearDown or earlier by a
        // test that wants creation to fail.
        ASSERT_EQ(CoRegisterClassObject(CLSID_QXOutlookContact, m_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &m_cookie),
                  S_OK);
        // Advised once for the whole test, so the sink gathers the contacts of all scans the test
        // runs.
        ASSERT_EQ(m_sink->Advise(static_cast<IQXMapiContactLoader *>(m_loader)), S_OK);
    }
    void TearDown() override
    {
        // Unadvise needs the loader alive, so it comes before the release. The loader, sink and
        // factory are let go before CoUninitialize because COM objects must not outlive the
        // apartment's initialisation. A zero cookie means that the test has already revoked the
        // class.
        m_sink->Unadvise(static_cast<IQXMapiContactLoader *>(m_loader));
        m_loader.Release();
        if (m_cookie)
            CoRevokeClassObject(m_cookie);
        m_sink.Release();
        m_factory.Release();
        CoUninitialize();
        unsetenv("QX_DEBUG_OUTPUT");
        ProviderTest::TearDown();
    }

    // Loads the contacts in the mode: the display names that arrived. LoadContacts answers
    // `answer`: S_OK, or the failure of a scan that could not read the contacts.
    Lines Scan(bool defaultFolder = false, HRESULT answer = S_OK)
    {
        // The sink still holds the contacts of earlier scans, so the names are taken from this
        // index on. After a first scan of four contacts, a second one starts at index 4.
        const std::size_t before = m_sink->Count();
        EXPECT_EQ(m_loader->LoadContacts(defaultFolder ? VARIANT_TRUE : VARIANT_FALSE), answer);
        Lines names;
        const std::vector<Values> contacts = m_sink->Contacts();
        for (std::size_t at = before; at < contacts.size(); ++at)
            names.push_back(contacts[at][0]);
        return names;
    }

    // The debug output is not emptied between scans, so the steps of a whole test pile up here.
    // Tests that scan repeatedly either expect the total or compare with a count taken before.
    std::vector<std::string> Steps() const
    {
        static constexpr std::string_view kPrefix = "CQXMapiContactLoader - ";
        std::vector<std::string> steps;
        std::istringstream lines(testing_support::ReadFileText(m_debugOutput));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(kPrefix, 0) == 0)
                steps.push_back(line.substr(kPrefix.size()));
        return steps;
    }
    std::size_t StepCount(const std::string &step) const
    {
        // Whole texts are compared, so asking for "1" does not also count "11" or "19".
        const std::vector<std::string> steps = Steps();
        return static_cast<std::size_t>(std::count(steps.begin(), steps.end(), step));
    }

    static void ExpectBalanced(const CProviderLibrary &library)
    {
        // Used after a scan to show that what the library handed out came back, including on paths
        // that ended early through a failure or a cancel.
        const mapi_provider::SMapiAccounting accounting = library.Accounting();
        EXPECT_TRUE(accounting.Balanced()) << mapi_provider::FormatMapiAccounting(accounting);
        EXPECT_EQ(accounting.freeErrors, 0);
    }
    // The calls of the library that name `what`, from its record of calls.
    static std::size_t CallsOf(const CProviderLibrary &library, const std::string &call)
    {
        // A call matches by its full recorded text, arguments included. Both tests that use this
        // switch on "record calls" beforehand.
        const std::vector<std::string> calls = library.Accounting().calls;
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
    }

    // CoCreateInstance of QXOutlookContact fails from now on.
    void RevokeContactClass() { CoRevokeClassObject(std::exchange(m_cookie, 0)); }

    CComPtr<CQXMapiContactLoader> m_loader;
    CComPtr<CContactSink> m_sink;

private:
    std::string m_debugOutput;
    CComPtr<IClassFactory> m_factory;
    DWORD m_cookie = 0;
};

TEST_F(MapiContactScanTest, WithoutTheMailClientsKeyTheScanWritesSevenEightNineAndFiresNothing)
{
    // Having no mail client registered is not a failure: Scan() expects S_OK by default, and the
    // result is simply empty.
    EXPECT_TRUE(Scan().empty());
    EXPECT_EQ(Steps(), (std::vector<std::string>{"1", "3", "4", "5", "6", "7", "8", "9", "6.1", "6.2"}));
}

TEST_F(MapiContactScanTest, EachModeDeliversItsFoldersContactsWithTheirTenPropertiesAndEachStoreOnce)
{
    WriteTwoProfiles();
    ASSERT_TRUE(RegisterMailClient("Stand-in Mail", ProviderPath()));
    CProviderLibrary &library = Load();
    // The first text is the display name, the ninth the entry id and the tenth the store. Ann and
    // Eve belong to store 00AA, Gus and Team to 00BB, and other tests in this class rely on the
    // same four.
    const Values ann = {"Ann Archer", "Ann", "Archer", "", "5550001", "12", "", "", "01", "00AA"};
    const Values eve = {"Eve East", "Eve", "East", "5550002", "", "", "", "", "02", "00AA"};
    const Values gus = {"Gus Grey", "Gus", "Grey", "", "5550013", "", "", "", "12", "00BB"};
    const Values team = {"Team", "", "", "", "", "", "", "", "11", "00BB"}; // a list has no numbers

    // Every contact folder, the one inside a mail folder too; 00AA is reached through both
    // profiles and scanned once.
    Scan(false);
    EXPECT_EQ(m_sink->Contacts(), (std::vector<Values>{ann, eve, gus, team}));
    ExpectBalanced(library);
    // The default contact folder of each store: 00BB has no Inbox and gives nothing.
    Scan(true);
    // The sink keeps the four contacts of the first scan, so the two from the default folder
    // follow them.
    EXPECT_EQ(m_sink->Contacts(), (std::vector<Values>{ann, eve, gus, team, ann, eve}));
    ExpectBalanced(library);
    // Six is the four contacts of the first scan plus the two of the second, while step 19 is
    // written once in each of the two scans.
    EXPECT_EQ(StepCount("26"), 6u);
    EXPECT_EQ(StepCount("27"), 6u);
    EXPECT_EQ(StepCount("19"), 2u);
}

TEST_F(MapiContactScanTest, EachLibraryIsFreedWithinItsScanAndALibraryWithoutAFunctionIsSkipped)
{
    WriteTwoProfiles();
    // Enumerated in name order: the build without MAPIAdminProfiles first, then the whole one.
    ASSERT_TRUE(RegisterMailClient("A Mail", ProviderWithoutAdminPath()));
    ASSERT_TRUE(RegisterMailClient("B Mail", ProviderPath(), "DLLPath"));
    ASSERT_TRUE(RegisterMailClient("C Mail", "", "DLLPath")); // no library: nothing to load
    EXPECT_EQ(Scan(), (Lines{"Ann Archer", "Eve East", "Gus Grey", "Team"}));
    // This test never calls Load(), so a library still loaded at this point would have been left
    // behind by the scan.
    EXPECT_FALSE(IsLibraryLoaded(ProviderPath()));
    EXPECT_FALSE(IsLibraryLoaded(ProviderWithoutAdminPath()));
    // Three clients are listed, and the two that name a library get as far as step 12; the empty
    // path of "C Mail" stops before it.
    EXPECT_EQ(StepCount("11"), 3u);
    EXPECT_EQ(StepCount("12"), 2u);
    EXPECT_EQ(StepCount("16"), 1u);
    EXPECT_EQ(StepCount("19"), 1u);
    // The library is unloaded by now and can't be asked for its accounting, so the last record it
    // wrote is parsed instead.
    const Lines records = Records();
    ASSERT_FALSE(records.empty());
    const auto accounting = mapi_provider::ParseMapiAccounting(records.back());
    ASSERT_TRUE(accounting) << records.back();
    EXPECT_TRUE(accounting->Balanced()) << records.back();
}

TEST_F(MapiContactScanTest, AnExpandablePathIsExpandedAndTwoLibrariesOfOneProfileReportEachContactOnceFromTheFirst)
{
    WriteTwoProfiles();
    const std::filesystem::path provider = ProviderPath();
    const std::string copy = StateRootPath() + "/othermail.so";
    // A copy under another path is loaded as a separate library with its own state, which lets the
    // calls and the accounting of the two be told apart.
    std::filesystem::copy_file(provider, copy);
    // The first client's path names this variable between percent signs, so its library is found
    // only if the scan expands the stored text. The variable is removed after the scan.
    ASSERT_EQ(setenv("QX_TEST_MAPI_FOLDER", provider.parent_path().c_str(), 1), 0);
    ASSERT_TRUE(RegisterMailClient("A Mail", "%QX_TEST_MAPI_FOLDER%/" + provider.filename().string(), "DLLPathEx",
                                   true));
    ASSERT_TRUE(RegisterMailClient("B Mail", copy));
    Switch({"record calls"});
    CProviderLibrary &first = Load();
    CProviderLibrary &second = Load(copy);
    EXPECT_EQ(Scan(), (Lines{"Ann Archer", "Eve East", "Gus Grey", "Team"}));
    unsetenv("QX_TEST_MAPI_FOLDER");
    ExpectBalanced(first);
    ExpectBalanced(second);
    // The second library opened the stores and read nothing in them.
    EXPECT_EQ(CallsOf(second, "OpenMsgStore 00AA"), 2u);
    // Store 00AA is in both profiles and so is opened twice, while 00BB is in one. The opens are
    // needed to recognise a store; its contents are then left alone because the first library has
    // already delivered them.
    EXPECT_EQ(CallsOf(second, "OpenMsgStore 00BB"), 1u);
    EXPECT_EQ(CallsOf(second, "GetContentsTable 0A03"), 0u);
    EXPECT_EQ(CallsOf(first, "GetContentsTable 0A03"), 1u);
}

TEST_F(MapiContactScanTest, EachFailureOfTheLibrarySkipsOnlyWhatDependsOnItAndTheScanGoesOn)
{
    WriteTwoProfiles();
    ASSERT_TRUE(RegisterMailClient("Stand-in Mail", ProviderPath()));
    CProviderLibrary &library = Load();
    // `mailbox` is what store 00AA holds and `archive` what 00BB holds, so a row's expected list
    // shows which store the failure cost.
    const Lines all = {"Ann Archer", "Eve East", "Gus Grey", "Team"}, mailbox = {"Ann Archer", "Eve East"},
                archive = {"Gus Grey", "Team"}, none;
    // A library that could not be read at all (its initialisation, its profiles, the log-on to
    // every one of them) fails the scan: the user's contacts are unknown, not none.
    const struct {
        // The reach of a failure depends on where it strikes. With "busy=1", a failing
        // WaitForCompletion loses everything and the scan answers MAPI_E_NO_SUPPORT; with just the
        // contents of 0A03 busy, the same failure loses that folder, and the archive still arrives
        // with S_OK.
        Lines switches;
        bool defaultFolder;
        Lines delivered;
        HRESULT answer;
    } cases[] = {
        {{}, false, all, S_OK},
        {{"fail MAPIInitialize"}, false, none, MAPI_E_CALL_FAILED},
        {{"fail MAPIAdminProfiles"}, false, none, MAPI_E_CALL_FAILED},
        {{"fail GetProfileTable"}, false, none, MAPI_E_CALL_FAILED},
        {{"fail MAPILogonEx"}, false, none, MAPI_E_LOGON_FAILED},
        {{"fail MAPILogonEx Outlook"}, false, mailbox, S_OK}, // 00AA through Travel
        {{"fail GetMsgStoresTable Outlook"}, false, mailbox, S_OK},
        {{"fail QueryRows stores Outlook"}, false, mailbox, S_OK},
        {{"fail OpenMsgStore"}, false, none, S_OK},
        {{"fail OpenMsgStore 00BB"}, false, mailbox, S_OK},
        {{"fail OpenMsgStore 00AA"}, false, archive, S_OK},
        {{"fail OpenEntry 0B02"}, false, mailbox, S_OK},
        {{"fail OpenProperty 0B01"}, false, mailbox, S_OK},
        {{"fail QueryRows hierarchy 0B01"}, false, mailbox, S_OK},
        {{"fail GetContentsTable 0A03"}, false, archive, S_OK},
        {{"fail QueryRows contents 0B02"}, false, mailbox, S_OK},
        {{"fail QueryRows"}, false, none, MAPI_E_CALL_FAILED}, // the profile table
        {{"busy=3"}, false, all, S_OK},
        {{"busy=1", "fail WaitForCompletion"}, false, none, MAPI_E_NO_SUPPORT},
        {{"busy contents 0A03=1", "fail WaitForCompletion"}, false, archive, S_OK},
        {{}, true, mailbox, S_OK},
        {{"fail GetReceiveFolder 00AA"}, true, none, S_OK},
        {{"fail OpenEntry 0A03"}, true, none, S_OK},
        {{"fail GetContentsTable 0A03"}, true, none, S_OK},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.switches.empty() ? std::string("none") : c.switches.front()) +
                     (c.defaultFolder ? " mode 2" : " mode 1"));
        // A row's switches replace those of the row before: the "busy=3" row could not deliver all
        // four contacts if the earlier failures were still on.
        Switch(c.switches);
        EXPECT_EQ(Scan(c.defaultFolder, c.answer), c.delivered);
        // Checked per row, so something not given back is reported under the switch that caused
        // it.
        ExpectBalanced(library);
    }
}

TEST_F(MapiContactScanTest, AScanFailsOnlyWhenNoLibraryCouldBeRead)
{
    WriteTwoProfiles();
    const std::string missing = StateRootPath() + "/no-such-mail.so";
    const struct {
        const char *name;
        std::vector<std::string> libraries; // registered in this order
        // The position gives the client's name, "Mail 0" and then "Mail 1". In the last row the
        // missing library therefore comes first, and its failure must not decide the answer once
        // the second has been read.
        Lines delivered;
        HRESULT answer;
    } cases[] = {
        {"a library that cannot be loaded", {missing}, {}, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
        {"a library without a function", {ProviderWithoutAdminPath()}, {}, HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)},
        {"one that cannot be used beside one that is read",
         {missing, ProviderPath()},
         {"Ann Archer", "Eve East", "Gus Grey", "Team"},
         S_OK},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t at = 0; at < c.libraries.size(); ++at)
            ASSERT_TRUE(RegisterMailClient("Mail " + std::to_string(at), c.libraries[at]));
        EXPECT_EQ(Scan(false, c.answer), c.delivered);
        // Registering the same name with an empty path leaves nothing to load, so this row's
        // libraries do not leak into the next one.
        for (std::size_t at = 0; at < c.libraries.size(); ++at)
            ASSERT_TRUE(RegisterMailClient("Mail " + std::to_string(at), ""));
    }
}

// Whatever a library hands out, the loader holds no longer text: a contact with one is skipped,
// and the scan goes on.
TEST_F(MapiContactScanTest, AContactWithATextBeyondTheBoundIsSkippedAndTheOthersArrive)
{
    constexpr std::size_t kMax = CMapiContactScan::kMaxTextLength;
    ASSERT_TRUE(RegisterMailClient("Stand-in Mail", ProviderPath()));
    // The bound itself is allowed: kMax characters pass and one more does not. For an entry id the
    // next longer text is kMax + 2, since a byte adds two digits.
    const std::string atBound(kMax, 'n'), beyond(kMax + 1, 'n');
    const std::string idAtBound(kMax, 'A'), idBeyond(kMax + 2, 'A'); // an entry id's text: two digits a byte
    const struct {
        const char *name;
        SStoredContact contact;
        bool delivered;
    } cases[] = {
        {"a name of the bound", Contact(atBound, "01"), true},
        {"a longer name", Contact(beyond, "01"), false},
        {"a number of the bound", Contact("Ann", "01", {"", "", atBound}), true},
        {"a longer number", Contact("Ann", "01", {"", "", beyond}), false},
        {"an entry id of the bound", Contact("Ann", idAtBound), true},
        {"a longer entry id", Contact("Ann", idBeyond), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The tested contact stands between two ordinary ones. "After" arriving shows that the
        // scan went on past a skipped contact instead of stopping there.
        WriteContacts({Contact("Before", "0A"), c.contact, Contact("After", "0B")});
        const Lines delivered = Scan();
        const Lines expected = c.delivered ? Lines{"Before", c.contact.values[0], "After"} : Lines{"Before", "After"};
        EXPECT_EQ(delivered, expected);
    }
    // Three rows expect a skip, and the steps of all six scans are counted together.
    EXPECT_EQ(StepCount("a text longer than " + std::to_string(kMax) + " characters, contact skipped"), 3u);
}

TEST_F(MapiContactScanTest, ATableBusyForEverIsGivenUpAfterItsTriesAndTheOtherTablesAreRead)
{
    WriteTwoProfiles();
    ASSERT_TRUE(RegisterMailClient("Stand-in Mail", ProviderPath()));
    Switch({"busy contents 0B02=always", "record calls"});
    CProviderLibrary &library = Load();
    // Gus and Team both come from the contents of folder 0B02, the table that stays busy, so they
    // are missing.
    EXPECT_EQ(Scan(), (Lines{"Ann Archer", "Eve East"}));
    // The exact count shows that the retry loop ends at its bound and does not ask once more after
    // giving up.
    EXPECT_EQ(CallsOf(library, "QueryRows contents 0B02"), std::size_t(CMapiContactScan::kBusyTries));
    EXPECT_EQ(StepCount("table still busy, skipped"), 1u);
    ExpectBalanced(library);
}

// A table that is always busy and cancels the running scan at its third QueryRows.
class CBusyTable final : public CComObjectRoot<IMAPITable> {
public:
    explicit CBusyTable(CQXMapiContactLoader &loader) : m_loader(loader) {}
    HRESULT SetColumns(LPSPropTagArray, ULONG) override { return S_OK; }
    // No row set is handed out with the busy answer, so the caller has nothing to free.
    HRESULT QueryRows(LONG, ULONG, LPSRowSet *rows) override
    {
        *rows = nullptr;
        // Cancels from inside the query, so the scan is in its busy loop when the request arrives.
        // Equality makes this happen once, at the third call.
        if (++queries == 3)
            m_loader.CancelScan();
        return MAPI_E_BUSY;
    }
    // Answers at once and claims success although the table stays busy, so the loop goes round
    // without real waiting and the counters alone show its course.
    HRESULT WaitForCompletion(ULONG, ULONG, ULONG *) override
    {
        ++waits;
        return S_OK;
    }
    int queries = 0, waits = 0;

private:
    CQXMapiContactLoader &m_loader;
};

// Runs the test's body as the loader's scan.
class CBodyScan final : public IContactScan {
public:
    explicit CBodyScan(std::function<void(CQXMapiContactLoader &)> body) : m_body(std::move(body)) {}
    // Called by the loader during LoadContacts, so a CancelScan made in the body meets a running
    // scan.
    void ScanContacts(CQXMapiContactLoader &loader) override { m_body(loader); }

private:
    std::function<void(CQXMapiContactLoader &)> m_body;
};

// Runs ReadAllRows against a table that never becomes ready, inside a real LoadContacts, and
// cancels in the middle of the retries.
TEST(MapiContactScanBusyTest, ACancelDuringTheBusyWaitEndsItAtOnce)
{
    bool cancelled = false;
    int queries = 0, waits = 0;
    CComPtr<CQXMapiContactLoader> loader;
    loader.Attach(new CQXMapiContactLoader(std::make_unique<CBodyScan>([&](CQXMapiContactLoader &scanned) {
        CComPtr<CBusyTable> table;
        table.Attach(new CBusyTable(scanned));
        // The row set is given a free function that does nothing, since this table never produces
        // rows.
        CMapiRowSet rows([](void *) -> ULONG { return 0; });
        try {
            CMapiContactScan(&scanned).ReadAllRows(*table, {PR_ENTRYID}, rows);
        } catch (const CQXMapiContactLoader::CCancelScan &) {
            // Catching the cancel here shows that it left ReadAllRows as an exception, and lets
            // the counters be copied before the table is released at the end of the body.
            cancelled = true;
        }
        queries = table->queries;
        waits = table->waits;
    })));
    EXPECT_EQ(loader->LoadContacts(VARIANT_FALSE), S_OK);
    EXPECT_TRUE(cancelled);
    // Queries 1 and 2 are each followed by a wait. Query 3 cancels and still answers busy, and the
    // cancel is noticed before a third wait, which leaves 3 queries and 2 waits.
    EXPECT_EQ(queries, 3);
    EXPECT_EQ(waits, 2);
}

TEST_F(MapiContactScanTest, ACancelAtAnyContactStopsTheScanThereAndEveryLevelGivesBackWhatItHeld)
{
    WriteTwoProfiles();
    // The same library is registered under two names, so a scan that ignored the cancel would go
    // on to a second client.
    ASSERT_TRUE(RegisterMailClient("A Mail", ProviderPath()));
    ASSERT_TRUE(RegisterMailClient("B Mail", ProviderPath()));
    CProviderLibrary &library = Load();
    const struct {
        bool defaultFolder;
        std::size_t cancelAt;
    } cases[] = {{false, 1}, {false, 2}, {false, 3}, {false, 4}, {true, 1}, {true, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.cancelAt) + (c.defaultFolder ? " mode 2" : " mode 1"));
        const std::size_t before = m_sink->Count();
        const std::size_t librariesBefore = StepCount("14");
        m_sink->OnEach([&](std::size_t count) {
            // The handler receives the total since the sink was made. In the second row one
            // contact has already arrived, so a cancel at 2 fires at event 3.
            if (count == before + c.cancelAt)
                m_loader->CancelScan();
        });
        // The contact being delivered when the cancel comes still counts, and none follows it.
        // Scan() also expects S_OK, so a cancelled load is not reported as a failure.
        EXPECT_EQ(Scan(c.defaultFolder).size(), c.cancelAt);
        ExpectBalanced(library);
        // One more step 14 than before means that a single client was visited. This matters most
        // when the cancel comes at the fourth contact, where the first library has nothing left to
        // deliver.
        EXPECT_EQ(StepCount("14"), librariesBefore + 1) << "the second library was visited after the cancel";
        // The handler refers to variables of this loop pass, so it has to be removed before they
        // go out of scope.
        m_sink->OnEach({});
    }
    // The next load runs in full.
    EXPECT_EQ(Scan(), (Lines{"Ann Archer", "Eve East", "Gus Grey", "Team"}));
    ExpectBalanced(library);
}

TEST_F(MapiContactScanTest, AnItemWhoseContactCannotBeCreatedIsSkippedWithoutAnEvent)
{
    WriteTwoProfiles();
    ASSERT_TRUE(RegisterMailClient("Stand-in Mail", ProviderPath()));
    CProviderLibrary &library = Load();
    // Takes back the registration made in SetUp, so the stores are read as usual and the failure
    // comes when a contact object is to be created.
    RevokeContactClass();
    EXPECT_TRUE(Scan().empty());
    // One step 25 for each of the four stored contacts shows that the scan tried them all and did
    // not give up at the first failure. Step 26, which delivered contacts write, is absent.
    EXPECT_EQ(StepCount("25"), 4u);
    EXPECT_EQ(StepCount("26"), 0u);
    ExpectBalanced(library);
}

} // namespace
} // namespace mapi_loader_tests
