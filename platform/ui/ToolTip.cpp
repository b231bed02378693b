/*
 * Keeps a list of tools for each tooltip window and works out, when asked, which text that window
 * holds. Adding, removing and relaying only change the stored state: the last relayed mouse
 * message is kept, and nothing is looked up yet. TTM_QX_REST then matches that message against the
 * tools, takes the stored text or asks the tool's window, and writes the result as the window
 * text. So a mouse message has to be relayed before a rest can find a tool. The CToolTipCtrl
 * methods pack their arguments into a TOOLINFO and send these same messages.
 */
#include "platform/ui/ToolTip.h"

#include "platform/resources/Resources.h"
#include "platform/ui/ControlSupport.h"
#include "platform/ui/MessageLoop.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct STool {
    // A copy of the caller's struct; its lpszText is later only compared with LPSTR_TEXTCALLBACK,
    // not read as a string.
    TOOLINFO info;
    std::string text; // when not a callback
};

struct SToolTipState {
    std::vector<STool> tools;
    bool active = true;
    MSG lastMove;         // the last relayed mouse message
    bool moved = false;
};

// A tool's identity is its window plus its id. Flags, rectangle and text play no part, so DelTool
// need fill in only these two.
bool SameTool(const TOOLINFO &a, const TOOLINFO &b) { return a.hwnd == b.hwnd && a.uId == b.uId; }

// The tool under the last relayed mouse position, or null.
const STool *ToolAt(const SToolTipState &state)
{
    if (!state.moved)
        return nullptr;
    // The casts to short keep the sign: a low word of 0xFFFB is x = -5, not 65531.
    const POINT point{static_cast<short>(LOWORD(state.lastMove.lParam)), static_cast<short>(HIWORD(state.lastMove.lParam))};
    // The first match in the order of adding wins, so of two overlapping rectangles the one added
    // earlier gives the text.
    for (const STool &tool : state.tools) {
        // A window tool matches by the window the message went to, wherever the point is; its
        // rectangle is not looked at.
        if (tool.info.uFlags & TTF_IDISHWND) {
            if (reinterpret_cast<HWND>(tool.info.uId) == state.lastMove.hwnd)
                return &tool;
            continue;
        }
        const RECT &rect = tool.info.rect;
        // Right and bottom are exclusive: a rectangle from 0 to 10 holds x = 9 but not 10, so
        // neighbours sharing an edge don't both match.
        if (tool.info.hwnd == state.lastMove.hwnd && point.x >= rect.left && point.x < rect.right &&
            point.y >= rect.top && point.y < rect.bottom)
            return &tool;
    }
    return nullptr;
}

// The text the tool's window gives on request.
std::string AskText(HWND tip, const TOOLINFO &info, bool narrow)
{
    NMHDR header;
    header.hwndFrom = tip;
    header.idFrom = info.uId;
    if (narrow) {
        NMTTDISPINFOA request;
        request.hdr = header;
        request.hdr.code = TTN_GETDISPINFOA;
        request.lParam = info.lParam;
        // SendMessage returns only after the window has handled the request, so the struct can
        // live on the stack. The text is copied out before it goes.
        SendMessage(info.hwnd, WM_NOTIFY, info.uId, reinterpret_cast<LPARAM>(&request));
        return DispInfoText(request);
    }
    NMTTDISPINFOW request;
    request.hdr = header;
    request.hdr.code = TTN_GETDISPINFOW;
    request.lParam = info.lParam;
    SendMessage(info.hwnd, WM_NOTIFY, info.uId, reinterpret_cast<LPARAM>(&request));
    return DispInfoText(request);
}

// A text in the answer's own buffer, read up to the buffer's end only.
template <class Char, std::size_t N> std::basic_string<Char> OwnBufferText(const Char (&buffer)[N], const Char *text)
{
    // If there is no terminator, the search ends at buffer + N, so a completely filled szText
    // gives all its 80 characters. The pointer must lie inside the buffer, which InBuffer checks.
    return std::basic_string<Char>(text, std::find(text, buffer + N, Char(0)));
}

template <class Char, std::size_t N> bool InBuffer(const Char (&buffer)[N], const Char *text)
{
    return text >= buffer && text < buffer + N;
}

} // namespace

