// What a caller of the stand-in MAPI library relies on, call by call: property arrays with error
// values, the objects OpenEntry gives and the interfaces they answer, rows and row sets as blocks,
// the table's position, frees that are no frees, log-on and sessions.

#include "tests/hosts/mapi_provider/ProviderFixture.h"

#include <algorithm>

namespace mapi_provider_tests {
namespace {

// Two digits make a byte, so "0B0301" becomes 0B 03 01. An empty text gives no bytes, and a single
// digit left at the end is dropped. The tests write entry ids this way to keep them readable.
std::vector<BYTE> Bytes(const std::string &hex)
{
    std::vector<BYTE> bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes.push_back(static_cast<BYTE>(std::stoi(hex.substr(at, 2), nullptr, 16)));
    return bytes;
}

// N comes from the braced list at the call. Keep the result in a variable while its Tags() pointer
// is in use, as the callers do.
template <ULONG N> SSizedPropTagArray<N> Tags(const ULONG (&tags)[N])
{
    SSizedPropTagArray<N> array;
    std::copy(tags, tags + N, array.aulPropTag);
    return array;
}

// The library initialised over the two profiles' layout; everything a test opens is given back
// and the library uninitialised before the test ends.
class ProviderCallsTest : public ProviderTest {
protected:
    void SetUp() override
    {
        WriteTwoProfiles();
        ASSERT_EQ(Library().Initialize(nullptr), S_OK);
    }
    void TearDown() override
    {
        // The order matters: the stores, folders and tables go before the session they came from,
        // and the session before the library is uninitialised. Only then can the accounting
        // balance, so a test that keeps a block or an object fails here even if its own checks
        // passed.
        m_objects.clear();
        // A test that never called Session() has none to log off.
        if (m_session)
            m_session->Logoff(0, 0, 0);
        m_session.Release();
        Library().Uninitialize();
        EXPECT_TRUE(Accounting().Balanced()) << mapi_provider::FormatMapiAccounting(Accounting());
        ProviderTest::TearDown();
    }

    IMAPISession &Session()
    {
        // The first call logs on and later ones share that session. The name is a std::string
        // because LogonEx takes a pointer to characters that are not const.
        if (!m_session) {
            std::string profile = "Outlook";
            EXPECT_EQ(Library().LogonEx(0, profile.data(), nullptr, MAPI_NO_MAIL | MAPI_EXTENDED | MAPI_NEW_SESSION,
                                        &m_session),
                      S_OK);
        }
        return *m_session;
    }
    IMsgStore &Store(const std::string &entryId)
    {
        CComPtr<IMsgStore> store;
        std::vector<BYTE> id = Bytes(entryId);
        EXPECT_EQ(Session().OpenMsgStore(0, static_cast<ULONG>(id.size()), id.data(), nullptr,
                                         MDB_NO_MAIL | MDB_NO_DIALOG, &store),
                  S_OK);
        // The local pointer gives up its reference on return; the one kept by Held is what makes
        // the returned reference usable until TearDown.
        return Held(store);
    }
    // OpenEntry of the folder through its store, with the object type it reports.
    HRESULT OpenEntry(IMsgStore &store, const std::string &entryId, LPCIID iid, ULONG &type, CComPtr<IUnknown> &object)
    {
        std::vector<BYTE> id = Bytes(entryId);
        return store.OpenEntry(static_cast<ULONG>(id.size()), id.data(), iid, 0, &type, &object);
    }
    IMAPIFolder &Folder(const std::string &storeId, const std::string &entryId)
    {
        ULONG type = 0;
        CComPtr<IUnknown> object;
        // Each call opens the store and the folder anew, so two calls with the same ids do not
        // share an opened object.
        EXPECT_EQ(OpenEntry(Store(storeId), entryId, &IID_IMAPIFolder, type, object), S_OK);
        CComPtr<IMAPIFolder> folder;
        EXPECT_EQ(object.QueryInterface(&folder), S_OK);
        return Held(folder);
    }
    IMAPITable &Contents(const std::string &storeId, const std::string &folderId)
    {
        CComPtr<IMAPITable> table;
        EXPECT_EQ(Folder(storeId, folderId).GetContentsTable(0, &table), S_OK);
        return Held(table);
    }
    template <class T> T &Held(const CComPtr<T> &object)
    {
        // Adds a reference of the fixture's own. The vector may grow and move its pointers, but
        // the objects stay where they are, so references handed out earlier remain good.
        m_objects.emplace_back(object.p());
        return *object;
    }
    static std::vector<std::string> Names(const CMapiRowSet &rows)
    {
        std::vector<std::string> names;
        for (ULONG row = 0; row < rows.size(); ++row)
            names.push_back(ValueText(rows[row].lpProps[0]));
        return names;
    }
    void SetNameColumn(IMAPITable &table)
    {
        auto columns = Tags({PR_DISPLAY_NAME_A});
        ASSERT_EQ(table.SetColumns(columns.Tags(), 0), S_OK);
    }

