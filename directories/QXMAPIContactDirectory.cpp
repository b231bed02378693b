#include "directories/QXMAPIContactDirectory.h"

#include "directories/QXOutlookEventSink.h"
#include "directories/mapi_loader/QXMapiControllerLib.h"

#include "core/ApplicationDataModel.h"
#include "core/Logger.h"
#include "core/RegistryUtils.h"
#include "core/ResourceLoader.h"
#include "core/Utils.h"
#include "platform/com/Apartment.h"
#include "platform/com/CoApi.h"
#include "platform/outlook/OutlookObjectModel.h"
#include "platform/ui/MessageBox.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

constexpr const char *kClass = "CQXMAPIContactDirectory";
constexpr const char *kThread = "ContactRetrievalThread";
constexpr int kCaption = 10100;
constexpr int kAddVCardFailedString = 257;
// The contact's numbers tried by the number lookup, in order.
constexpr const char *kNumberAttributes[] = {"HomePhone", "BusinessPhone", "DefaultPhone", "MobilePhone"};

std::string Code(HRESULT hr) { return std::to_string(static_cast<int>(hr)); }

// The bounds of a load: machine settings in milliseconds, with their defaults.
constexpr const char *kLoadTimeoutValue = "outlookLoadTimeout";
constexpr DWORD kDefaultLoadTimeoutMs = 120000;
constexpr const char *kLoadProgressTimeoutValue = "outlookLoadProgressTimeout";
constexpr DWORD kDefaultLoadProgressTimeoutMs = 30000;
// How long a cancelled load may take to end, at most (and never longer than the progress bound).
constexpr DWORD kCancelGraceMs = 5000;

// A positive number of milliseconds of the machine's application settings, else the default.
DWORD ReadBound(HKEY key, const char *name, DWORD fallback)
{
    const int value = key ? CRegistryUtils::ReadInt(key, name, 0) : 0;
    return value > 0 ? static_cast<DWORD>(value) : fallback;
}

// The interface `I` of an object that Outlook handed out as IDispatch.
template <class I> HRESULT As(IDispatch *object, CComPtr<I> &out)
{
    if (!object)
        return E_NOINTERFACE;
    return object->QueryInterface(IidOf<I>(), reinterpret_cast<void **>(&out));
}

CComPtr<_Application> CreateOutlook(HRESULT &hr)
{
    CComPtr<_Application> application;
    hr = CoCreateInstance(CLSID_OutlookApplication, nullptr, CLSCTX_LOCAL_SERVER, _Application::Iid,
                          reinterpret_cast<void **>(&application));
    return application;
}

CComPtr<_NameSpace> MapiNamespace(_Application *application, HRESULT &hr)
{
    BSTR type = Utf8ToBstr("MAPI");
    CComPtr<IDispatch> object;
    hr = application->GetNamespace(type, &object);
    SysFreeString(type);
    CComPtr<_NameSpace> nameSpace;
    if (SUCCEEDED(hr))
        hr = As(object, nameSpace);
    return nameSpace;
}

// Brings up the item's inspector; false when any step fails.
bool Activate(_ContactItem *item)
{
    CComPtr<IDispatch> object;
    CComPtr<_Inspector> inspector;
    return SUCCEEDED(item->get_GetInspector(&object)) && SUCCEEDED(As(object, inspector)) &&
           SUCCEEDED(inspector->Activate());
}

void LogFailure(const char *text, HRESULT hr)
{
    LogEntry(LOG_ERROR, kClass, "AddVCard", text);
    LogEntry(LOG_ERROR, kClass, "AddVCard", "HRESULT " + Code(hr));
}

} // namespace

CQXMAPIContactDirectory::CQXMAPIContactDirectory() : m_searchEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr))
{
    RegisterQXMapiControllerTypes();
    RegisterOutlookTypes();
    LogEntry(LOG_INFO, kClass, "Constructor", "Outlook 64 bit");
}

