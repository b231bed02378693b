#pragma once
// The MAPI contact loader (class QXMapiContactLoader). LoadContacts runs the contact scan on the
// calling thread, which fires one OnOutlookContact per contact at the advised sinks, and returns
// when the scan is over and every event fired has been handled: S_OK when the scan ran, or was
// cancelled, and the failure the scan reported when it could not read the contacts (no mail
// client's library could be used, or an exception such as running out of memory ended it), so
// that a caller tells a failed scan from a user without contacts. CancelScan makes a running scan
// stop at its next cancellation check; in the loader program it is served at each event the scan
// fires, which does not wait for the sink.
//
// The scan event is the loader's own (manual reset): signalled means stop, or no scan running.
// LoadContacts resets it, and CancelScan or the end of the scan signals it. It is the only state a
// CancelScan shares with the scan, and no other loader sees it: a cancel stops this loader's scan
// alone, and no finished scan can stop a later one.

#include "mapi_loader/ContactScan.h"
#include "mapi_loader/Proxy_IQXMapiContactLoaderEvents.h"

#include "directories/mapi_loader/IQXMapiContactLoader.h"

#include "platform/com/ConnectionPoint.h"
#include "platform/sync/Waitable.h"

#include <memory>
#include <string>
#include <vector>

class CQXMapiContactLoader final
    : public CComObjectRoot<IDispatchImpl<IQXMapiContactLoader>, CConnectionPointContainerImpl> {
public:
    // Thrown inside the scan by a cancellation check that finds the scan event signalled.
    class CCancelScan {};

    enum EScanMode : LONG {
        keScanModeNone = 0,       // no LoadContacts yet
        keScanAllFolders = 1,     // every contact folder of every store
        keScanDefaultFolders = 2, // the default contact folder of every store
    };

    // With the scan that MakeContactScan gives (ContactScan.h).
    CQXMapiContactLoader();
    explicit CQXMapiContactLoader(std::unique_ptr<IContactScan> scan);
    ~CQXMapiContactLoader() override;

    // Scan mode 2 for any non-zero argument, else 1.
    HRESULT LoadContacts(VARIANT_BOOL defaultFolder) override;
    HRESULT CancelScan() override;

    // What the scan uses of its loader, on the loader's thread.
    EScanMode ScanMode() const { return m_scanMode; }
    // True when the scan event is signalled.
    bool IsScanCancelled() const;
    // The cancellation check: throws CCancelScan when the scan event is signalled.
    void CheckCancelScan() const;
    // The entry-id texts of the message stores this LoadContacts has scanned.
    bool IsStoreVisited(const std::string &storeEntryId) const;
    void AddVisitedStore(std::string storeEntryId);
    HRESULT Fire_OnOutlookContact(IDispatch *contact) { return m_events.Fire_OnOutlookContact(contact); }
    // The scan could not read the contacts: LoadContacts returns the first failure reported.
    void ReportScanFailure(HRESULT failure);
    // Writes "CQXMapiContactLoader - <step>\n" to the debug output, the loader's only diagnostics.
    static void WriteStep(const char *step);

private:
    // Runs this loader's scan, when it has one.
    void ScanContacts();

    CProxy_IQXMapiContactLoaderEvents m_events;
    const std::unique_ptr<IContactScan> m_scan;
    EScanMode m_scanMode = keScanModeNone;
    HRESULT m_scanResult = S_OK; // of the running or last LoadContacts
    const HANDLE m_scanEvent;
    std::vector<std::string> m_visitedStores;
};
