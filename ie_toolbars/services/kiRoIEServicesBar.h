/*
 * Describes the services toolbar to the shared toolbar templates at compile time: ids, names and
 * switches are gathered in one traits struct, from which both the band class and the helper object
 * class are instantiated. A change to the traits therefore reaches both.
 */
#pragma once
// The services library's band (CkiRoIEServicesBar) and browser helper object
// (CkiRoIEServicesToolbarDisplay): the shared band and display classes with the services toolbar,
// its History values, drop-down forwarding on, and the focus moving from the search box to the
// dial box.

#include "ie_toolbars/common/ToolbarBand.h"
#include "ie_toolbars/common/ToolbarDisplay.h"
#include "ie_toolbars/services/kiRoIEServicesToolbar.h"

// This id is spelled again as text in BandClsid, and the two below are spelled as text in the
// module's scripts. Change both forms together, or the registered ids and the compiled ones
// differ.
inline constexpr CLSID CLSID_kiRoIEServicesBar = MakeGuid("F10D927F-D3DF-4734-98AB-DD258253F5FD");
inline constexpr CLSID CLSID_kiRoIEServicesToolbarDisplay = MakeGuid("431A60E6-675F-4B9F-B3F0-66E0FECC8B34");
inline constexpr GUID LIBID_QX_Vst_IE_SLib = MakeGuid("59F564D4-8445-4D13-836D-9EC3F05B20FC");

struct SServicesBarInterface {
    static constexpr IID Iid = MakeGuid("EF5FEE74-A0DF-4F26-B24C-41984E872716");
    static constexpr const char *kName = "IkiRoIEServicesBar";
    static constexpr const char *kHelp = "IkiRoIEServicesBar Interface";
};
using IkiRoIEServicesBar = TToolbarInterface<SServicesBarInterface>;

struct SServicesDisplayInterface {
    static constexpr IID Iid = MakeGuid("61C67752-3EA4-4553-8365-BC7BA69545B7");
    static constexpr const char *kName = "IkiRoIEServicesToolbarDisplay";
    static constexpr const char *kHelp = "IIESBar helper Interface";
};
using IkiRoIEServicesToolbarDisplay = TToolbarInterface<SServicesDisplayInterface>;

struct SServicesBandTraits {
    using Toolbar = CkiRoIEServicesToolbar;
    using BandInterface = IkiRoIEServicesBar;
    using DisplayInterface = IkiRoIEServicesToolbarDisplay;
    // The text form of CLSID_kiRoIEServicesBar, used by the registrar script and by
    // ShowBrowserBar, which takes the band's id as a string.
    static const char *BandClsid() { return "{F10D927F-D3DF-4734-98AB-DD258253F5FD}"; }
    static constexpr const char *kVisibleValue = "visibleIESToolbar";
    static constexpr const char *kForceDisplayValue = "forceDisplayIESToolbar";
    static constexpr const char *kToolbarText = nullptr;
    static constexpr bool kForwardDropDowns = true;
    static constexpr bool kCloseDestroys = false;
    static constexpr bool kBrowserFailureBox = false;
    // The order is the focus order, search box before dial box. The pointers refer to members of
    // the toolbar, so they are valid only while it lives.
    static std::vector<CHintComboBox *> FocusBoxes(Toolbar &toolbar)
    {
        return {&toolbar.SearchBox(), &toolbar.DialBox()};
    }
};

using CkiRoIEServicesBar = TToolbarBand<SServicesBandTraits>;
using CkiRoIEServicesToolbarDisplay = TToolbarDisplay<SServicesBandTraits>;
