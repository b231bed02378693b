#include "ie_toolbars/services/ServicesToolbarModule.h"

#include "ie_toolbars/common/QXTBProxy.h"
#include "ie_toolbars/services/kiRoIEServicesBar.h"

namespace {

// Script 102: the band.
const char *const kBandScript = R"(
HKCR
{
    KiRoIEServices.kiRoIEServicesBar.1 = s 'kiRoIEServicesBar Class'
    {
        CLSID = s '{F10D927F-D3DF-4734-98AB-DD258253F5FD}'
    }
    KiRoIEServices.kiRoIEServicesBar = s 'kiRoIEServicesBar Class'
    {
        CLSID = s '{F10D927F-D3DF-4734-98AB-DD258253F5FD}'
        CurVer = s 'KiRoIEServices.kiRoIEServicesBar.1'
    }
    NoRemove CLSID
    {
        ForceRemove {F10D927F-D3DF-4734-98AB-DD258253F5FD} = s 'Telephony Toolbar Services'
        {
            ProgID = s 'KiRoIEServices.kiRoIEServicesBar.1'
            VersionIndependentProgID = s 'KiRoIEServices.kiRoIEServicesBar'
            ForceRemove Programmable
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            TypeLib = s '{59F564D4-8445-4D13-836D-9EC3F05B20FC}'
        }
    }
}
HKLM
{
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
                            {431A60E6-675F-4b9f-B3F0-66E0FECC8B34}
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

// Script 219: the helper object.
const char *const kDisplayScript = R"(
HKCR
{
    KiRoIEServices.kiRoIEServicesToolbarDisplay.1 = s 'Telephony Toolbar Services'
    {
        CLSID = s '{431A60E6-675F-4B9F-B3F0-66E0FECC8B34}'
    }
    KiRoIEServices.kiRoIEServicesToolbarDisplay = s 'Telephony Toolbar Services'
    {
        CLSID = s '{431A60E6-675F-4B9F-B3F0-66E0FECC8B34}'
        CurVer = s 'KiRoIEServices.kiRoIEServicesToolbarDisplay.1'
    }
    NoRemove CLSID
    {
        ForceRemove {431A60E6-675F-4B9F-B3F0-66E0FECC8B34} = s 'Telephony Toolbar Services'
        {
            ProgID = s 'KiRoIEServices.kiRoIEServicesToolbarDisplay.1'
            VersionIndependentProgID = s 'KiRoIEServices.kiRoIEServicesToolbarDisplay'
            ForceRemove Programmable
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            TypeLib = s '{59F564D4-8445-4D13-836D-9EC3F05B20FC}'
        }
    }
}
)";

} // namespace

const STypeLibrary &QX_Vst_IE_SLib()
{
    static const STypeLibrary library{
        LIBID_QX_Vst_IE_SLib, 1, 0, "QX_Vst_IE_SLib", "kiRoIEServices 1.0 Type Library", {&IQXTBProxy::Table()}, {}};
    return library;
}

CComModule &ServicesToolbarModule()
{
    static CComModule module({{CLSID_kiRoIEServicesBar, &CreateObject<CkiRoIEServicesBar>, false, kBandScript},
                              {CLSID_kiRoIEServicesToolbarDisplay, &CreateObject<CkiRoIEServicesToolbarDisplay>,
                               false, kDisplayScript},
                              QXTBProxyClass()},
                             &QX_Vst_IE_SLib());
    return module;
}
