#pragma once
// Rebar controls ("ReBarWindow32") and MFC's CReBarCtrl: bands in rows, each holding a child window.
// The rebar never sizes itself; it lays its bands out within its client area whenever a band is
// inserted, deleted, shown, hidden or changed, and on WM_SIZE:
//   - the visible bands (not RBBS_HIDDEN) go in index order; a band with RBBS_BREAK starts a new row
//     (except the first one);
//   - a row is as high as the largest cyMinChild of its bands; rows stack from the top;
//   - a band wants its ideal width (cxIdeal, when set with RBBIM_IDEALSIZE and not 0), else its cx,
//     never less than cxMinChild; in its row the bands take what they want left to right from 0,
//     the last one stretches to the right edge, and a row too wide for the rebar takes from its
//     bands, the last first, down to their minimum widths;
//   - a band's child window fills the band's rectangle: when that changes, the child is moved and
//     gets WM_SIZE. A band narrower than its ideal width with RBBS_USECHEVRON shows its chevron.
// Bands have no gripper or title room. WM_COMMAND and WM_NOTIFY from the rebar's children go on to
// its parent, so a subclass of the rebar sees them first.

#include "platform/ui/CommonControls.h"

#include <vector>

LRESULT ReBarWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

inline constexpr const char *REBARCLASSNAME = "ReBarWindow32";

constexpr UINT RB_INSERTBANDA = WM_USER + 1;
constexpr UINT RB_DELETEBAND = WM_USER + 2;
constexpr UINT RB_SETBANDINFOA = WM_USER + 6;
constexpr UINT RB_GETRECT = WM_USER + 9;
constexpr UINT RB_GETBANDCOUNT = WM_USER + 12;
constexpr UINT RB_GETROWCOUNT = WM_USER + 13;
constexpr UINT RB_IDTOINDEX = WM_USER + 16;
constexpr UINT RB_GETBARHEIGHT = WM_USER + 27;
constexpr UINT RB_GETBANDINFOA = WM_USER + 29;
constexpr UINT RB_SHOWBAND = WM_USER + 35;
constexpr UINT RB_INSERTBAND = RB_INSERTBANDA;
constexpr UINT RB_SETBANDINFO = RB_SETBANDINFOA;
constexpr UINT RB_GETBANDINFO = RB_GETBANDINFOA;

constexpr UINT RBBS_BREAK = 0x0001;
constexpr UINT RBBS_FIXEDSIZE = 0x0002;
constexpr UINT RBBS_CHILDEDGE = 0x0004;
constexpr UINT RBBS_HIDDEN = 0x0008;
constexpr UINT RBBS_NOGRIPPER = 0x0100;
constexpr UINT RBBS_USECHEVRON = 0x0200;

constexpr UINT RBBIM_STYLE = 0x0001;
constexpr UINT RBBIM_COLORS = 0x0002;
constexpr UINT RBBIM_TEXT = 0x0004;
constexpr UINT RBBIM_IMAGE = 0x0008;
constexpr UINT RBBIM_CHILD = 0x0010;
constexpr UINT RBBIM_CHILDSIZE = 0x0020;
constexpr UINT RBBIM_SIZE = 0x0040;
constexpr UINT RBBIM_BACKGROUND = 0x0080;
constexpr UINT RBBIM_ID = 0x0100;
constexpr UINT RBBIM_IDEALSIZE = 0x0200;
constexpr UINT RBBIM_LPARAM = 0x0400;
constexpr UINT RBBIM_HEADERSIZE = 0x0800;

constexpr WPARAM SIZE_RESTORED = 0;

// Of the fields, the style, text, child, child sizes, cx, id, ideal width and lParam are kept.
struct REBARBANDINFOA {
    UINT cbSize = sizeof(REBARBANDINFOA);
    UINT fMask = 0;
    UINT fStyle = 0;
    COLORREF clrFore = 0;
    COLORREF clrBack = 0;
    LPSTR lpText = nullptr;
    UINT cch = 0;
    int iImage = 0;
    HWND hwndChild = nullptr;
    UINT cxMinChild = 0;
    UINT cyMinChild = 0;
    UINT cx = 0;
    HBITMAP hbmBack = nullptr;
    UINT wID = 0;
    UINT cyChild = 0;
    UINT cyMaxChild = 0;
    UINT cyIntegral = 0;
    UINT cxIdeal = 0;
    LPARAM lParam = 0;
    UINT cxHeader = 0;
    RECT rcChevronLocation;
    UINT uChevronState = 0;
};
using REBARBANDINFO = REBARBANDINFOA;

// A band as the rebar lays it out (RebarBands, on the rebar's thread).
struct SRebarBand {
    UINT id = 0;
    HWND child = nullptr;
    UINT style = 0;
    RECT rect;       // in the rebar's client coordinates; empty when hidden
    int row = -1;    // -1 when hidden
    bool chevron = false;
};
std::vector<SRebarBand> RebarBands(HWND rebar);

class CReBarCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
    // `index` -1: at the end.
    BOOL InsertBand(UINT index, REBARBANDINFO *band)
    {
        return static_cast<BOOL>(SendMessage(RB_INSERTBANDA, index, reinterpret_cast<LPARAM>(band)));
    }
    BOOL DeleteBand(UINT index) { return static_cast<BOOL>(SendMessage(RB_DELETEBAND, index)); }
    UINT GetBandCount() const { return static_cast<UINT>(::SendMessage(m_hWnd, RB_GETBANDCOUNT, 0, 0)); }
    UINT GetRowCount() const { return static_cast<UINT>(::SendMessage(m_hWnd, RB_GETROWCOUNT, 0, 0)); }
    BOOL ShowBand(UINT index, BOOL show = TRUE) { return static_cast<BOOL>(SendMessage(RB_SHOWBAND, index, show)); }
    BOOL SetBandInfo(UINT index, REBARBANDINFO *band)
    {
        return static_cast<BOOL>(SendMessage(RB_SETBANDINFOA, index, reinterpret_cast<LPARAM>(band)));
    }
    BOOL GetBandInfo(UINT index, REBARBANDINFO *band) const
    {
        return static_cast<BOOL>(::SendMessage(m_hWnd, RB_GETBANDINFOA, index, reinterpret_cast<LPARAM>(band)));
    }
    BOOL GetRect(UINT index, RECT *rect) const
    {
        return static_cast<BOOL>(::SendMessage(m_hWnd, RB_GETRECT, index, reinterpret_cast<LPARAM>(rect)));
    }
    int IDToIndex(UINT id) const { return static_cast<int>(::SendMessage(m_hWnd, RB_IDTOINDEX, id, 0)); }
};