CQXMAPIContactDirectory::~CQXMAPIContactDirectory()
{
    {
        CSingleLock lock(&m_lock);
        m_closing = true;
    }
    CancelScan();
    HANDLE thread = nullptr;
    {
        CSingleLock lock(&m_lock);
        thread = std::exchange(m_retrievalThread, nullptr);
    }
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    CloseHandle(m_searchEvent);
}

HANDLE CQXMAPIContactDirectory::PerformSearch(const std::u16string &text)
{
    HANDLE finished = nullptr;
    {
        CSingleLock lock(&m_lock);
        m_pendingText = text;
        ResetEvent(m_searchEvent);
        if (m_loading) {
            LogEntry(LOG_DEBUG, kClass, "IsScanInProgress? ", "strText");
            return m_searchEvent;
        }
        if (!text.empty()) {
            LogEntry(LOG_DEBUG, kClass, "CQXMAPIContactDirectory::PerformSearch strText", "");
            Filter(text);
            SetEvent(m_searchEvent);
            LogEntry(LOG_DEBUG, kClass, "m_bLoaded is set to false", "");
            return m_searchEvent;
        }
        // An empty search starts a fresh load and answers at once with what is held so far.
        m_loading = true;
        finished = std::exchange(m_retrievalThread, nullptr);
        const unsigned generation = m_generation;
        m_retrievalThread = StartThread([this, generation] { ContactRetrievalThread(generation); });
        Filter(text);
        SetEvent(m_searchEvent);
        LogEntry(LOG_DEBUG, kClass, "CQXMAPIContactDirectory::PerformSearch done", "");
    }
    if (finished) { // the previous load, which has already reported its end
        WaitForSingleObject(finished, INFINITE);
        CloseHandle(finished);
    }
    return m_searchEvent;
}

std::vector<CQXContact> CQXMAPIContactDirectory::GetResults()
{
    CSingleLock lock(&m_lock);
    return m_results;
}

void CQXMAPIContactDirectory::ClearResults()
{
    CSingleLock lock(&m_lock);
    m_loaded = 0;
}

bool CQXMAPIContactDirectory::IsLoaded()
{
    CSingleLock lock(&m_lock);
    return m_loaded == 1;
}

void CQXMAPIContactDirectory::SetProcessDefaultFolderOnly(bool defaultOnly)
{
    bool cancel = false;
    {
        CSingleLock lock(&m_lock);
        m_defaultOnly = defaultOnly;
        const int scanMode = defaultOnly ? 2 : 1;
        if (scanMode == m_scanMode)
            return;
        cancel = m_loading;
        m_scanMode = scanMode;
        ++m_generation; // what a running load finds belongs to the old setting
        m_contacts.clear();
        m_loaded = 0;
        LogEntry(LOG_DEBUG, "SetProcessDefaultFolderOnly", "", "");
    }
    if (cancel)
        CancelScan();
}

void CQXMAPIContactDirectory::SetNumberMatchLengths(int extensionLength, int matchLength)
{
    CSingleLock lock(&m_lock);
    m_extensionLength = extensionLength;
    m_matchLength = matchLength;
}

std::vector<CQXContact> CQXMAPIContactDirectory::FindContactsByNumber(const std::string &number)
{
    std::vector<CQXContact> contacts;
    unsigned matchLength = 0;
    {
        CSingleLock lock(&m_lock);
        // Internal extensions are not looked up in Outlook.
        if (static_cast<long long>(number.size()) < m_extensionLength)
            return {};
        contacts = m_contacts;
        matchLength = static_cast<unsigned>(std::max(m_matchLength, 0));
    }
    std::vector<CQXContact> found;
    for (const CQXContact &contact : contacts)
        for (const char *attribute : kNumberAttributes)
            if (MatchNumberSuffix(contact.GetAttribute(attribute), number, matchLength)) {
                found.push_back(contact);
                break;
            }
    return found;
}

