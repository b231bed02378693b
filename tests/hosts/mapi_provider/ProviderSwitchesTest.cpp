// The stand-in MAPI library's fault switches: each makes exactly its call fail with its own
// HRESULT, busy tables answer MAPI_E_BUSY until they have been waited for, and the switches are
// read at each MAPIInitialize.

#include "tests/hosts/mapi_provider/ProviderFixture.h"

#include <algorithm>

namespace mapi_provider_tests {
namespace {

class ProviderSwitchesTest : public ProviderTest {
protected:
    void SetUp() override { WriteTwoProfiles(); }

    // The failures a walk meets.
    Lines WalkFailures()
    {
        Lines failures;
        for (const std::string &line : Walk())
            if (line.rfind("failed ", 0) == 0)
                failures.push_back(line);
        return failures;
    }
    bool Walked(const std::string &line)
    {
        const Lines walk = Walk();
        return std::find(walk.begin(), walk.end(), line) != walk.end();
    }
};

// A walk over the two profiles opens the store 00AA twice (once for each profile) and 00BB once,
// and reads the tree below each store's subtree: 00AA01, its Inbox and Contacts, 00BB01, Mail,
// Mail/Clients and Mail/Clients/Old.
TEST_F(ProviderSwitchesTest, EachFaultSwitchMakesExactlyItsCallFailWithItsHResult)
{
    struct SCase {
        Lines switches;
        std::string failure; // the walk's line for each failed call
        std::size_t count;
    };
    const SCase cases[] = {
        {{}, "", 0},
        {{"fail MAPIInitialize"}, "failed MAPIInitialize 0x80004005", 1},
        {{"fail MAPIAdminProfiles"}, "failed MAPIAdminProfiles 0x80004005", 1},
        {{"fail GetProfileTable"}, "failed GetProfileTable 0x80004005", 1},
        {{"fail MAPILogonEx"}, "failed MAPILogonEx 0x80040111", 2},
        {{"fail MAPILogonEx Travel"}, "failed MAPILogonEx 0x80040111", 1},
        {{"fail GetMsgStoresTable"}, "failed GetMsgStoresTable 0x80004005", 2},
        {{"fail GetMsgStoresTable Outlook"}, "failed GetMsgStoresTable 0x80004005", 1},
        {{"fail OpenMsgStore"}, "failed OpenMsgStore 0x8004011D", 3},
        {{"fail OpenMsgStore 00BB"}, "failed OpenMsgStore 0x8004011D", 1},
        {{"fail GetReceiveFolder"}, "failed GetReceiveFolder 0x80004005", 3},
        {{"fail GetReceiveFolder 00AA"}, "failed GetReceiveFolder 0x80004005", 2},
        {{"fail OpenEntry 0B02"}, "failed OpenEntry 0x80070005", 1},
        {{"fail OpenProperty"}, "failed OpenProperty 0x80004005", 3}, // each subtree; nothing below
        {{"fail OpenProperty 0B01"}, "failed OpenProperty 0x80004005", 1},
        {{"fail GetContentsTable"}, "failed GetContentsTable 0x80004005", 10},
        {{"fail GetContentsTable 0A03"}, "failed GetContentsTable 0x80004005", 2},
        {{"fail QueryRows"}, "failed QueryRows 0x80004005", 1}, // the profile table
        {{"fail QueryRows stores Travel"}, "failed QueryRows 0x80004005", 1},
        {{"fail QueryRows hierarchy 0B01"}, "failed QueryRows 0x80004005", 1},
        {{"fail QueryRows contents 0B02"}, "failed QueryRows 0x80004005", 1},
        // A table that keeps its own columns is not read as if it had the ones asked for.
        {{"fail SetColumns profiles"}, "failed SetColumns 0x80004005", 1},
        {{"fail SetColumns contents 0B02"}, "failed SetColumns 0x80004005", 1},
        {{"busy=always"}, "failed QueryRows 0x8004010B", 1},
        {{"busy contents 0B02=always"}, "failed QueryRows 0x8004010B", 1},
        {{"busy=3"}, "", 0}, // waited for, every table is read
        {{"busy=1", "fail WaitForCompletion"}, "failed QueryRows 0x80040102", 1},
        {{"busy contents 0A03=1", "fail WaitForCompletion"}, "failed QueryRows 0x80040102", 2},
        {{"delay=1"}, "", 0},
    };
    for (const SCase &each : cases) {
        SCOPED_TRACE(each.switches.empty() ? "none" : each.switches.front());
        Switch(each.switches);
        EXPECT_EQ(WalkFailures(), Lines(each.count, each.failure));
        const mapi_provider::SMapiAccounting accounting = Accounting();
        EXPECT_TRUE(accounting.Balanced()) << mapi_provider::FormatMapiAccounting(accounting);
    }
}

TEST_F(ProviderSwitchesTest, AFailingCallSkipsOnlyWhatDependsOnIt)
{
    Switch({"fail OpenEntry 0B02"});
    EXPECT_FALSE(Walked("item 12 00BB Gus Grey;Gus;Grey;-;5550013;-;-;-"));
    EXPECT_TRUE(Walked("item 02 00AA Eve East;Eve;East;5550002;-;-;-;-"));
    Switch({"busy contents 0B02=always"});
    EXPECT_FALSE(Walked("item 12 00BB Gus Grey;Gus;Grey;-;5550013;-;-;-"));
    EXPECT_TRUE(Walked("folder 0B03 Mail/Clients/Old - type=3"));
}

TEST_F(ProviderSwitchesTest, ABusyTableAnswersBusyThreeTimesThenWaitsThenGivesItsRows)
{
    Switch({"busy=3", "record calls"});
    CProviderLibrary &library = Library();
    ASSERT_EQ(library.Initialize(nullptr), S_OK);
    CComPtr<IProfAdmin> admin;
    ASSERT_EQ(library.AdminProfiles(0, &admin), S_OK);
    CComPtr<IMAPITable> table;
    ASSERT_EQ(admin->GetProfileTable(0, &table), S_OK);
    CMapiRowSet rows(library.FreeBuffer);
    for (int busy = 0; busy < 3; ++busy) {
        EXPECT_EQ(table->QueryRows(0x0FFFFFFF, TBL_NOADVANCE, &rows), MAPI_E_BUSY);
        EXPECT_EQ(rows.get(), nullptr);
        ULONG status = 1;
        EXPECT_EQ(table->WaitForCompletion(0, 100, &status), S_OK);
        EXPECT_EQ(status, 0u);
    }
    ASSERT_EQ(table->QueryRows(0x0FFFFFFF, TBL_NOADVANCE, &rows), S_OK);
    EXPECT_EQ(rows.size(), 2u);
    rows.Reset();
    table.Release();
    admin.Release();
    library.Uninitialize();

    const mapi_provider::SMapiAccounting accounting = Accounting();
    EXPECT_EQ(accounting.calls,
              (Lines{"MAPIInitialize", "MAPIAdminProfiles", "GetProfileTable", "QueryRows profiles",
                     "WaitForCompletion profiles", "QueryRows profiles", "WaitForCompletion profiles",
                     "QueryRows profiles", "WaitForCompletion profiles", "QueryRows profiles", "MAPIFreeBuffer",
                     "MAPIFreeBuffer", "MAPIFreeBuffer", "MAPIUninitialize"}));
    EXPECT_EQ(Records().back(), mapi_provider::FormatMapiAccounting(accounting));
}

TEST_F(ProviderSwitchesTest, SwitchesAreReadAtEachMAPIInitialize)
{
    CProviderLibrary &library = Library();
    ASSERT_EQ(library.Initialize(nullptr), S_OK);
    Switch({"fail MAPIAdminProfiles"});
    CComPtr<IProfAdmin> admin;
    EXPECT_EQ(library.AdminProfiles(0, &admin), S_OK); // read before the switch was set
    admin.Release();
    library.Uninitialize();
    EXPECT_EQ(library.Initialize(nullptr), S_OK);
    EXPECT_EQ(library.AdminProfiles(0, &admin), MAPI_E_CALL_FAILED);
    library.Uninitialize();
    EXPECT_TRUE(Accounting().calls.empty()); // none are listed without "record calls"
}

} // namespace
} // namespace mapi_provider_tests
