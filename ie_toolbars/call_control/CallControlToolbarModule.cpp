/*
 * Describes the call-control toolbar library to the COM module code: its band and helper classes,
 * the shared proxy class, its type library and the registration scripts. The scripts, library and
 * module are built on first use as function-local statics, and CallControlToolbarModule pulls in
 * the rest.
 */
#include "ie_toolbars/call_control/CallControlToolbarModule.h"

#include "ie_toolbars/call_control/kiRoIECallControlBar.h"
#include "ie_toolbars/common/QXTBProxy.h"
#include "ie_toolbars/common/ToolbarScripts.h"

namespace {

// LIBID_QX_Vst_IE_CCLib as text, for the scripts; the two must name the same GUID.
constexpr const char *kLibid = "{9EFFDB6B-ABB2-494E-8A89-C9DE1304D198}";
constexpr const char *kName = "Telephony Toolbar Call Control";

// Script 102: the band and the helper object's machine key. The band's named value under the
// browser's toolbar key is the registration's own first step (SCallControlBandTraits::kToolbarText).
const std::string &BandScript()
{
    static const std::string script =
        ToolbarClassScript({"KiRoIECallControl.kiRoIECallControlBar", "kiRoIECallControlBar Class",
                            SCallControlBandTraits::BandClsid(), kName, kLibid}) +
        HelperObjectScript("{8F1FF1A7-C048-4d6b-B052-56E42CE427CB}");
    return script;
}

// Script 211: the helper object.
const std::string &DisplayScript()
{
    static const std::string script =
        ToolbarClassScript({"KiRoIECallControl.kiRoIECallControlToolbarDisplay", kName,
                            "{8F1FF1A7-C048-4D6B-B052-56E42CE427CB}", kName, kLibid});
    return script;
}

} // namespace

const STypeLibrary &QX_Vst_IE_CCLib()
{
    static const STypeLibrary library{
        LIBID_QX_Vst_IE_CCLib, 1, 0, "QX_Vst_IE_CCLib", "kiRoIECallControl 1.0 Type Library",
        {&IQXTBProxy::Table(), &IkiRoIECallControlBar::Table(), &IkiRoIECallControlToolbarDisplay::Table()}, {}};
    return library;
}

CComModule &CallControlToolbarModule()
{
    // The module is given bare c_str() pointers into the script strings. Those statics are
    // finished before the module is, so they are destroyed after it and the pointers hold for its
    // whole life.
    static CComModule module(
        {{CLSID_kiRoIECallControlBar, &CreateObject<CkiRoIECallControlBar>, false, BandScript().c_str()},
         {CLSID_kiRoIECallControlToolbarDisplay, &CreateObject<CkiRoIECallControlToolbarDisplay>, false,
          DisplayScript().c_str()},
         QXTBProxyClass()},
        &QX_Vst_IE_CCLib());
    return module;
}