int CQXMAPIContactDirectory::DisplayContact(const std::u16string &entryId, const std::u16string &storeEntryId)
{
    HRESULT hr = S_OK;
    CComPtr<_Application> application = CreateOutlook(hr);
    if (FAILED(hr))
        return 0;
    CComPtr<_NameSpace> nameSpace = MapiNamespace(application, hr);
    if (FAILED(hr))
        return 0;
    BSTR entry = Utf16ToBstr(entryId);
    VARIANT store;
    store.vt = VT_BSTR;
    store.bstrVal = Utf16ToBstr(storeEntryId);
    CComPtr<IDispatch> item;
    hr = nameSpace->GetItemFromID(entry, store, &item);
    SysFreeString(entry);
    VariantClear(&store);
    CComPtr<_ContactItem> contact;
    if (FAILED(hr) || FAILED(As(item, contact)))
        return 0;
    return Activate(contact) ? 1 : 0;
}

void CQXMAPIContactDirectory::AddVCard(const std::u16string &fullName, const std::string &number)
{
    LogEntry(LOG_ERROR, kClass, "AddVCard", number);
    HRESULT hr = S_OK;
    CComPtr<_Application> application = CreateOutlook(hr);
    if (FAILED(hr))
        return LogFailure("Unable to create spApplication", hr);
    CComPtr<_NameSpace> nameSpace = MapiNamespace(application, hr);
    if (FAILED(hr))
        return LogFailure("Unable to create spNamespace", hr);
    CComPtr<IDispatch> folderObject;
    CComPtr<MAPIFolder> folder;
    hr = nameSpace->GetDefaultFolder(olFolderContacts, &folderObject);
    if (SUCCEEDED(hr))
        hr = As(folderObject, folder);
    if (FAILED(hr))
        return LogFailure("Unable to get default folder", hr);

    CComPtr<IDispatch> itemsObject;
    CComPtr<_Items> items;
    CComPtr<IDispatch> item;
    if (SUCCEEDED(folder->get_Items(&itemsObject)) && SUCCEEDED(As(itemsObject, items))) {
        VARIANT type;
        type.vt = VT_I4;
        type.lVal = olContactItem;
        items->Add(type, &item);
    }
    CComPtr<_ContactItem> contact;
    if (!item || FAILED(As(item, contact))) {
        MessageBox(nullptr, ResourceLoader::GetString(kAddVCardFailedString).c_str(),
                   ResourceLoader::GetString(kCaption).c_str(), MB_SETFOREGROUND | MB_SYSTEMMODAL);
        return;
    }
    // Outlook shows the new contact unsaved: the user completes and saves it.
    BSTR text = Utf8ToBstr(number);
    contact->put_BusinessTelephoneNumber(text);
    SysFreeString(text);
    text = Utf16ToBstr(fullName);
    contact->put_FullName(text);
    SysFreeString(text);
    Activate(contact);
}

void CQXMAPIContactDirectory::CancelScan()
{
    std::shared_ptr<CApartment> apartment;
    {
        CSingleLock lock(&m_lock);
        apartment = m_loadApartment;
    }
    if (!apartment) {
        LogEntry(LOG_ERROR, kClass, "CancelScan", "m_MapiContactLoader==NULL");
        return;
    }
    LogEntry(LOG_INFO, kClass, "CancelScan", "Calling cancel scan on Mapi Contact Loader");
    // The loader belongs to the retrieval thread, which runs the cancel in whatever it waits for
    // (without the lock, which that thread takes). A load that has just ended runs nothing.
    apartment->Run([this] {
        CancelRunningScan();
        return S_OK;
    });
}

void CQXMAPIContactDirectory::CancelRunningScan()
{
    if (!m_loader || m_cancelledAt)
        return;
    m_cancelledAt = Clock::now();
    // A loader takes a cancel between two events; one stuck in its MAPI library is not waited for.
    m_cancelTaken =
        SUCCEEDED(StartCancelScan(m_loader)(*m_cancelledAt + std::chrono::milliseconds(m_bounds.CancelGraceMs())));
}

