#pragma once
// The contact scan behind LoadContacts: every mail client registered under HKLM
// "SOFTWARE\Clients\Mail\" that names a MAPI library, each of that library's profiles, each
// profile's message stores (a store reached twice is scanned once), and in them either the
// default contact folder (scan mode 2) or every contact folder of the IPM subtree (mode 1). Each
// contact item becomes a QXOutlookContact fired through the loader.
//
// The scan fails (CQXMapiContactLoader::ReportScanFailure) when no library could be read: each one
// registered could not be loaded, lacked a function, failed to initialise, gave no profile table,
// or refused the log-on to every profile it lists; or when an exception other than a cancellation
// ended it. What fails below a log-on only skips what depends on it.
//
// Whatever a library hands out, the loader keeps no text longer than kMaxTextLength: a contact with
// a longer value is skipped.
//
// The library's functions are taken by name, so no MAPI is linked in. Each step holds what it got
// from the library in an owner (CMapiLibrary, CMapiLogon, CMapiRowSet, CMapiBlock, CComPtr), so a
// cancellation, which throws out of any level, gives everything back on its way. The steps write
// "CQXMapiContactLoader - 7" to "- 27" to the debug output.

#include "mapi_loader/ContactScan.h"
#include "mapi_loader/MapiRowSet.h"

#include "platform/com/Unknown.h"
#include "platform/mapi/MapiInterfaces.h"

#include <memory>
#include <string>
#include <vector>

class CMapiContactScan final : public IContactScan {
public:
    // A busy table is asked this often before the scan gives up on it.
    static constexpr int kBusyTries = 100;
    // The longest text of a contact, in UTF-16 units (an entry id's text has two per byte).
    static constexpr std::size_t kMaxTextLength = 32768;
    // The columns of a contents table that a contact is read from.
    static inline const std::vector<ULONG> kContactColumns = {PR_DISPLAY_NAME_W,
                                                              PR_GIVEN_NAME_W,
                                                              PR_SURNAME_W,
                                                              PR_HOME_TELEPHONE_NUMBER_W,
                                                              PR_BUSINESS_TELEPHONE_NUMBER_W,
                                                              PR_PRIMARY_TELEPHONE_NUMBER_W,
                                                              PR_MOBILE_TELEPHONE_NUMBER_W,
                                                              PR_OTHER_TELEPHONE_NUMBER_W,
                                                              PR_ENTRYID,
                                                              PR_STORE_ENTRYID};

    void ScanContacts(CQXMapiContactLoader &loader) override;

    // The steps, each for the loader of the running scan (tests run them one by one).
    explicit CMapiContactScan(CQXMapiContactLoader *loader = nullptr) : m_loader(loader) {}
    // S_OK when the library was read; the failure of the step that stopped it otherwise.
    HRESULT ScanMapiStores(const std::string &libraryPath);
    void ScanStore(IMsgStore *store, LPMAPIFREEBUFFER freeBuffer);
    void ScanFolder(IMsgStore *store, LPMAPIFREEBUFFER freeBuffer);
    void ScanFolderTree(IMAPIFolder *folder, LPMAPIFREEBUFFER freeBuffer);
    void ScanContents(IMAPIFolder *folder, LPMAPIFREEBUFFER freeBuffer);
    void ReadContact(const SPropValue *properties, ULONG count);
    // Every row of the table with those columns, in one QueryRows; a busy table is waited for, at
    // most kBusyTries times, with a cancellation check before each wait. No rows on failure, whose
    // HRESULT it returns.
    HRESULT ReadAllRows(IMAPITable &table, const std::vector<ULONG> &columns, CMapiRowSet &rows);

private:
    CQXMapiContactLoader *m_loader;
};

// The scans of the loader program.
std::unique_ptr<IContactScan> MakeMapiContactScan();
