/*
 * Walks from the registered mail clients down to single contact items, one method per level:
 * ScanContacts finds the libraries, ScanMapiStores opens profiles and stores, ScanStore picks the
 * folder route, and ScanContents passes rows to ReadContact, which fires them through the loader.
 * The levels share m_loader, which must be set before a step runs; it gives the scan mode, the
 * visited stores and the cancellation check. That check throws, so a level leaves the return of
 * what it holds to destructors. Failures down to the log-on travel up as HRESULTs, while a failed
 * MAPI call below it ends just its own branch.
 */
#include "mapi_loader/MapiContactScan.h"

#include "mapi_loader/MapiLibrary.h"
#include "mapi_loader/MapiRegistry.h"
#include "mapi_loader/MapiScanTexts.h"
#include "mapi_loader/QXMapiContactLoader.h"

#include "directories/mapi_loader/QXMapiControllerLib.h"
#include "platform/com/CoApi.h"
#include "platform/com/ComBSTR.h"

#include <algorithm>
#include <new>

namespace {

constexpr const char *kMailClients = "SOFTWARE\\Clients\\Mail\\";
// Without dialogs a store that wants input fails to open instead of holding the scan; MDB_NO_MAIL
// tells MAPI the store is not opened to send or receive.
constexpr ULONG kOpenStoreFlags = MDB_NO_MAIL | MDB_NO_DIALOG;

void WriteStep(const char *step) { CQXMapiContactLoader::WriteStep(step); }

bool IsBinary(const SPropValue &value) { return PROP_TYPE(value.ulPropTag) == PT_BINARY; }

// The first value of a row when it carries `tag` (not the error value MAPI gives in its place).
const SPropValue *FirstValue(const SRow &row, ULONG tag)
{
    // Columns come back in the order asked for, so a caller lists the one it needs first. A
    // missing value keeps its property id but has type PT_ERROR, so the tag comparison fails.
    return row.cValues > 0 && row.lpProps && row.lpProps[0].ulPropTag == tag ? &row.lpProps[0] : nullptr;
}

// One property of an object, as a block of the library; null when the call failed.
CMapiBlock<SPropValue> &GetProperty(IMAPIProp &object, ULONG tag, CMapiBlock<SPropValue> &value, HRESULT &hr)
{
    SSizedPropTagArray<1> tags;
    tags.aulPropTag[0] = tag;
    ULONG count = 0;
    hr = object.GetProps(tags.Tags(), 0, &count, &value);
    // MAPI_W_ERRORS_RETURNED is a success code and passes this test: the block then holds a value
    // of type PT_ERROR. Callers must check the tag or type before they read the union.
    if (FAILED(hr) || count < 1)
        value.Reset();
    return value;
}

// The folder of an entry id, opened through `container` as `iid` (null: its default interface);
// null when the open fails or the entry is no folder.
template <class Container>
CComPtr<IMAPIFolder> OpenFolder(Container &container, const SBinary &entryId, LPCIID iid)
{
    ULONG type = 0;
    CComPtr<IUnknown> opened;
    // Without an iid the object may be of another kind, so the reported type decides; with one,
    // the request itself demands the folder interface and the type is not looked at.
    if (FAILED(container.OpenEntry(entryId.cb, reinterpret_cast<LPENTRYID>(entryId.lpb), iid, 0, &type, &opened)) ||
        !opened || (!iid && type != MAPI_FOLDER))
        return nullptr;
    CComPtr<IMAPIFolder> folder;
    opened.QueryInterface(&folder);
    return folder;
}

void Put(IQXOutlookContact &contact, HRESULT (IQXOutlookContact::*put)(BSTR), const CComBSTR &text)
{
    (contact.*put)(text.m_str);
}

// The same with a text made for it; no text made means memory ran out, which ends the scan.
void PutMade(IQXOutlookContact &contact, HRESULT (IQXOutlookContact::*put)(BSTR), BSTR made)
{
    CComBSTR text;
    text.Attach(made);
    if (!text)
        throw std::bad_alloc();
    Put(contact, put, text);
}

// Whether the value would make a text longer than the loader keeps; a text is measured no further.
bool IsOverlong(const SPropValue &value)
{
    constexpr std::size_t kMax = CMapiContactScan::kMaxTextLength;
    switch (PROP_TYPE(value.ulPropTag)) {
    case PT_BINARY:
        // An entry id becomes two hex characters per byte, so the limit is halved: 16384 bytes
        // give 32768 characters and pass, 16385 bytes do not.
        return value.Value.bin.cb > kMax / 2;
    case PT_UNICODE: {
        const WCHAR *text = value.Value.lpszW;
        std::size_t length = 0;
        // Stops at 32769 units at the latest, enough to prove the excess. A null text counts as
        // length 0.
        while (text && length <= kMax && text[length])
            ++length;
        return length > kMax;
    }
    default:
        return false;
    }
}

} // namespace

