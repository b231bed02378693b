#pragma once
// The server program's module object: one per process, made before start-up and destroyed at
// exit. The application registers and revokes the automation server's class objects through it,
// and the registration runs its registrar scripts (103 for the AppID, 159 for QXSPProxy with the
// type library).

#include "platform/com/ClassFactory.h"

#include <string>

class CQX_Vst_Ent_SPModule {
public:
    CQX_Vst_Ent_SPModule();
    CQX_Vst_Ent_SPModule(const CQX_Vst_Ent_SPModule &) = delete;
    CQX_Vst_Ent_SPModule &operator=(const CQX_Vst_Ent_SPModule &) = delete;

    // The process's one module object, made on first use.
    static CQX_Vst_Ent_SPModule &Instance();

    // The class object of QXSPProxy (a singleton factory) on the session bus, and its removal.
    HRESULT RegisterClassObjects();
    HRESULT RevokeClassObjects();

    // Writes (removes) the registry entries with `modulePath` as the server program.
    HRESULT RegisterServer(const std::string &modulePath, bool perUser = false);
    HRESULT UnregisterServer(const std::string &modulePath, bool perUser = false);

private:
    CComModule m_module;
};
