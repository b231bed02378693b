#include "ie_toolbars/call_control/CallControlToolbarModule.h"

#include "ie_toolbars/common/QXTBProxy.h"
#include "ie_toolbars/call_control/kiRoIECallControlBar.h"

namespace {

// Script 102: the band.
const char *const kBandScript = R"(
HKCR
{
    KiRoIECallControl.kiRoIECallControlBar.1 = s 'kiRoIECallControlBar Class'
    {
        CLSID = s '{6F6690B9-C5DB-4F08-8833-F2EF4DEE956B}'
    }
    KiRoIECallControl.kiRoIECallControlBar = s 'kiRoIECallControlBar Class'
    {
        CLSID = s '{6F6690B9-C5DB-4F08-8833-F2EF4DEE956B}'
        CurVer = s 'KiRoIECallControl.kiRoIECallControlBar.1'
    }
    NoRemove CLSID
    {
        ForceRemove {6F6690B9-C5DB-4F08-8833-F2EF4DEE956B} = s 'Telephony Toolbar Call Control'
        {
            ProgID = s 'KiRoIECallControl.kiRoIECallControlBar.1'
            VersionIndependentProgID = s 'KiRoIECallControl.kiRoIECallControlBar'
            ForceRemove Programmable
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            TypeLib = s '{9EFFDB6B-ABB2-494E-8A89-C9DE1304D198}'
        }
    }
}
HKLM
{
    NoRemove Software
    {
        NoRemove Microsoft
        {
            NoRemove 'Internet Explorer'
            {
                NoRemove Toolbar
                {
                    val {6F6690B9-C5DB-4F08-8833-F2EF4DEE956B} = s 'Telephony Toolbar Call Control'
                }
            }
        }
    }
    NoRemove SOFTWARE
    {
        NoRemove Microsoft
        {
            NoRemove Windows
            {
                NoRemove CurrentVersion
                {
                    NoRemove Explorer
                    {
                        NoRemove 'Browser Helper Objects'
                        {
                            {8F1FF1A7-C048-4d6b-B052-56E42CE427CB}
                            {
                                val NoExplorer = s '1'
                            }
                        }
                    }
                }
            }
        }
    }
}
)";

// Script 211: the helper object.
const char *const kDisplayScript = R"(
HKCR
{
    KiRoIECallControl.kiRoIECallControlToolbarDisplay.1 = s 'Telephony Toolbar Call Control'
    {
        CLSID = s '{8F1FF1A7-C048-4D6B-B052-56E42CE427CB}'
    }
    KiRoIECallControl.kiRoIECallControlToolbarDisplay = s 'Telephony Toolbar Call Control'
    {
        CLSID = s '{8F1FF1A7-C048-4D6B-B052-56E42CE427CB}'
        CurVer = s 'KiRoIECallControl.kiRoIECallControlToolbarDisplay.1'
    }
    NoRemove CLSID
    {
        ForceRemove {8F1FF1A7-C048-4D6B-B052-56E42CE427CB} = s 'Telephony Toolbar Call Control'
        {
            ProgID = s 'KiRoIECallControl.kiRoIECallControlToolbarDisplay.1'
            VersionIndependentProgID = s 'KiRoIECallControl.kiRoIECallControlToolbarDisplay'
            ForceRemove Programmable
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            TypeLib = s '{9EFFDB6B-ABB2-494E-8A89-C9DE1304D198}'
        }
    }
}
)";

} // namespace

const STypeLibrary &QX_Vst_IE_CCLib()
{
    static const STypeLibrary library{
        LIBID_QX_Vst_IE_CCLib, 1, 0, "QX_Vst_IE_CCLib", "kiRoIECallControl 1.0 Type Library", {&IQXTBProxy::Table()}, {}};
    return library;
}

CComModule &CallControlToolbarModule()
{
    static CComModule module({{CLSID_kiRoIECallControlBar, &CreateObject<CkiRoIECallControlBar>, false, kBandScript},
                              {CLSID_kiRoIECallControlToolbarDisplay, &CreateObject<CkiRoIECallControlToolbarDisplay>,
                               false, kDisplayScript},
                              QXTBProxyClass()},
                             &QX_Vst_IE_CCLib());
    return module;
}