DWORD CQXMAPIContactDirectory::SLoadBounds::CancelGraceMs() const { return std::min(kCancelGraceMs, progressMs); }

CQXMAPIContactDirectory::Clock::time_point
CQXMAPIContactDirectory::SLoadBounds::LastDeadline(Clock::time_point start) const
{
    return start + std::chrono::milliseconds(totalMs) + std::chrono::milliseconds(CancelGraceMs());
}

CQXMAPIContactDirectory::SLoadBounds CQXMAPIContactDirectory::ReadLoadBounds()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, CApplicationDataModel::kFixedApplicationSettingsKey, 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        key = nullptr;
    const SLoadBounds bounds{ReadBound(key, kLoadTimeoutValue, kDefaultLoadTimeoutMs),
                             ReadBound(key, kLoadProgressTimeoutValue, kDefaultLoadProgressTimeoutMs)};
    if (key)
        RegCloseKey(key);
    return bounds;
}

bool CQXMAPIContactDirectory::PublishLoader(IQXMapiContactLoader *loader)
{
    CSingleLock lock(&m_lock);
    if (m_closing)
        return false;
    m_loader = loader;
    m_loadApartment = CApartment::Current();
    return true;
}

void CQXMAPIContactDirectory::WithdrawLoader()
{
    {
        CSingleLock lock(&m_lock);
        m_loadApartment.reset();
    }
    m_loader = nullptr;
    m_cancelledAt.reset();
    m_cancelTaken = false;
}

HRESULT CQXMAPIContactDirectory::WaitForLoad(const IRpcChannel::CallEnd &load, const CQXOutlookEventSink &sink,
                                            Clock::time_point start, bool &timedOut, bool &abandoned)
{
    using std::chrono::milliseconds;
    const milliseconds total(m_bounds.totalMs), progress(m_bounds.progressMs), grace(m_bounds.CancelGraceMs());
    // A cancel's grace ends at the load's last deadline at the latest, where its call is given up.
    const Clock::time_point last = m_bounds.LastDeadline(start);
    while (true) {
        const Clock::time_point lastProgress = std::max(start, sink.LastEvent());
        const Clock::time_point due = m_cancelledAt ? std::min(*m_cancelledAt + grace, last)
                                                    : std::min(start + total, lastProgress + progress);
        const Clock::time_point now = Clock::now();
        if (now >= due && m_cancelledAt) {
            abandoned = true;
            return RPC_E_TIMEOUT;
        }
        if (now >= due) {
            timedOut = true;
            LogEntry(LOG_ERROR, kClass, kThread,
                     now >= start + total
                         ? "The load took longer than " + std::to_string(m_bounds.totalMs) + " ms: cancelling the scan"
                         : "No contact came for " + std::to_string(m_bounds.progressMs) + " ms: cancelling the scan");
            CancelRunningScan();
            continue;
        }
        // Looked at again within a grace at the latest: a cancel from another thread, run during
        // the wait, shortens it.
        const Clock::time_point until = std::min(due, now + grace);
        const HRESULT hr = load(until);
        if (hr != RPC_E_TIMEOUT)
            return hr; // the loader's own answer
        if (Clock::now() < until)
            return LoadGivenUp(timedOut, abandoned);
    }
}

HRESULT CQXMAPIContactDirectory::LoadGivenUp(bool &timedOut, bool &abandoned)
{
    // The scan may go on without a caller: it is cancelled as at a deadline (unless it was
    // already), and the loader's answer to the cancel, within the grace, is all that tells that
    // it ends.
    timedOut = true;
    LogEntry(LOG_ERROR, kClass, kThread,
             m_cancelledAt ? "LoadContacts was given up before its answer came, after a cancel"
                           : "LoadContacts was given up before its answer came: cancelling the scan");
    CancelRunningScan();
    abandoned = !m_cancelTaken;
    return RPC_E_TIMEOUT;
}

