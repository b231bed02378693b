#pragma once
// Toolbar controls ("ToolbarWindow32") and MFC's CToolBarCtrl: one row of buttons, each with an
// image from the toolbar's image list, a caption, a state and a style. The toolbar never sizes or
// moves itself (as with CCS_NORESIZE and CCS_NOPARENTALIGN); its other window styles are kept.
//
// Layout, left to right from (0, 0) in one row (a wrappable toolbar does not wrap), hidden buttons
// taking no room. Every button is as high as max(bitmap height + 6, line height of the font + 2).
// A separator is 8 pixels wide. A button is
//     4 + [image: the bitmap width] + [shown caption: (4 with an image) + caption width]
//       + [arrow: 12] + 4
// pixels wide, where the caption width is the caption's text extent in the toolbar's font
// (WM_SETFONT, else the system font: TextMetric.h), an image is an image index of 0 or more
// (I_IMAGENONE -2: none), and the arrow belongs to BTNS_WHOLEDROPDOWN buttons and, with
// TBSTYLE_EX_DRAWDDARROWS, to BTNS_DROPDOWN ones (their right 12 pixels, a part of its own). A
// caption is shown unless the extended style has TBSTYLE_EX_MIXEDBUTTONS and the button lacks
// BTNS_SHOWTEXT: then it is the button's tooltip. A button without BTNS_AUTOSIZE is as wide as the
// widest such button. A width set with TBIF_SIZE holds until the button's caption, image or style
// changes, the font changes or WM_SETTINGCHANGE arrives.
//
// Input: a left click on an enabled button sends its parent WM_COMMAND (id, BN_CLICKED) when the
// button is released; pressing the arrow part, or anywhere on a BTNS_WHOLEDROPDOWN button or a
// BTNS_DROPDOWN one without arrows, sends TBN_DROPDOWN (NMTOOLBAR) instead. With TBSTYLE_TOOLTIPS,
// when the pointer rests on a button (TB_QX_REST, what the test driver's hover sends), the toolbar
// asks for its tooltip with TTN_NEEDTEXTW (TTN_NEEDTEXTA when the rest is asked narrow) sent to
// itself; what a subclass does not answer goes to the parent. An answer with no text shows the
// caption of a button whose caption is not shown. WM_COMMAND and WM_NOTIFY from the toolbar's child
// windows go on to its parent. Painting sends the parent NM_CUSTOMDRAW (NMTBCUSTOMDRAW) at
// CDDS_PREPAINT with the device context and its clip box, after WM_ERASEBKGND. "Parent" is the
// window the toolbar was created in: moved elsewhere by SetParent, it still reports there.

#include "platform/ui/CommonControls.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Wnd.h"

#include <string>
#include <vector>

LRESULT ToolBarWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

inline constexpr const char *TOOLBARCLASSNAME = "ToolbarWindow32";

// Window styles (common control styles in the low bits).
constexpr DWORD CCS_TOP = 0x0001;
constexpr DWORD CCS_NORESIZE = 0x0004;
constexpr DWORD CCS_NOPARENTALIGN = 0x0008;
constexpr DWORD CCS_NODIVIDER = 0x0040;
constexpr DWORD TBSTYLE_TOOLTIPS = 0x0100;
constexpr DWORD TBSTYLE_WRAPABLE = 0x0200;
constexpr DWORD TBSTYLE_FLAT = 0x0800;
constexpr DWORD TBSTYLE_LIST = 0x1000;
constexpr DWORD TBSTYLE_TRANSPARENT = 0x8000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000u;

// Extended styles.
constexpr DWORD TBSTYLE_EX_DRAWDDARROWS = 0x01;
constexpr DWORD TBSTYLE_EX_MIXEDBUTTONS = 0x08;

// Button styles.
constexpr BYTE BTNS_BUTTON = 0x00;
constexpr BYTE BTNS_SEP = 0x01;
constexpr BYTE BTNS_CHECK = 0x02;
constexpr BYTE BTNS_DROPDOWN = 0x08;
constexpr BYTE BTNS_AUTOSIZE = 0x10;
constexpr BYTE BTNS_SHOWTEXT = 0x40;
constexpr BYTE BTNS_WHOLEDROPDOWN = 0x80;
constexpr BYTE TBSTYLE_BUTTON = BTNS_BUTTON;
constexpr BYTE TBSTYLE_SEP = BTNS_SEP;
constexpr BYTE TBSTYLE_DROPDOWN = BTNS_DROPDOWN;
constexpr BYTE TBSTYLE_AUTOSIZE = BTNS_AUTOSIZE;

