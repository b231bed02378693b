#include "mapi_loader/QXMapiContactLoader.h"

#include "platform/sync/Waitable.h"
#include "platform/win/DebugOutput.h"

#include <algorithm>
#include <new>
#include <string>

CQXMapiContactLoader::CQXMapiContactLoader() : CQXMapiContactLoader(MakeContactScan()) {}

CQXMapiContactLoader::CQXMapiContactLoader(std::unique_ptr<IContactScan> scan)
    : m_events(AddConnectionPoint(DIID__IQXMapiContactLoaderEvents)), m_scan(std::move(scan)),
      // Signalled: no scan runs, so a CancelScan before the first LoadContacts changes nothing.
      m_scanEvent(CreateEvent(nullptr, TRUE, TRUE, nullptr))
{
}

CQXMapiContactLoader::~CQXMapiContactLoader() { CloseHandle(m_scanEvent); }

HRESULT CQXMapiContactLoader::LoadContacts(VARIANT_BOOL defaultFolder)
{
    WriteStep("1");
    if (m_scanMode != keScanModeNone)
        WriteStep("2"); // the earlier scan's event serves this one, reset
    WriteStep("3");
    ResetEvent(m_scanEvent);
    WriteStep("4");
    m_scanMode = defaultFolder != 0 ? keScanDefaultFolders : keScanAllFolders;
    m_scanResult = S_OK;
    try {
        WriteStep("5");
        m_visitedStores.clear();
        WriteStep("6");
        ScanContacts();
        WriteStep("6.1");
        SetEvent(m_scanEvent);
        WriteStep("6.2");
    } catch (...) {
        // A cancelled scan ends here too, and keeps what it delivered; any other exception left the
        // contacts unread.
        try {
            throw;
        } catch (const CCancelScan &) {
        } catch (const std::bad_alloc &) {
            ReportScanFailure(E_OUTOFMEMORY);
        } catch (...) {
            ReportScanFailure(E_FAIL);
        }
        WriteStep("6.3");
        SetEvent(m_scanEvent);
    }
    return m_scanResult;
}

void CQXMapiContactLoader::ReportScanFailure(HRESULT failure)
{
    if (SUCCEEDED(m_scanResult))
        m_scanResult = failure;
}

HRESULT CQXMapiContactLoader::CancelScan()
{
    if (!IsScanCancelled())
        SetEvent(m_scanEvent);
    return S_OK;
}

bool CQXMapiContactLoader::IsScanCancelled() const { return WaitForSingleObject(m_scanEvent, 0) == WAIT_OBJECT_0; }

void CQXMapiContactLoader::CheckCancelScan() const
{
    if (IsScanCancelled())
        throw CCancelScan();
}

bool CQXMapiContactLoader::IsStoreVisited(const std::string &storeEntryId) const
{
    return std::find(m_visitedStores.begin(), m_visitedStores.end(), storeEntryId) != m_visitedStores.end();
}

void CQXMapiContactLoader::AddVisitedStore(std::string storeEntryId)
{
    m_visitedStores.push_back(std::move(storeEntryId));
}

void CQXMapiContactLoader::WriteStep(const char *step)
{
    // A step is written several times for each contact: the line is made in the thread's own room.
    thread_local std::string line;
    line.assign("CQXMapiContactLoader - ").append(step).append("\n");
    OutputDebugStringA(line.c_str());
}

void CQXMapiContactLoader::ScanContacts()
{
    // However the scan ends, the events it fired are handled before LoadContacts returns: the
    // caller takes the contacts when it returns.
    struct SDelivered {
        CProxy_IQXMapiContactLoaderEvents &events;
        ~SDelivered() { events.WaitForFired(); }
    } delivered{m_events};
    if (m_scan)
        m_scan->ScanContacts(*this);
}