    CComPtr<IMAPISession> m_session;
    std::vector<CComPtr<IUnknown>> m_objects;
};

TEST_F(ProviderCallsTest, GetPropsAnswersAMissingPropertyAsAnErrorValueOfItsId)
{
    IMAPIFolder &old = Folder("00BB", "0B03"); // a folder without a class
    // The last tag asks for the entry id as Unicode text. The folder has that property, but as
    // binary, so the type in the tag counts as well as the id.
    auto tags = Tags({PR_ENTRYID, PR_CONTAINER_CLASS_W, PR_DISPLAY_NAME_A, PR_IPM_CONTACT_ENTRYID,
                      PROP_TAG(PT_UNICODE, PROP_ID(PR_ENTRYID))});
    ULONG count = 0;
    CMapiBlock<SPropValue> values(Library().FreeBuffer);
    // A warning and not a failure: the array is there with a slot for every tag asked for, in the
    // order of the tags, and has to be freed as after S_OK.
    ASSERT_EQ(old.GetProps(tags.Tags(), 0, &count, &values), MAPI_W_ERRORS_RETURNED);
    ASSERT_EQ(count, 5u);
    EXPECT_EQ(ValueText(values[0]), "0B03");
    // The slot keeps the property's id and changes only its type to PT_ERROR, with the reason in
    // Value.err. A reader must compare the type before using the value.
    EXPECT_EQ(values[1].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_CONTAINER_CLASS_W)));
    EXPECT_EQ(values[1].Value.err, MAPI_E_NOT_FOUND);
    EXPECT_EQ(values[2].ulPropTag, PR_DISPLAY_NAME_A);
    EXPECT_STREQ(values[2].Value.lpszA, "Old");
    EXPECT_EQ(values[3].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_IPM_CONTACT_ENTRYID)));
    EXPECT_EQ(values[4].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_ENTRYID))); // not a text

    CMapiBlock<SPropValue> found(Library().FreeBuffer);
    auto present = Tags({PR_DISPLAY_NAME_W, PR_SUBFOLDERS});
    ASSERT_EQ(old.GetProps(present.Tags(), 0, &count, &found), S_OK);
    EXPECT_EQ(ValueText(found[0]), "Old");
    EXPECT_EQ(ValueText(found[1]), "false");
}

