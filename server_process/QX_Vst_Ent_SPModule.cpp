/*
 * Wraps one COM module that holds the QXSPProxy factory, and goes through it to register or revoke
 * the class object and to write or remove registry entries. Both registry methods fill the
 * scripts' MODULE replacement with the given path, so removal resolves the same text as
 * registration.
 */
#include "server_process/QX_Vst_Ent_SPModule.h"

#include "server_process/QXSPProxy.h"
#include "server_process/contract/QX_Vst_Ent_SPLib.h"

#include "platform/com/CoApi.h"
#include "platform/com/Registrar.h"

CQX_Vst_Ent_SPModule::CQX_Vst_Ent_SPModule()
    : m_module({{CLSID_QXSPProxy, &CreateObject<CQXSPProxy>, true, QXSPRegistrarScript(IDR_QXSPPROXY)}},
               &QX_Vst_Ent_SPLib())
{
    RegisterQXSPTypes();
}

CQX_Vst_Ent_SPModule &CQX_Vst_Ent_SPModule::Instance()
{
    static CQX_Vst_Ent_SPModule module;
    return module;
}

HRESULT CQX_Vst_Ent_SPModule::RegisterClassObjects()
{
    return m_module.RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE);
}

HRESULT CQX_Vst_Ent_SPModule::RevokeClassObjects()
{
    const HRESULT hr = m_module.RevokeClassObjects();
    // Runs even after a failed revocation, whose result is still what the caller gets.
    m_module.Term();
    return hr;
}

HRESULT CQX_Vst_Ent_SPModule::RegisterServer(const std::string &modulePath, bool perUser)
{
    auto replacements = QXSPRegistrarReplacements();
    replacements["MODULE"] = modulePath;
    HRESULT hr = RegistrarRun(QXSPRegistrarScript(IDR_QX_VST_ENT_SP), replacements, true, perUser);
    // A failed first script ends the registration here, before any class entry is written.
    return FAILED(hr) ? hr : m_module.RegisterServer(modulePath, replacements, perUser);
}

HRESULT CQX_Vst_Ent_SPModule::UnregisterServer(const std::string &modulePath, bool perUser)
{
    auto replacements = QXSPRegistrarReplacements();
    replacements["MODULE"] = modulePath;
    const HRESULT hr = m_module.UnregisterServer(modulePath, replacements, perUser);
    // Undoes the entries in the reverse order of RegisterServer; this script's own result is
    // dropped.
    RegistrarRun(QXSPRegistrarScript(IDR_QX_VST_ENT_SP), replacements, false, perUser);
    return hr;
}