void CMapiContactScan::ScanContacts(CQXMapiContactLoader &loader)
{
    // Comes before the first step, since the levels below reach the loader through this member
    // alone.
    m_loader = &loader;
    WriteStep("7");
    CRegistryKey clients;
    const LSTATUS opened = clients.OpenMachineKey(kMailClients);
    WriteStep("8");
    // No key of mail clients means there is nothing to scan, which is an empty result and not a
    // reported failure.
    if (opened != ERROR_SUCCESS) {
        WriteStep("9");
        return;
    }
    WriteStep("10");
    // The names are copied out so that the key can be closed before the long walk starts.
    const std::vector<std::string> names = EnumRegistrySubkeys(clients.get());
    clients.Close();
    bool read = false;       // a library was read
    HRESULT failure = S_OK;  // the first library's that could not be
    // Cancellation has its own handler ahead of the catch-all; without it a cancelled scan would
    // be reported as E_FAIL.
    try {
        for (const std::string &name : names) {
            WriteStep("11");
            CRegistryKey client;
            if (client.OpenMachineKey(kMailClients + name) != ERROR_SUCCESS)
                continue;
            // DLLPathEx names the Extended MAPI library, the kind whose functions are needed here;
            // DLLPath is tried when that value yields nothing.
            std::string path = ReadRegistryStringExpanded(client.get(), "DLLPathEx");
            if (path.empty())
                path = ReadRegistryStringExpanded(client.get(), "DLLPath");
            client.Close();
            if (loader.IsScanCancelled())
                return;
            if (!path.empty()) {
                WriteStep("12");
                const HRESULT hr = ScanMapiStores(path);
                read = read || SUCCEEDED(hr);
                if (FAILED(hr) && SUCCEEDED(failure))
                    failure = hr;
            }
        }
        // One library read is enough to keep silent: a first result of ERROR_MOD_NOT_FOUND
        // followed by S_OK reports nothing. If both fail, the first failure is reported. Clients
        // that name no library leave failure at S_OK, so they alone report nothing either.
        if (!read && FAILED(failure))
            loader.ReportScanFailure(failure);
    } catch (const CQXMapiContactLoader::CCancelScan &) {
        // Each level gave back what it held on its way out; what was delivered stays.
    } catch (const std::bad_alloc &) {
        loader.ReportScanFailure(E_OUTOFMEMORY); // the whole scan ends, as for any other exception
    } catch (...) {
        loader.ReportScanFailure(E_FAIL);
    }
    WriteStep("13");
}