TEST_F(ProviderCallsTest, OpenEntryGivesAFolderOfTheStoreThatAnswersTheFolderInterfaces)
{
    IMsgStore &store = Store("00BB");
    ULONG type = 0;
    CComPtr<IUnknown> object;
    // With no interface asked for, the caller learns from the reported type what was opened.
    ASSERT_EQ(OpenEntry(store, "0B01", nullptr, type, object), S_OK);
    EXPECT_EQ(type, MAPI_FOLDER);
    struct SAnswer {
        IID iid;
        HRESULT answer;
    };
    // A folder answers for itself and its bases, IMAPIContainer, IMAPIProp and IUnknown, and must
    // refuse interfaces of other objects.
    for (const auto &[iid, answer] : {SAnswer{IID_IMAPIFolder, S_OK}, SAnswer{IID_IMAPIContainer, S_OK},
                                      SAnswer{IID_IMAPIProp, S_OK}, SAnswer{IID_IUnknown, S_OK},
                                      SAnswer{IID_IMAPITable, E_NOINTERFACE}, SAnswer{IID_IMsgStore, E_NOINTERFACE}}) {
        CComPtr<IUnknown> asked;
        EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void **>(&asked)), answer) << GuidToString(iid);
    }
    CComPtr<IMAPIFolder> mail;
    ASSERT_EQ(object.QueryInterface(&mail), S_OK);
    CComPtr<IUnknown> hierarchy;
    ASSERT_EQ(mail->OpenProperty(PR_CONTAINER_HIERARCHY, &IID_IMAPITable, 0, 0, &hierarchy), S_OK);
    CComPtr<IUnknown> asked;
    EXPECT_EQ(hierarchy->QueryInterface(IID_IMAPITable, reinterpret_cast<void **>(&asked)), S_OK);
    EXPECT_EQ(hierarchy->QueryInterface(IID_IMAPIFolder, reinterpret_cast<void **>(&asked)), E_NOINTERFACE);

    CComPtr<IUnknown> none;
    // The two refusals differ: a property that cannot be opened as an object is not found, while
    // the hierarchy exists but does not offer the folder interface.
    EXPECT_EQ(mail->OpenProperty(PR_DISPLAY_NAME_W, &IID_IMAPITable, 0, 0, &none), MAPI_E_NOT_FOUND);
    EXPECT_EQ(mail->OpenProperty(PR_CONTAINER_HIERARCHY, &IID_IMAPIFolder, 0, 0, &none),
              MAPI_E_INTERFACE_NOT_SUPPORTED);
    EXPECT_EQ(OpenEntry(store, "0B01", &IID_IMAPITable, type, none), MAPI_E_INTERFACE_NOT_SUPPORTED);
    // 0A03 does exist, in store 00AA, so the lookup has to stay within the store that is asked.
    EXPECT_EQ(OpenEntry(store, "0A03", nullptr, type, none), MAPI_E_NOT_FOUND); // a folder of another store
    // The id of folder 0B03 with one byte more: ids must match over their whole length, not just
    // at the start.
    EXPECT_EQ(OpenEntry(store, "0B0301", nullptr, type, none), MAPI_E_NOT_FOUND);
    // A folder opens the other folders of its store too.
    std::vector<BYTE> clients = Bytes("0B02");
    ASSERT_EQ(mail->OpenEntry(static_cast<ULONG>(clients.size()), clients.data(), nullptr, 0, &type, &none), S_OK);
    EXPECT_EQ(type, MAPI_FOLDER);
}

TEST_F(ProviderCallsTest, EachRowIsABlockOfItsOwnWithItsValuesAndTheSetIsAnother)
{
    IMAPITable &contents = Contents("00BB", "0B02");
    SetNameColumn(contents);
    LPSRowSet set = nullptr;
    // Far more rows than the table has; the answer is simply all of them.
    ASSERT_EQ(contents.QueryRows(0x0FFFFFFF, TBL_NOADVANCE, &set), S_OK);
    ASSERT_EQ(set->cRows, 2u);
    // One block for the set and one for each of its two rows.
    EXPECT_EQ(Accounting().blocks, 3); // the texts go with their row
    // Copied out first, because aRow lies in the set's block and cannot be read once that is
    // freed.
    const LPSPropValue first = set->aRow[0].lpProps, second = set->aRow[1].lpProps;
    EXPECT_STREQ(first[0].Value.lpszA, "Gus Grey");
    EXPECT_EQ(Library().FreeBuffer(set), 0u);
    // Freeing the set leaves both rows alive, so a caller who frees only the set leaks them.
    EXPECT_EQ(Accounting().blocks, 2);
    EXPECT_EQ(Library().FreeBuffer(first), 0u);
    EXPECT_EQ(Library().FreeBuffer(second), 0u);
    EXPECT_EQ(Accounting().blocks, 0);
}

