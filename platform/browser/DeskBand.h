#pragma once
// The band interfaces through which a browser hosts a toolbar band in its rebar: the band's window
// (IOleWindow), its showing and closing (IDockingWindow) and the sizes and modes it asks for
// (IDeskBand with DESKBANDINFO). The project's own declarations, under the platform's interface
// ids; each has an interface table (BrowserTypes.h) so that it can be marshalled to another
// thread of the process.

#include "platform/com/Dispatch.h"
#include "platform/ui/Messages.h"

#include <tuple>

struct IOleWindow : IUnknown {
    static constexpr IID Iid = MakeGuid("00000114-0000-0000-C000-000000000046");
    static const SInterfaceTable &Table();
    virtual HRESULT GetWindow(HWND *window) = 0;
    virtual HRESULT ContextSensitiveHelp(BOOL enterMode) = 0;
};

struct IDockingWindow : IOleWindow {
    static constexpr IID Iid = MakeGuid("012DD920-7B26-11D0-8CA9-00A0C92DBFE8");
    using Bases = std::tuple<IOleWindow>;
    static const SInterfaceTable &Table();
    virtual HRESULT ShowDW(BOOL show) = 0;
    virtual HRESULT CloseDW(DWORD reserved) = 0;
    virtual HRESULT ResizeBorderDW(const RECT *border, IUnknown *toolbarSite, BOOL reserved) = 0;
};

struct POINTL {
    LONG x = 0;
    LONG y = 0;
};

// What a band tells its host: each field is valid when its DBIM_ bit is set in dwMask, and the
// band clears the bits of the fields it does not fill.
struct DESKBANDINFO {
    DWORD dwMask = 0;
    POINTL ptMinSize;
    POINTL ptMaxSize; // -1: no limit
    POINTL ptIntegral;
    POINTL ptActual;  // the ideal size
    WCHAR wszTitle[256] = {};
    DWORD dwModeFlags = 0;
    COLORREF crBkgnd = 0;
};

constexpr DWORD DBIM_MINSIZE = 0x0001;
constexpr DWORD DBIM_MAXSIZE = 0x0002;
constexpr DWORD DBIM_INTEGRAL = 0x0004;
constexpr DWORD DBIM_ACTUAL = 0x0008;
constexpr DWORD DBIM_TITLE = 0x0010;
constexpr DWORD DBIM_MODEFLAGS = 0x0020;
constexpr DWORD DBIM_BKCOLOR = 0x0040;
constexpr DWORD DBIM_ALL = 0x007F;

constexpr DWORD DBIMF_NORMAL = 0x0000;
constexpr DWORD DBIMF_FIXED = 0x0001;
constexpr DWORD DBIMF_FIXEDBMP = 0x0004;
constexpr DWORD DBIMF_VARIABLEHEIGHT = 0x0008;
constexpr DWORD DBIMF_UNDELETEABLE = 0x0010;
constexpr DWORD DBIMF_DEBOSSED = 0x0020;
constexpr DWORD DBIMF_BKCOLOR = 0x0040;
constexpr DWORD DBIMF_USECHEVRON = 0x0080;
constexpr DWORD DBIMF_BREAK = 0x0100; // the band starts a new row
constexpr DWORD DBIMF_ADDTOFRONT = 0x0200;
constexpr DWORD DBIMF_TOPALIGN = 0x0400;

// View modes of GetBandInfo.
constexpr DWORD DBIF_VIEWMODE_NORMAL = 0x0000;
constexpr DWORD DBIF_VIEWMODE_VERTICAL = 0x0001;
constexpr DWORD DBIF_VIEWMODE_FLOATING = 0x0002;
constexpr DWORD DBIF_VIEWMODE_TRANSPARENT = 0x0004;

struct IDeskBand : IDockingWindow {
    static constexpr IID Iid = MakeGuid("EB0FE172-1A3A-11D0-89B3-00A0C90A90AC");
    using Bases = std::tuple<IDockingWindow, IOleWindow>;
    static const SInterfaceTable &Table();
    virtual HRESULT GetBandInfo(DWORD bandId, DWORD viewMode, DESKBANDINFO *info) = 0;
};