HRESULT CMapiContactScan::ScanMapiStores(const std::string &libraryPath)
{
    WriteStep("14");
    // Declared before the interfaces, rows and sessions so that it is destroyed after them: they
    // must be released while MAPI is still initialised and the module loaded, also when a
    // cancellation throws.
    CMapiLibrary library;
    if (!library.Load(libraryPath))
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    const bool usable = library.TakeFunctions();
    WriteStep("15");
    if (!usable) {
        WriteStep("16");
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    }
    if (const HRESULT hr = library.Initialize(); FAILED(hr))
        return hr;
    WriteStep("17");
    CComPtr<IProfAdmin> profAdmin;
    CComPtr<IMAPITable> profileTable;
    // Success without an object becomes MAPI_E_CALL_FAILED, or the caller would count the library
    // as read.
    if (const HRESULT hr = library.AdminProfiles(0, &profAdmin); FAILED(hr) || !profAdmin)
        return FAILED(hr) ? hr : MAPI_E_CALL_FAILED;
    if (const HRESULT hr = profAdmin->GetProfileTable(0, &profileTable); FAILED(hr) || !profileTable)
        return FAILED(hr) ? hr : MAPI_E_CALL_FAILED;

    // Copies of the names, so the rows can be freed and the table released before the first
    // log-on.
    std::vector<std::string> profiles;
    {
        CMapiRowSet rows(library.FreeBuffer);
        if (const HRESULT hr = ReadAllRows(*profileTable, {PR_DISPLAY_NAME_A, PR_DEFAULT_PROFILE}, rows); FAILED(hr))
            return hr;
        for (ULONG row = 0; row < rows.size(); ++row)
            if (const SPropValue *name = FirstValue(rows[row], PR_DISPLAY_NAME_A);
                name && name->Value.lpszA && *name->Value.lpszA)
                profiles.emplace_back(name->Value.lpszA);
    }
    profileTable.Release();
    WriteStep("18");

    HRESULT logon = S_OK; // a library whose every profile refuses the log-on was not read
    // A library that lists no profiles counts as read. With two profiles, one refusal and one
    // log-on give S_OK; two refusals give the HRESULT of the last.
    bool loggedOn = profiles.empty();
    for (const std::string &profile : profiles) {
        // One session per profile, logged off at the end of each pass. The table, rows and store
        // declared after it are released first, as they depend on the session.
        CMapiLogon session;
        if (const HRESULT hr = session.Logon(library, profile); FAILED(hr)) {
            logon = hr;
            continue;
        }
        loggedOn = true;
        CComPtr<IMAPITable> storeTable;
        if (FAILED(session->GetMsgStoresTable(0, &storeTable)) || !storeTable)
            continue;
        CMapiRowSet rows(library.FreeBuffer);
        // The result can be ignored, because a failed read leaves no rows and the loop does not
        // run.
        ReadAllRows(*storeTable, {PR_ENTRYID, PR_DISPLAY_NAME_A, PR_DEFAULT_STORE}, rows);
        for (ULONG row = 0; row < rows.size(); ++row) {
            const SPropValue *entryId = FirstValue(rows[row], PR_ENTRYID);
            // The copy is shallow: its pointer leads into the row's memory and is good only while
            // rows lives.
            const SBinary id = entryId ? entryId->Value.bin : SBinary{0, nullptr};
            CComPtr<IMsgStore> store;
            if (FAILED(session->OpenMsgStore(0, id.cb, reinterpret_cast<LPENTRYID>(id.lpb), nullptr, kOpenStoreFlags,
                                             &store)))
                store.Detach(); // nothing was handed out
            m_loader->CheckCancelScan();
            ScanStore(store, library.FreeBuffer);
        }
    }
    // Released by hand because its destructor would run only after the Uninitialize below, too
    // late for a MAPI object.
    profAdmin.Release();
    library.Uninitialize();
    WriteStep("19");
    return loggedOn ? S_OK : logon;
}

void CMapiContactScan::ScanStore(IMsgStore *store, LPMAPIFREEBUFFER freeBuffer)
{
    WriteStep("20");
    if (!store || m_loader->ScanMode() == CQXMapiContactLoader::keScanModeNone)
        return;
    HRESULT hr = S_OK;
    {
        CMapiBlock<SPropValue> entryId(freeBuffer);
        if (!GetProperty(*store, PR_ENTRYID, entryId, hr).get())
            return;
        if (IsBinary(*entryId.get())) {
            std::string text = EntryIdToHex(entryId.get()->Value.bin);
            if (m_loader->IsStoreVisited(text))
                return; // scanned through an earlier profile or library
            // Recorded before the folders are read, so a store whose scan stops halfway is not
            // tried again through another profile. A store whose id is not binary is scanned
            // without being recorded.
            m_loader->AddVisitedStore(std::move(text));
        }
    }
    if (m_loader->ScanMode() == CQXMapiContactLoader::keScanDefaultFolders) {
        WriteStep("21");
        ScanFolder(store, freeBuffer);
        return;
    }
    // The IPM subtree is the part of a store that holds the user's own folders; starting there
    // leaves the store's internal folders out.
    CComPtr<IMAPIFolder> subtree;
    {
        CMapiBlock<SPropValue> subtreeId(freeBuffer);
        if (!GetProperty(*store, PR_IPM_SUBTREE_ENTRYID, subtreeId, hr).get() || hr == MAPI_W_ERRORS_RETURNED ||
            !IsBinary(*subtreeId.get()))
            return;
        subtree = OpenFolder(*store, subtreeId.get()->Value.bin, nullptr);
    }
    if (subtree)
        ScanFolderTree(subtree, freeBuffer);
}