TEST_F(ProviderCallsTest, QueryRowsMovesOnUnlessToldToStayAndAnEndedTableGivesNoRows)
{
    IMAPITable &contents = Contents("00AA", "0A03"); // Ann, Eve
    SetNameColumn(contents);
    CMapiRowSet rows(Library().FreeBuffer);
    // Moves the position from Ann to Eve. The next call reads Eve but stays, so the one after
    // reads her again and then reaches the end. Asking for 5 with one row left gives that row.
    ASSERT_EQ(contents.QueryRows(1, 0, &rows), S_OK);
    EXPECT_EQ(Names(rows), (Lines{"Ann Archer"}));
    ASSERT_EQ(contents.QueryRows(5, TBL_NOADVANCE, &rows), S_OK);
    EXPECT_EQ(Names(rows), (Lines{"Eve East"}));
    ASSERT_EQ(contents.QueryRows(5, 0, &rows), S_OK);
    EXPECT_EQ(Names(rows), (Lines{"Eve East"}));
    // The end of a table is no error: the call succeeds with a set of no rows, which is still a
    // block to free. A loop over the rows must stop on the empty set, not on the result.
    ASSERT_EQ(contents.QueryRows(5, 0, &rows), S_OK);
    ASSERT_NE(rows.get(), nullptr);
    EXPECT_EQ(rows.size(), 0u);
    // Reading backwards is refused.
    EXPECT_EQ(contents.QueryRows(-1, 0, &rows), MAPI_E_INVALID_PARAMETER);
}

TEST_F(ProviderCallsTest, FreeingWhatIsNoLiveBlockIsCountedAndTouchesNothing)
{
    IMAPITable &contents = Contents("00AA", "0A03");
    SetNameColumn(contents);
    LPSRowSet set = nullptr;
    ASSERT_EQ(contents.QueryRows(0x0FFFFFFF, TBL_NOADVANCE, &set), S_OK);
    const LPSPropValue first = set->aRow[0].lpProps, second = set->aRow[1].lpProps;
    // Points into the row's block and not at the start of one, so it cannot be freed by itself.
    char *chained = first[0].Value.lpszA;
    int local = 0;
    // Null is accepted and not counted as an error.
    EXPECT_EQ(Library().FreeBuffer(nullptr), 0u);
    EXPECT_EQ(Library().FreeBuffer(chained), static_cast<ULONG>(MAPI_E_INVALID_PARAMETER)); // not a block
    EXPECT_EQ(Library().FreeBuffer(&local), static_cast<ULONG>(MAPI_E_INVALID_PARAMETER));  // foreign
    EXPECT_EQ(Library().FreeBuffer(first), 0u);
    EXPECT_EQ(Library().FreeBuffer(first), static_cast<ULONG>(MAPI_E_INVALID_PARAMETER)); // twice
    EXPECT_EQ(Library().FreeBuffer(second), 0u);
    // The set can go last as well: freeing it does not free the rows again, which would raise the
    // error count.
    EXPECT_EQ(Library().FreeBuffer(set), 0u);
    // The text inside the row, the local variable and the second free of the first row.
    EXPECT_EQ(Accounting().freeErrors, 3);
    EXPECT_EQ(Accounting().blocks, 0);
}

TEST_F(ProviderCallsTest, TheReceiveFolderIdAndTheClassThatMatchedAreBlocksAndAStoreWithoutInboxHasNone)
{
    ULONG size = 0;
    CMapiBlock<ENTRYID> entryId(Library().FreeBuffer);
    CMapiBlock<char> matched(Library().FreeBuffer);
    // No message class is asked for, so the class that matched is the empty one. It still comes
    // back as a block of its own, next to the entry id.
    ASSERT_EQ(Store("00AA").GetReceiveFolder(nullptr, 0, &size, &entryId, &matched), S_OK);
    EXPECT_EQ(std::vector<BYTE>(entryId.get(), entryId.get() + size), Bytes("00AA02"));
    EXPECT_STREQ(matched.get(), "");
    EXPECT_EQ(Accounting().blocks, 2);

    CMapiBlock<ENTRYID> none(Library().FreeBuffer);
    // The class may be left out by passing null. On failure the entry id stays null, with nothing
    // to free.
    EXPECT_EQ(Store("00BB").GetReceiveFolder(nullptr, 0, &size, &none, nullptr), MAPI_E_NOT_FOUND);
    EXPECT_EQ(none.get(), nullptr);
}