std::string DispInfoText(const NMTTDISPINFOA &answer)
{
    // The callback marker is -1, not an address. Without this test it would pass as a real pointer
    // below and be read; with it, such an answer falls back to szText.
    if (answer.lpszText && answer.lpszText != LPSTR_TEXTCALLBACK) {
        if (InBuffer(answer.szText, answer.lpszText))
            return OwnBufferText(answer.szText, answer.lpszText);
        if (!IS_INTRESOURCE(answer.lpszText))
            return answer.lpszText;
        // A pointer value below 65536 is a string id: 42 here means string 42 of hinst.
        const auto id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(answer.lpszText));
        return answer.hinst ? LoadModuleString(answer.hinst, id) : std::string();
    }
    return OwnBufferText(answer.szText, answer.szText);
}

std::string DispInfoText(const NMTTDISPINFOW &answer)
{
    if (answer.lpszText && reinterpret_cast<LPSTR>(answer.lpszText) != LPSTR_TEXTCALLBACK) {
        if (InBuffer(answer.szText, answer.lpszText))
            return Utf16ToUtf8(OwnBufferText(answer.szText, answer.lpszText));
        if (!IS_INTRESOURCE(reinterpret_cast<LPCSTR>(answer.lpszText)))
            return Utf16ToUtf8(std::u16string(answer.lpszText));
        const auto id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(answer.lpszText));
        return answer.hinst ? LoadModuleString(answer.hinst, id) : std::string();
    }
    return Utf16ToUtf8(OwnBufferText(answer.szText, answer.szText));
}

LRESULT ToolTipWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    SToolTipState *state = ControlState<SToolTipState>(hwnd);
    if (!state)
        return 0;
    const auto *info = reinterpret_cast<const TOOLINFO *>(lParam);
    switch (message) {
    case TTM_ADDTOOL:
        if (!info)
            return FALSE;
        // The text is copied, so the caller's string need not outlive the message. Duplicates are
        // not refused: a tool added twice counts twice, and one TTM_DELTOOL removes both.
        state->tools.push_back(STool{*info, info->lpszText && info->lpszText != LPSTR_TEXTCALLBACK ? info->lpszText : ""});
        return TRUE;
    case TTM_DELTOOL:
        if (info)
            std::erase_if(state->tools, [info](const STool &tool) { return SameTool(tool.info, *info); });
        return 0;
    case TTM_GETTOOLCOUNT:
        return static_cast<LRESULT>(state->tools.size());
    case TTM_ACTIVATE:
        state->active = wParam != 0;
        // Deactivating clears the text at once; activating again shows nothing until the next
        // rest.
        if (!state->active)
            DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
        return 0;
    case TTM_RELAYEVENT:
        if (const auto *relayed = reinterpret_cast<const MSG *>(lParam);
            relayed && relayed->message >= WM_MOUSEFIRST && relayed->message <= WM_MOUSELAST) {
            state->lastMove = *relayed;
            state->moved = true;
        }
        return 0;
    case TTM_QX_REST: {
        std::string text;
        // An inactive tooltip, or a point on no tool, leaves the text empty, which also clears
        // what was shown before.
        if (const STool *tool = state->active ? ToolAt(*state) : nullptr) {
            const TOOLINFO toolInfo = tool->info; // the owner may change the tools while it answers
            text = toolInfo.lpszText == LPSTR_TEXTCALLBACK ? AskText(hwnd, toolInfo, wParam != 0) : tool->text;
        }
        DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        return text.empty() ? FALSE : TRUE;
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

BOOL CToolTipCtrl::Create(CWnd *owner, DWORD style)
{
    return CreateEx(0, "tooltips_class32", "", WS_POPUP | style, RECT{0, 0, 0, 0}, owner ? owner->m_hWnd : nullptr, 0);
}

// Without a rectangle the tool is the whole window, its id is the window handle and toolId is
// ignored. With one, toolId is the id; it must be nonzero for DelTool to find it, since 0 there
// means the window tool.
BOOL CToolTipCtrl::AddTool(CWnd *window, LPCSTR text, const RECT *rect, UINT_PTR toolId)
{
    if (!window)
        return FALSE;
    TOOLINFO info;
    info.hwnd = window->m_hWnd;
    info.uFlags = rect ? 0 : TTF_IDISHWND;
    info.uId = rect ? toolId : reinterpret_cast<UINT_PTR>(window->m_hWnd);
    if (rect)
        info.rect = *rect;
    info.lpszText = const_cast<LPSTR>(text);
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info)));
}

void CToolTipCtrl::DelTool(CWnd *window, UINT_PTR toolId)
{
    if (!window)
        return;
    TOOLINFO info;
    info.hwnd = window->m_hWnd;
    info.uId = toolId ? toolId : reinterpret_cast<UINT_PTR>(window->m_hWnd);
    SendMessage(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&info));
}