// Button states.
constexpr BYTE TBSTATE_CHECKED = 0x01;
constexpr BYTE TBSTATE_PRESSED = 0x02;
constexpr BYTE TBSTATE_ENABLED = 0x04;
constexpr BYTE TBSTATE_HIDDEN = 0x08;

constexpr int I_IMAGENONE = -2;

constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;
constexpr UINT TB_CHECKBUTTON = WM_USER + 2;
constexpr UINT TB_HIDEBUTTON = WM_USER + 4;
constexpr UINT TB_SETSTATE = WM_USER + 17;
constexpr UINT TB_GETSTATE = WM_USER + 18;
constexpr UINT TB_ADDBITMAP = WM_USER + 19;
constexpr UINT TB_ADDBUTTONSA = WM_USER + 20;
constexpr UINT TB_INSERTBUTTONA = WM_USER + 21;
constexpr UINT TB_DELETEBUTTON = WM_USER + 22;
constexpr UINT TB_GETBUTTON = WM_USER + 23;
constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;
constexpr UINT TB_COMMANDTOINDEX = WM_USER + 25;
constexpr UINT TB_ADDSTRINGA = WM_USER + 28;
constexpr UINT TB_GETITEMRECT = WM_USER + 29;
constexpr UINT TB_BUTTONSTRUCTSIZE = WM_USER + 30;
constexpr UINT TB_SETBITMAPSIZE = WM_USER + 32;
constexpr UINT TB_AUTOSIZE = WM_USER + 33;
constexpr UINT TB_GETTOOLTIPS = WM_USER + 35;
constexpr UINT TB_GETRECT = WM_USER + 51;
constexpr UINT TB_GETBUTTONINFOA = WM_USER + 65;
constexpr UINT TB_SETBUTTONINFOA = WM_USER + 66;
constexpr UINT TB_ADDSTRINGW = WM_USER + 77;
constexpr UINT TB_SETEXTENDEDSTYLE = WM_USER + 84;
constexpr UINT TB_GETEXTENDEDSTYLE = WM_USER + 85;
constexpr UINT TB_ADDBUTTONS = TB_ADDBUTTONSA;
constexpr UINT TB_INSERTBUTTON = TB_INSERTBUTTONA;
constexpr UINT TB_ADDSTRING = TB_ADDSTRINGA;
constexpr UINT TB_GETBUTTONINFO = TB_GETBUTTONINFOA;
constexpr UINT TB_SETBUTTONINFO = TB_SETBUTTONINFOA;
// The pointer rests where it last moved (wParam TRUE: ask narrow): the toolbar's tooltip shows the
// text of the button there; TRUE when a text shows. The test driver's hover.
constexpr UINT TB_QX_REST = WM_USER + 0x1FD;

constexpr UINT TBN_DROPDOWN = static_cast<UINT>(-710);
constexpr LRESULT TBDDRET_DEFAULT = 0;

struct TBBUTTON {
    int iBitmap = 0;
    int idCommand = 0;
    BYTE fsState = 0;
    BYTE fsStyle = 0;
    BYTE bReserved[6] = {};
    DWORD_PTR dwData = 0;
    INT_PTR iString = -1; // an index into the toolbar's strings (TB_ADDSTRING), -1 for none
};

// TB_ADDBITMAP: hInst null and nID a bitmap handle (nothing else is taken).
struct TBADDBITMAP {
    HINSTANCE hInst = nullptr;
    UINT_PTR nID = 0;
};

constexpr DWORD TBIF_IMAGE = 0x0001;
constexpr DWORD TBIF_TEXT = 0x0002;
constexpr DWORD TBIF_STATE = 0x0004;
constexpr DWORD TBIF_STYLE = 0x0008;
constexpr DWORD TBIF_LPARAM = 0x0010;
constexpr DWORD TBIF_COMMAND = 0x0020;
constexpr DWORD TBIF_SIZE = 0x0040;
constexpr DWORD TBIF_BYINDEX = 0x80000000u;

// cbSize: the 32-bit platform's record size (32), which the toolbars give, or this build's.
constexpr UINT kToolbarButtonInfoSize32 = 32;
struct TBBUTTONINFOA {
    UINT cbSize = sizeof(TBBUTTONINFOA);
    DWORD dwMask = 0;
    int idCommand = 0;
    int iImage = 0;
    BYTE fsState = 0;
    BYTE fsStyle = 0;
    WORD cx = 0;
    DWORD_PTR lParam = 0;
    LPSTR pszText = nullptr;
    int cchText = 0;
};
using TBBUTTONINFO = TBBUTTONINFOA;

