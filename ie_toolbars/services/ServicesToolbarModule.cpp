/*
 * Supplies the services library's COM module and type library as function-local statics, so each
 * is made once, on first use. The first call for the module makes both scripts and the type
 * library along the way.
 */
#include "ie_toolbars/services/ServicesToolbarModule.h"

#include "ie_toolbars/common/QXTBProxy.h"
#include "ie_toolbars/common/ToolbarScripts.h"
#include "ie_toolbars/services/kiRoIEServicesBar.h"

namespace {

constexpr const char *kLibid = "{59F564D4-8445-4D13-836D-9EC3F05B20FC}";
constexpr const char *kName = "Telephony Toolbar Services";

// Script 102: the band, and the helper object's machine key.
const std::string &BandScript()
{
    // The helper object's id is written with "4b9f" here and "4B9F" in its own script; registry
    // key names ignore case, so both spellings name the same class.
    static const std::string script =
        ToolbarClassScript({"KiRoIEServices.kiRoIEServicesBar", "kiRoIEServicesBar Class",
                            SServicesBandTraits::BandClsid(), kName, kLibid}) +
        HelperObjectScript("{431A60E6-675F-4b9f-B3F0-66E0FECC8B34}");
    return script;
}

// Script 219: the helper object.
const std::string &DisplayScript()
{
    static const std::string script = ToolbarClassScript(
        {"KiRoIEServices.kiRoIEServicesToolbarDisplay", kName, "{431A60E6-675F-4B9F-B3F0-66E0FECC8B34}", kName, kLibid});
    return script;
}

} // namespace

const STypeLibrary &QX_Vst_IE_SLib()
{
    static const STypeLibrary library{
        LIBID_QX_Vst_IE_SLib, 1, 0, "QX_Vst_IE_SLib", "kiRoIEServices 1.0 Type Library",
        {&IQXTBProxy::Table(), &IkiRoIEServicesBar::Table(), &IkiRoIEServicesToolbarDisplay::Table()}, {}};
    return library;
}

CComModule &ServicesToolbarModule()
{
    // The object table is given char pointers into the scripts. Those strings are statics
    // completed before the module, so they are destroyed after it.
    static CComModule module(
        {{CLSID_kiRoIEServicesBar, &CreateObject<CkiRoIEServicesBar>, false, BandScript().c_str()},
         {CLSID_kiRoIEServicesToolbarDisplay, &CreateObject<CkiRoIEServicesToolbarDisplay>, false,
          DisplayScript().c_str()},
         QXTBProxyClass()},
        &QX_Vst_IE_SLib());
    return module;
}