// The default contact folder is found by way of the Inbox, which carries its entry id as a
// property: receive folder, then PR_IPM_CONTACT_ENTRYID, then the folder itself.
void CMapiContactScan::ScanFolder(IMsgStore *store, LPMAPIFREEBUFFER freeBuffer)
{
    WriteStep("22");
    CComPtr<IMAPIFolder> inbox;
    {
        ULONG size = 0;
        CMapiBlock<ENTRYID> inboxId(freeBuffer);
        // A null message class asks for the default receive folder.
        if (FAILED(store->GetReceiveFolder(nullptr, 0, &size, &inboxId, nullptr)) || !inboxId.get())
            return;
        inbox = OpenFolder(*store, SBinary{size, inboxId.get()}, &IID_IMAPIFolder);
    }
    if (!inbox)
        return;
    CComPtr<IMAPIFolder> contacts;
    {
        HRESULT hr = S_OK;
        CMapiBlock<SPropValue> contactsId(freeBuffer);
        if (!GetProperty(*inbox, PR_IPM_CONTACT_ENTRYID, contactsId, hr).get() || !IsBinary(*contactsId.get()))
            return;
        contacts = OpenFolder(*store, contactsId.get()->Value.bin, &IID_IMAPIFolder);
    }
    if (contacts)
        ScanContents(contacts, freeBuffer);
}

void CMapiContactScan::ScanFolderTree(IMAPIFolder *folder, LPMAPIFREEBUFFER freeBuffer)
{
    WriteStep("23");
    if (!folder)
        return;
    m_loader->CheckCancelScan();
    bool contactFolder = false;
    {
        HRESULT hr = S_OK;
        CMapiBlock<SPropValue> folderClass(freeBuffer);
        // The tag must match before the string is read, as an error value has none. A folder
        // without a class is not read itself, but the walk still goes on to its subfolders.
        if (GetProperty(*folder, PR_CONTAINER_CLASS_W, folderClass, hr).get() &&
            folderClass.get()->ulPropTag == PR_CONTAINER_CLASS_W)
            contactFolder = IsContactFolderClass(NarrowText(folderClass.get()->Value.lpszW));
    }
    if (contactFolder)
        ScanContents(folder, freeBuffer);

    CComPtr<IMAPITable> hierarchy;
    if (FAILED(folder->OpenProperty(PR_CONTAINER_HIERARCHY, &IID_IMAPITable, 0, 0,
                                    reinterpret_cast<LPUNKNOWN *>(&hierarchy))) ||
        !hierarchy)
        return;
    // The children of this level stay open until the walk below them is done.
    std::vector<CComPtr<IMAPIFolder>> children;
    {
        // The rows are freed at the end of this block, before the descent, so a deep tree does not
        // pile up a row set per level.
        CMapiRowSet rows(freeBuffer);
        ReadAllRows(*hierarchy, {PR_ENTRYID, PR_DISPLAY_NAME_A, PR_SUBFOLDERS}, rows);
        for (ULONG row = 0; row < rows.size(); ++row) {
            CComPtr<IMAPIFolder> child;
            if (const SPropValue *entryId = FirstValue(rows[row], PR_ENTRYID))
                child = OpenFolder(*folder, entryId->Value.bin, nullptr);
            m_loader->CheckCancelScan();
            if (child)
                children.push_back(std::move(child));
        }
    }
    WriteStep("24");
    for (IMAPIFolder *child : children)
        ScanFolderTree(child, freeBuffer);
}

void CMapiContactScan::ScanContents(IMAPIFolder *folder, LPMAPIFREEBUFFER freeBuffer)
{
    if (!folder)
        return;
    m_loader->CheckCancelScan();
    CComPtr<IMAPITable> contents;
    if (FAILED(folder->GetContentsTable(0, &contents)) || !contents)
        return;
    // Must outlive the loop: ReadContact works on pointers into these rows and takes no copy of
    // them.
    CMapiRowSet rows(freeBuffer);
    ReadAllRows(*contents, kContactColumns, rows);
    for (ULONG row = 0; row < rows.size(); ++row)
        ReadContact(rows[row].lpProps, rows[row].cValues);
}