TEST_F(ProviderCallsTest, LogOnNeedsAProfileThisLibraryShowsAndASessionIsOpenUntilLogoff)
{
    CComPtr<IMAPISession> session;
    std::string unknown = "Nobody";
    EXPECT_EQ(Library().LogonEx(0, unknown.data(), nullptr, 0, &session), MAPI_E_LOGON_FAILED);
    // Without a name there is no fall back to a default profile.
    EXPECT_EQ(Library().LogonEx(0, nullptr, nullptr, 0, &session), MAPI_E_LOGON_FAILED);
    EXPECT_EQ(session.p(), nullptr);

    std::string travel = "Travel";
    ASSERT_EQ(Library().LogonEx(0, travel.data(), nullptr, 0, &session), S_OK);
    EXPECT_EQ(Accounting().sessions, 1);
    EXPECT_EQ(Accounting().objects, 1);
    session->Logoff(0, 0, 0);
    // A second Logoff is harmless: the count of sessions stays at 0 and does not go below.
    session->Logoff(0, 0, 0);
    EXPECT_EQ(Accounting().sessions, 0);
    // Logging off ends the session but not its object, which lives until the last reference is
    // released.
    EXPECT_EQ(Accounting().objects, 1);
    session.Release();
    EXPECT_EQ(Accounting().objects, 0);
    // The two refused attempts are not counted.
    EXPECT_EQ(Accounting().logons, 1);
}

using ProviderUseTest = ProviderTest;

TEST_F(ProviderUseTest, NothingIsServedBeforeMAPIInitializeOrAfterTheLastMAPIUninitialize)
{
    WriteContacts({Contact("Ann Archer", "01")});
    CProviderLibrary &library = Library();
    CComPtr<IProfAdmin> admin;
    CComPtr<IMAPISession> session;
    std::string profile = "Outlook";
    EXPECT_EQ(library.AdminProfiles(0, &admin), MAPI_E_NOT_INITIALIZED);
    ASSERT_EQ(library.Initialize(nullptr), S_OK);
    // Initialisations are counted: two calls make 2, the first Uninitialize leaves 1 and the
    // library still serves, and the second ends it.
    ASSERT_EQ(library.Initialize(nullptr), S_OK);
    library.Uninitialize();
    EXPECT_EQ(library.AdminProfiles(0, &admin), S_OK); // still initialised once
    // Given back before the last Uninitialize, as the balance below requires.
    admin.Release();
    library.Uninitialize();
    EXPECT_EQ(library.LogonEx(0, profile.data(), nullptr, 0, &session), MAPI_E_NOT_INITIALIZED);
    EXPECT_TRUE(Accounting().Balanced());
    EXPECT_EQ(Records().size(), 2u); // a line for each MAPIUninitialize
}

TEST_F(ProviderUseTest, AnItemWithoutAnEntryIdHasNoneAndIsReadAllTheSame)
{
    WriteContacts({Contact("Ann Archer", ""), Contact("Bob Baker", "02")});
    const Lines walk = Walk();
    // A dash stands where the id would be, as it does for the five empty fields at the end. Bob's
    // line shows that the walk goes on past an item without an id.
    EXPECT_NE(std::find(walk.begin(), walk.end(), "item - 00AA Ann Archer;Ann;Archer;-;-;-;-;-"), walk.end());
    EXPECT_NE(std::find(walk.begin(), walk.end(), "item 02 00AA Bob Baker;Bob;Baker;-;-;-;-;-"), walk.end());
}

} // namespace
} // namespace mapi_provider_tests