struct NMTOOLBARA {
    NMHDR hdr;
    int iItem = 0; // the button's command id
    TBBUTTON tbButton;
    int cchText = 0;
    LPSTR pszText = nullptr;
    RECT rcButton; // the button, in the toolbar's client coordinates
};
using NMTOOLBAR = NMTOOLBARA;

struct NMTBCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    HBRUSH hbrMonoDither = nullptr;
    HBRUSH hbrLines = nullptr;
    HGDIOBJ hpenLines = nullptr;
    COLORREF clrText = 0;
    COLORREF clrMark = 0;
    COLORREF clrTextHighlight = 0;
    COLORREF clrBtnFace = 0;
    COLORREF clrBtnHighlight = 0;
    COLORREF clrHighlightHotTrack = 0;
    RECT rcText;
    int nStringBkMode = 0;
    int nHLStringBkMode = 0;
    int iListGap = 0;
};

// The width rule's parts.
constexpr int kToolbarMargin = 4;
constexpr int kToolbarSeparatorWidth = 8;
constexpr int kToolbarArrowWidth = 12;

// A button as the toolbar shows it (ToolbarButtons, on the toolbar's thread).
struct SToolbarButton {
    int command = 0;
    int image = I_IMAGENONE;
    std::string caption;
    bool captionShown = false;
    BYTE state = 0;
    BYTE style = 0;
    RECT rect;  // empty when hidden
    RECT arrow; // the arrow part, empty when the button has none of its own
    bool hidden = false;
};
std::vector<SToolbarButton> ToolbarButtons(HWND toolbar);

class CToolBarCtrl : public CWnd {
public:
    // Also tells the toolbar the size of TBBUTTON.
    BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
    DWORD SetExtendedStyle(DWORD style) { return static_cast<DWORD>(SendMessage(TB_SETEXTENDEDSTYLE, 0, style)); }
    DWORD GetExtendedStyle() const { return static_cast<DWORD>(::SendMessage(m_hWnd, TB_GETEXTENDEDSTYLE, 0, 0)); }
    BOOL SetBitmapSize(SIZE size);
    // The index of the first image of the bitmap in the toolbar's image list, -1 on failure.
    int AddBitmap(int count, CGdiObject *bitmap);
    // A list of texts, each ended by a zero, the list by a second zero; the first one's index.
    int AddStrings(LPCSTR strings) { return static_cast<int>(SendMessage(TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>(strings))); }
    BOOL AddButtons(int count, TBBUTTON *buttons);
    BOOL InsertButton(int index, TBBUTTON *button);
    BOOL DeleteButton(int index) { return static_cast<BOOL>(SendMessage(TB_DELETEBUTTON, static_cast<WPARAM>(index))); }
    int GetButtonCount() const { return static_cast<int>(::SendMessage(m_hWnd, TB_BUTTONCOUNT, 0, 0)); }
    BOOL GetButton(int index, TBBUTTON *button) const;
    int CommandToIndex(UINT id) const { return static_cast<int>(::SendMessage(m_hWnd, TB_COMMANDTOINDEX, id, 0)); }
    BOOL GetItemRect(int index, RECT *rect) const;
    BOOL GetRect(int id, RECT *rect) const;
    BOOL SetButtonInfo(int id, TBBUTTONINFO *info);
    int GetButtonInfo(int id, TBBUTTONINFO *info) const;
    BOOL EnableButton(int id, BOOL enable = TRUE) { return static_cast<BOOL>(SendMessage(TB_ENABLEBUTTON, static_cast<WPARAM>(id), MAKELONG(enable ? 1 : 0, 0))); }
    BOOL CheckButton(int id, BOOL check = TRUE) { return static_cast<BOOL>(SendMessage(TB_CHECKBUTTON, static_cast<WPARAM>(id), MAKELONG(check ? 1 : 0, 0))); }
    BOOL HideButton(int id, BOOL hide = TRUE) { return static_cast<BOOL>(SendMessage(TB_HIDEBUTTON, static_cast<WPARAM>(id), MAKELONG(hide ? 1 : 0, 0))); }
    BOOL SetState(int id, UINT state) { return static_cast<BOOL>(SendMessage(TB_SETSTATE, static_cast<WPARAM>(id), MAKELONG(static_cast<WORD>(state), 0))); }
    // The button's state, -1 for an unknown id.
    int GetState(int id) const { return static_cast<int>(::SendMessage(m_hWnd, TB_GETSTATE, static_cast<WPARAM>(id), 0)); }
    CWnd *GetToolTips() const { return FromHandle(reinterpret_cast<HWND>(::SendMessage(m_hWnd, TB_GETTOOLTIPS, 0, 0))); }
    void AutoSize() { SendMessage(TB_AUTOSIZE); }
};