void CMapiContactScan::ReadContact(const SPropValue *properties, ULONG count)
{
    using I = IQXOutlookContact;
    WriteStep("25");
    // Tested before the contact object is made, so one long value drops the whole contact and no
    // partly filled one is fired.
    if (std::any_of(properties, properties + count, IsOverlong)) {
        static const std::string skipped =
            "a text longer than " + std::to_string(kMaxTextLength) + " characters, contact skipped";
        WriteStep(skipped.c_str());
        return;
    }
    CComPtr<IQXOutlookContact> contact;
    if (FAILED(CoCreateInstance(CLSID_QXOutlookContact, nullptr, CLSCTX_ALL, IID_IQXOutlookContact,
                                reinterpret_cast<void **>(&contact))) ||
        !contact)
        return;
    m_loader->CheckCancelScan();
    for (ULONG at = 0; at < count; ++at) {
        const SPropValue &value = properties[at];
        // The full tag is compared, type included. A missing given name arrives as PT_ERROR with
        // the same property id, matches no case and leaves that field unset, so lpszW is read only
        // from string values.
        switch (value.ulPropTag) {
        case PR_STORE_ENTRYID:
            PutMade(*contact, &I::put_StoreEntryId, EntryIdToHexBstr(value.Value.bin));
            break;
        case PR_ENTRYID:
            PutMade(*contact, &I::put_EntryId, EntryIdToHexBstr(value.Value.bin));
            break;
        case PR_DISPLAY_NAME_W:
            Put(*contact, &I::put_DisplayName, value.Value.lpszW);
            break;
        case PR_GIVEN_NAME_W:
            Put(*contact, &I::put_GivenName, value.Value.lpszW);
            break;
        case PR_SURNAME_W:
            Put(*contact, &I::put_LastName, value.Value.lpszW);
            break;
        case PR_HOME_TELEPHONE_NUMBER_W:
            PutMade(*contact, &I::put_HomePhone, ThroughNarrowText(value.Value.lpszW));
            break;
        case PR_BUSINESS_TELEPHONE_NUMBER_W: {
            // The extension is put only when the split found one, the number in either case.
            const SPhoneParts parts = SplitPhoneExtension(NarrowText(value.Value.lpszW));
            if (!parts.extension.empty())
                Put(*contact, &I::put_Extension, parts.extension.c_str());
            Put(*contact, &I::put_BusinessPhone, parts.number.c_str());
            break;
        }
        case PR_PRIMARY_TELEPHONE_NUMBER_W:
            PutMade(*contact, &I::put_PrimaryPhone, ThroughNarrowText(value.Value.lpszW));
            break;
        case PR_MOBILE_TELEPHONE_NUMBER_W:
            PutMade(*contact, &I::put_MobilePhone, ThroughNarrowText(value.Value.lpszW));
            break;
        default:
            break; // an error value, or a column the contact does not show
        }
    }
    WriteStep("26");
    // Fired after the last property is put, so a listener sees the contact complete.
    m_loader->Fire_OnOutlookContact(contact);
    WriteStep("27");
}

HRESULT CMapiContactScan::ReadAllRows(IMAPITable &table, const std::vector<ULONG> &columns, CMapiRowSet &rows)
{
    // A table that stays busy would otherwise hold the scan, and LoadContacts, for ever.
    const HRESULT hr = QueryAllRows(table, columns, rows, kBusyTries, [this] { m_loader->CheckCancelScan(); });
    // The busy result is only traced here and still returned: for the profile table it fails the
    // library, while the store, folder and contents levels go on with no rows.
    if (hr == MAPI_E_BUSY)
        WriteStep("table still busy, skipped");
    return hr;
}

// Fits ContactScanFactory, so it can be handed to SetContactScanFactory. The scan starts without a
// loader and gets it in ScanContacts.
std::unique_ptr<IContactScan> MakeMapiContactScan() { return std::make_unique<CMapiContactScan>(); }