void CQXMAPIContactDirectory::ContactRetrievalThread(unsigned generation)
{
    CoInitialize(nullptr);
    m_bounds = ReadLoadBounds();
    const Clock::time_point start = Clock::now();
    // The loader's process may hold a reference to the sink after the unadvise, and let it go
    // from a bus thread even while this apartment ends: the sink lives until its last one goes.
    CComPtr<CQXOutlookEventSink> sink;
    sink.Attach(new CQXOutlookEventSink);
    LogEntry(LOG_INFO, kClass, kThread, "Creating m_MapiContactLoader");
    CComPtr<IQXMapiContactLoader> loader;
    HRESULT hr = CoCreateInstance(CLSID_QXMapiContactLoader, nullptr, CLSCTX_ALL, IID_IQXMapiContactLoader,
                                  reinterpret_cast<void **>(&loader));
    if (FAILED(hr)) {
        LogEntry(LOG_ERROR, kClass, kThread, "MapiContactLoader creation failed with error code: " + Code(hr));
    } else if (PublishLoader(loader)) {
        LogEntry(LOG_INFO, kClass, kThread, "Calling advise on mapi sink");
        hr = sink->Advise(loader);
        if (FAILED(hr))
            LogEntry(LOG_ERROR, kClass, kThread, "Advise on event sink failed with error code: " + Code(hr));
    }
    if (loader && sink->IsAdvised()) {
        bool defaultOnly = true;
        {
            CSingleLock lock(&m_lock);
            defaultOnly = m_defaultOnly;
        }
        LogEntry(LOG_INFO, kClass, kThread, "Calling load contact");
        LogEntry(LOG_DEBUG, kClass, kThread, defaultOnly ? "pThis->m_bDefaultOnly" : "else");
        bool timedOut = false, abandoned = false;
        // The load's call waits to the load's own deadlines, however low the bound of every call.
        hr = WaitForLoad(
            StartLoadContacts(loader, defaultOnly ? VARIANT_TRUE : VARIANT_FALSE, m_bounds.LastDeadline(start)),
            *sink, start, timedOut, abandoned);
        if (abandoned) // its unadvise would wait for it too
            LogEntry(LOG_ERROR, kClass, kThread,
                     "MapiContactLoader did not end its scan within " + std::to_string(m_bounds.CancelGraceMs()) +
                         " ms of the cancel: left to end on its own");
        else if (FAILED(hr) && !timedOut)
            sink->Unadvise(loader); // a failed load lets its loader and sink go at once
        else {
            LogEntry(LOG_INFO, kClass, kThread, "Calling Event Unadvise");
            sink->Unadvise(loader);
        }
        if (timedOut || FAILED(hr)) {
            LogEntry(LOG_ERROR, kClass, kThread,
                     "LoadContact failed with error code: " + Code(timedOut ? RPC_E_TIMEOUT : hr));
        }
        // A load that ran out of time keeps the contacts that came, if any; one that failed keeps
        // the old ones.
        if (timedOut ? sink->Count() > 0 : SUCCEEDED(hr)) {
            LogEntry(LOG_INFO, kClass, kThread, "Num contacts retrieved: " + std::to_string(sink->Count()) + "\n");
            std::vector<CQXContact> contacts = sink->TakeContacts();
            CSingleLock lock(&m_lock);
            if (generation == m_generation) {
                m_contacts.swap(contacts);
                m_loaded = 1;
            }
            LogEntry(LOG_INFO, kClass, kThread,
                     "Num contacts set on m_setContacts: " + std::to_string(m_contacts.size()) + "\n");
        }
    }
    WithdrawLoader();
    loader.Release();
    {
        CSingleLock lock(&m_lock);
        // A search that arrived during the load gets its results from the new contacts.
        if (!m_pendingText.empty())
            Filter(m_pendingText);
        m_loading = false;
        SetEvent(m_searchEvent);
    }
    sink.Release();
    CoUninitialize();
}
