#include "outlook_addin/OutlookAddinModule.h"

#include "outlook_addin/QXTBProxy2.h"
#include "outlook_addin/QX_Vst_OLLib.h"
#include "outlook_addin/kiRoOLAddin.h"

#include "platform/com/Registrar.h"

namespace {

// The library's application id is empty. A key named by it would be the AppID key itself: its
// default value would be overwritten and unregistering would remove every program's application
// id. So only the library's own entry is written, naming that (empty) id.
const char *const kAppIdScript = R"(
HKCR
{
    NoRemove AppID
    {
        'QX_Vst_OL.DLL'
        {
            val AppID = s ''
        }
    }
}
)";

// The add-in class (no threading model: Outlook creates it on its main thread) and the key under
// which Outlook finds the add-ins it loads at start-up.
const char *const kAddinScript = R"(
HKCR
{
    KiRoOL.kiRoOLAddin.1 = s 'kiRoOLAddin Class'
    {
        CLSID = s '{5A3DD819-0214-4C82-8536-7D911E22ADA0}'
    }
    KiRoOL.kiRoOLAddin = s 'kiRoOLAddin Class'
    {
        CLSID = s '{5A3DD819-0214-4C82-8536-7D911E22ADA0}'
        CurVer = s 'KiRoOL.kiRoOLAddin.1'
    }
    NoRemove CLSID
    {
        ForceRemove {5A3DD819-0214-4C82-8536-7D911E22ADA0} = s 'kiRoOLAddin Class'
        {
            ProgID = s 'KiRoOL.kiRoOLAddin.1'
            VersionIndependentProgID = s 'KiRoOL.kiRoOLAddin'
            Programmable
            InprocServer32 = s '%MODULE%'
            TypeLib = s '{653D3733-116F-441D-BBC8-FAB216A61A18}'
        }
    }
}
HKCU
{
    NoRemove Software
    {
        NoRemove Microsoft
        {
            NoRemove Office
            {
                NoRemove Outlook
                {
                    NoRemove Addins
                    {
                        KiRoOL.kiRoOLAddin
                        {
                            val FriendlyName = s 'Telephony Toolbar'
                            val Description = s 'Telephony Toolbar'
                            val LoadBehavior = d '3'
                            val CommandLineSafe = d '0'
                        }
                    }
                }
            }
        }
    }
}
)";

HRESULT RunLibraryScripts(const std::string &modulePath, bool registering)
{
    const std::map<std::string, std::string> replacements{{"MODULE", modulePath}};
    HRESULT first = S_OK;
    for (const char *script : {kAppIdScript, kAddinScript}) {
        const HRESULT hr = RegistrarRun(script, replacements, registering, true);
        if (FAILED(hr) && registering)
            return hr;
        if (FAILED(hr) && SUCCEEDED(first))
            first = hr;
    }
    return first;
}

} // namespace

CComModule &OutlookAddinModule()
{
    // The proxy class is declared once, with the module.
    static struct SModule {
        SModule() { RegisterQXTBProxy2ProxyClass(); }
        CComModule module{{QXTBProxy2Class(), kiRoOLAddinClass()}, &QX_Vst_OLLib()};
    } made;
    return made.module;
}

HRESULT RegisterOutlookAddin(const std::string &modulePath)
{
    const HRESULT hr = RunLibraryScripts(modulePath, true);
    return FAILED(hr) ? hr : OutlookAddinModule().RegisterServer(modulePath, {}, true);
}

HRESULT UnregisterOutlookAddin(const std::string &modulePath)
{
    const HRESULT hr = OutlookAddinModule().UnregisterServer(modulePath, {}, true);
    const HRESULT scripts = RunLibraryScripts(modulePath, false);
    return FAILED(hr) ? hr : scripts;
}
