#pragma once
// Tooltip controls ("tooltips_class32") and MFC's CToolTipCtrl. Tools are windows (TTF_IDISHWND)
// or rectangles of a window; the owner relays the mouse messages (TTM_RELAYEVENT). When the
// pointer rests on a tool of an active tooltip (TTM_QX_REST, what the test driver's hover sends),
// the tip shows the tool's text; a tool with LPSTR_TEXTCALLBACK asks its window for it with
// TTN_GETDISPINFOW (TTN_GETDISPINFOA when the rest is asked narrow), which may answer with a text,
// its own buffer, or a string id with the module to load it from. The shown text is the tooltip
// window's text (empty when nothing shows).

#include "platform/ui/Wnd.h"

LRESULT ToolTipWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

constexpr DWORD TTS_ALWAYSTIP = 0x01;
constexpr DWORD TTS_NOPREFIX = 0x02;

constexpr UINT TTF_IDISHWND = 0x0001;
constexpr UINT TTF_SUBCLASS = 0x0010;

constexpr UINT TTM_ACTIVATE = WM_USER + 1;
constexpr UINT TTM_ADDTOOL = WM_USER + 4;
constexpr UINT TTM_DELTOOL = WM_USER + 5;
constexpr UINT TTM_RELAYEVENT = WM_USER + 7;
constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;
// The pointer rests where it last moved: show the tip of the tool there (wParam TRUE: ask narrow).
constexpr UINT TTM_QX_REST = WM_USER + 0x1FE;

constexpr UINT TTN_GETDISPINFOA = static_cast<UINT>(-520);
constexpr UINT TTN_GETDISPINFOW = static_cast<UINT>(-530);
constexpr UINT TTN_NEEDTEXTA = TTN_GETDISPINFOA;
constexpr UINT TTN_NEEDTEXTW = TTN_GETDISPINFOW;
constexpr UINT TTN_NEEDTEXT = TTN_NEEDTEXTA;

inline LPSTR const LPSTR_TEXTCALLBACK = reinterpret_cast<LPSTR>(static_cast<std::intptr_t>(-1));

struct TOOLINFO {
    UINT cbSize = sizeof(TOOLINFO);
    UINT uFlags = 0;
    HWND hwnd = nullptr;
    UINT_PTR uId = 0;
    RECT rect;
    HINSTANCE hinst = nullptr;
    LPSTR lpszText = nullptr;
    LPARAM lParam = 0;
};

struct NMTTDISPINFOA {
    NMHDR hdr;
    LPSTR lpszText = nullptr;
    char szText[80] = {};
    HINSTANCE hinst = nullptr;
    UINT uFlags = 0;
    LPARAM lParam = 0;
};

struct NMTTDISPINFOW {
    NMHDR hdr;
    LPWSTR lpszText = nullptr;
    WCHAR szText[80] = {};
    HINSTANCE hinst = nullptr;
    UINT uFlags = 0;
    LPARAM lParam = 0;
};

using NMTTDISPINFO = NMTTDISPINFOA;

// The text an answer gives: lpszText (a string, or with hinst the id of a string of that module:
// LoadString), else szText; "" for none. A string id without a module is no text; the answer's own
// buffer is read up to its end only, also through lpszText.
std::string DispInfoText(const NMTTDISPINFOA &answer);
std::string DispInfoText(const NMTTDISPINFOW &answer);

class CToolTipCtrl : public CWnd {
public:
    BOOL Create(CWnd *owner, DWORD style = 0);
    BOOL AddTool(CWnd *window, LPCSTR text = LPSTR_TEXTCALLBACK, const RECT *rect = nullptr, UINT_PTR toolId = 0);
    void DelTool(CWnd *window, UINT_PTR toolId = 0);
    void Activate(BOOL activate) { SendMessage(TTM_ACTIVATE, static_cast<WPARAM>(activate)); }
    void RelayEvent(MSG *message) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(message)); }
    int GetToolCount() const { return static_cast<int>(::SendMessage(m_hWnd, TTM_GETTOOLCOUNT, 0, 0)); }
};
