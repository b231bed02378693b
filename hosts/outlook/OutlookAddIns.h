#pragma once
// The COM add-ins as Outlook loads them: each subkey of the user's
// "Software\Microsoft\Office\Outlook\Addins" with LoadBehavior 3 names a ProgID, whose CLSID and
// InprocServer32 give the object, made on the main thread and connected with
// OnConnection(application, ext_cm_Startup, its add-in instance, null). A failing OnConnection is
// recorded and the add-in released. Everything is recorded as "addin <ProgID> <what>".

#include "platform/office/Extensibility.h"

#include <string>
#include <vector>

namespace outlook_host {

class COutlookAddIns {
public:
    // Connects every add-in set to load at start-up, then tells each OnAddInsUpdate and
    // OnStartupComplete.
    void LoadAtStartup(IDispatch *application);
    // Connects the add-in of `progId` while Outlook runs (ext_cm_AfterStartup).
    HRESULT Connect(const std::string &progId, IDispatch *application,
                    ext_ConnectMode mode = ext_cm_AfterStartup);
    // OnDisconnection(ext_dm_UserClosed) and Release; E_INVALIDARG when it is not connected.
    HRESULT Disconnect(const std::string &progId);
    // Quitting: OnBeginShutdown to each, then OnDisconnection(ext_dm_HostShutdown) and Release of
    // each, then the unused libraries are unloaded.
    void BeginShutdown();
    void DisconnectAll();

    std::vector<std::string> Connected() const;

    struct SAddIn {
        std::string progId;
        CComPtr<_IDTExtensibility2> object;
    };
    const std::vector<SAddIn> &List() const { return m_connected; }

private:
    std::vector<SAddIn> m_connected;
};

} // namespace outlook_host
