#pragma once
// The call-control library's band (CkiRoIECallControlBar) and browser helper object
// (CkiRoIECallControlToolbarDisplay): the shared band and display classes with the call-control
// toolbar, its History values, no drop-down forwarding, "Failed to get IE" for a site without a
// browser, CloseDW destroying the toolbar, and the focus going to the dial box only.

#include "ie_toolbars/call_control/kiRoIECallControlToolbar.h"
#include "ie_toolbars/common/ToolbarBand.h"
#include "ie_toolbars/common/ToolbarDisplay.h"

inline constexpr CLSID CLSID_kiRoIECallControlBar = MakeGuid("6F6690B9-C5DB-4F08-8833-F2EF4DEE956B");
inline constexpr CLSID CLSID_kiRoIECallControlToolbarDisplay =
    MakeGuid("8F1FF1A7-C048-4D6B-B052-56E42CE427CB");
inline constexpr GUID LIBID_QX_Vst_IE_CCLib = MakeGuid("9EFFDB6B-ABB2-494E-8A89-C9DE1304D198");

struct SCallControlBarInterface {
    static constexpr IID Iid = MakeGuid("A7CF1CBA-76CA-4B48-AE8D-201C7B5D6601");
    static constexpr const char *kName = "IkiRoIECallControlBar";
    static constexpr const char *kHelp = "IkiRoIECallControlBar Interface";
};
using IkiRoIECallControlBar = TToolbarInterface<SCallControlBarInterface>;

struct SCallControlDisplayInterface {
    static constexpr IID Iid = MakeGuid("51D1FA44-F744-4796-B662-580DFA2F0D1C");
    static constexpr const char *kName = "IkiRoIECallControlToolbarDisplay";
    static constexpr const char *kHelp = "IIECCBar helper Interface";
};
using IkiRoIECallControlToolbarDisplay = TToolbarInterface<SCallControlDisplayInterface>;

struct SCallControlBandTraits {
    using Toolbar = CkiRoIECallControlToolbar;
    using BandInterface = IkiRoIECallControlBar;
    using DisplayInterface = IkiRoIECallControlToolbarDisplay;
    static const char *BandClsid() { return "{6F6690B9-C5DB-4F08-8833-F2EF4DEE956B}"; }
    static constexpr const char *kVisibleValue = "visibleIECCToolbar";
    static constexpr const char *kForceDisplayValue = "forceDisplayIECCToolbar";
    static constexpr const char *kToolbarText = "Telephony Toolbar Call Control";
    static constexpr bool kForwardDropDowns = false;
    static constexpr bool kCloseDestroys = true;
    static constexpr bool kBrowserFailureBox = true;
    static std::vector<CHintComboBox *> FocusBoxes(Toolbar &toolbar) { return {&toolbar.DialBox()}; }
};

using CkiRoIECallControlBar = TToolbarBand<SCallControlBandTraits>;
using CkiRoIECallControlToolbarDisplay = TToolbarDisplay<SCallControlBandTraits>;
