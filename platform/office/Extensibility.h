#pragma once
// What an Office host calls of the COM add-ins it loads: the extensibility interface with its
// connection and disconnection modes. The project's own declaration under the platform's
// interface id; the host calls it in process, on its main thread.

#include "platform/com/Dispatch.h"

#include <tuple>

enum ext_ConnectMode : LONG {
    ext_cm_AfterStartup = 0, // connected by the user after the host had started
    ext_cm_Startup = 1,      // loaded with the host (LoadBehavior 3)
    ext_cm_External = 2,
    ext_cm_CommandLine = 3,
};

enum ext_DisconnectMode : LONG {
    ext_dm_HostShutdown = 0, // the host is quitting
    ext_dm_UserClosed = 1,   // the add-in was disconnected while the host runs
};

struct _IDTExtensibility2 : IDispatch {
    static constexpr IID Iid = MakeGuid("B65AD801-ABAF-11D0-BB8B-00A0C90F2744");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    // `application` is the host's application object, `addInInstance` the host's object for this
    // add-in; `custom` is an array the host may fill (null here).
    virtual HRESULT OnConnection(IDispatch *application, ext_ConnectMode mode, IDispatch *addInInstance,
                                 SAFEARRAY **custom) = 0;
    virtual HRESULT OnDisconnection(ext_DisconnectMode mode, SAFEARRAY **custom) = 0;
    virtual HRESULT OnAddInsUpdate(SAFEARRAY **custom) = 0;
    virtual HRESULT OnStartupComplete(SAFEARRAY **custom) = 0;
    virtual HRESULT OnBeginShutdown(SAFEARRAY **custom) = 0;
};
inline constexpr IID IID__IDTExtensibility2 = _IDTExtensibility2::Iid;

// Registers the interface tables (this one and the ribbon's, Ribbon.h) in the process.
// Idempotent, any thread.
void RegisterOfficeTypes();
