/*
 * Finds the add-ins set to load in the registry, creates each through COM and drives it through
 * the _IDTExtensibility2 calls. Connect adds an add-in to m_connected only after OnConnection
 * succeeds, and the later notices go to that list. For shutdown, BeginShutdown has to run before
 * DisconnectAll, which empties the list, releases the objects and then frees their libraries.
 * Results of the add-in calls go into the record.
 */
#include "hosts/outlook/OutlookAddIns.h"

#include "hosts/outlook/OutlookFiles.h"

#include "platform/com/CoApi.h"
#include "platform/registry/Registry.h"
#include "platform/win/TextConversion.h"

#include <algorithm>

namespace outlook_host {

namespace {

constexpr const char *kAddInsKey = "Software\\Microsoft\\Office\\Outlook\\Addins";
constexpr DWORD kLoadAtStartup = 3;

// What Outlook hands an add-in for itself (COMAddIn); the add-ins here only hold it.
class CAddInInstance final : public CComObjectRoot<IDispatchWithoutTypeInfo<>> {
public:
    // Refuses every member, so an add-in can keep the instance but gets nothing from a late-bound
    // call on it.
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
};

// Returns the names only, with the registry keys closed again, so connecting an add-in cannot
// disturb the enumeration. A missing key gives an empty list.
std::vector<std::string> StartupProgIds()
{
    std::vector<std::string> progIds;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kAddInsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return progIds;
    for (DWORD index = 0;; ++index) {
        char name[256];
        // Set again on each turn because RegEnumKeyExA overwrites it with the length of the name
        // it found.
        DWORD size = sizeof name;
        if (RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY addIn = nullptr;
        DWORD behavior = 0;
        DWORD bytes = sizeof behavior;
        DWORD type = 0;
        if (RegOpenKeyEx(key, name, 0, KEY_READ, &addIn) == ERROR_SUCCESS) {
            // The value must be a REG_DWORD of exactly 3; a value of 2, another type or data too
            // long for the DWORD leaves the add-in out.
            if (RegQueryValueEx(addIn, "LoadBehavior", nullptr, &type, reinterpret_cast<BYTE *>(&behavior),
                                &bytes) == ERROR_SUCCESS &&
                type == REG_DWORD && behavior == kLoadAtStartup)
                progIds.emplace_back(name);
            RegCloseKey(addIn);
        }
    }
    RegCloseKey(key);
    return progIds;
}

void Note(const std::string &progId, const std::string &text) { Record("addin " + progId + " " + text); }

} // namespace

void COutlookAddIns::LoadAtStartup(IDispatch *application)
{
    for (const std::string &progId : StartupProgIds())
        Connect(progId, application, ext_cm_Startup);
    // Starts after the connecting loop, so each add-in is told once the others are in place. It
    // walks a copy, which keeps the objects alive and the loop valid if a callback changes
    // m_connected.
    for (const SAddIn &addIn : std::vector<SAddIn>(m_connected)) {
        SAFEARRAY *custom = nullptr;
        Note(addIn.progId, "OnAddInsUpdate " + HResultText(addIn.object->OnAddInsUpdate(&custom)));
        Note(addIn.progId, "OnStartupComplete " + HResultText(addIn.object->OnStartupComplete(&custom)));
    }
}

HRESULT COutlookAddIns::Connect(const std::string &progId, IDispatch *application, ext_ConnectMode mode)
{
    // An add-in that is already connected is left alone: S_FALSE is returned and nothing is
    // recorded.
    if (std::any_of(m_connected.begin(), m_connected.end(),
                    [&](const SAddIn &each) { return each.progId == progId; }))
        return S_FALSE;
    CLSID clsid;
    const std::u16string wide = Utf8ToUtf16(progId);
    HRESULT hr = CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(wide.c_str()), &clsid);
    if (FAILED(hr)) {
        Note(progId, "not registered " + HResultText(hr));
        return hr;
    }
    // Holds the new object locally until it is connected, so each early return below releases it.
    SAddIn addIn{progId, {}};
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, _IDTExtensibility2::Iid,
                          reinterpret_cast<void **>(&addIn.object));
    if (FAILED(hr)) {
        Note(progId, "not created " + HResultText(hr));
        return hr;
    }
    CComPtr<CAddInInstance> instance;
    instance.Attach(new CAddInInstance());
    // The add-in receives the address of a null array, not a null pointer. The other calls do the
    // same.
    SAFEARRAY *custom = nullptr;
    hr = addIn.object->OnConnection(application, mode, instance.p(), &custom);
    Note(progId, "OnConnection " + std::to_string(mode) + " " + HResultText(hr));
    if (FAILED(hr)) {
        Note(progId, "released after a failed connection");
        return hr; // the add-in goes with addIn
    }
    // Added last, so while OnConnection runs the add-in is not yet in Connected().
    m_connected.push_back(std::move(addIn));
    return S_OK;
}

HRESULT COutlookAddIns::Disconnect(const std::string &progId)
{
    const auto found = std::find_if(m_connected.begin(), m_connected.end(),
                                    [&](const SAddIn &each) { return each.progId == progId; });
    if (found == m_connected.end())
        return E_INVALIDARG;
    // The copy keeps the object alive through OnDisconnection after its entry is erased. Erasing
    // first means a call back into this class no longer finds it.
    const SAddIn addIn = *found;
    m_connected.erase(found);
    SAFEARRAY *custom = nullptr;
    const HRESULT hr = addIn.object->OnDisconnection(ext_dm_UserClosed, &custom);
    Note(progId, "OnDisconnection " + std::to_string(ext_dm_UserClosed) + " " + HResultText(hr));
    // Once the add-in was found, the answer is S_OK even if OnDisconnection failed; that result is
    // only in the record.
    return S_OK;
}

void COutlookAddIns::BeginShutdown()
{
    for (const SAddIn &addIn : m_connected) {
        SAFEARRAY *custom = nullptr;
        Note(addIn.progId, "OnBeginShutdown " + HResultText(addIn.object->OnBeginShutdown(&custom)));
    }
}

void COutlookAddIns::DisconnectAll()
{
    std::vector<SAddIn> connected;
    // Taking the whole list first makes Connected() empty while the add-ins are being told.
    connected.swap(m_connected);
    for (const SAddIn &addIn : connected) {
        SAFEARRAY *custom = nullptr;
        const HRESULT hr = addIn.object->OnDisconnection(ext_dm_HostShutdown, &custom);
        Note(addIn.progId, "OnDisconnection " + std::to_string(ext_dm_HostShutdown) + " " + HResultText(hr));
    }
    // Must come before CoFreeUnusedLibraries, since a library whose objects are still alive is not
    // unloaded.
    connected.clear(); // the last references
    CoFreeUnusedLibraries();
    Record("add-ins released");
}

std::vector<std::string> COutlookAddIns::Connected() const
{
    std::vector<std::string> progIds;
    for (const SAddIn &addIn : m_connected)
        progIds.push_back(addIn.progId);
    return progIds;
}

} // namespace outlook_host
