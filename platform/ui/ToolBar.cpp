/*
 * Implements the toolbar window as one message switch over a per-window state record that holds
 * the buttons, strings, images and the window to report to. No rectangles are stored: painting,
 * hit testing and rectangle queries each build a fresh layout from the buttons and the font, so a
 * change only has to edit the record and invalidate the window. Notices to the parent can change
 * or destroy the toolbar, so code that goes on after one fetches the state again. The control
 * class at the end turns its calls into these messages.
 */
#include "platform/ui/ToolBar.h"

#include "platform/ui/ControlSupport.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Focus.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/TextMetric.h"
#include "platform/ui/ToolTip.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <utility>

namespace {

// The caption is a copy made when the button is inserted or its text is set, so strings added
// later do not alter it.
struct SButton {
    TBBUTTON button;     // command, image, state, style, data and string index
    std::string caption;
    int fixedWidth = 0;  // set with TBIF_SIZE; 0 for none
};

struct SToolBarState {
    std::vector<SButton> buttons;
    std::vector<std::string> strings; // TB_ADDSTRING's
    // Adding buttons is refused while this differs from this build's TBBUTTON, because the
    // caller's array would be stepped through at the wrong stride.
    std::size_t buttonStructSize = sizeof(TBBUTTON);
    SIZE bitmap{16, 15};
    HIMAGELIST images = nullptr;
    DWORD extendedStyle = 0;
    HWND tips = nullptr;
    // (-1, -1) lies outside every button, since the layout starts at 0, so a rest before any mouse
    // move finds nothing.
    POINT pointer{-1, -1}; // where the pointer last moved
    int pressed = -1;      // the command id of the button the left button went down on
    // Where notices go: the parent the toolbar was created in, also after SetParent moved it (a
    // band's toolbar moved into the browser's rebar still reports to its band's window).
    HWND notify = nullptr;

    SToolBarState() = default;
    SToolBarState(const SToolBarState &) = delete;
    SToolBarState &operator=(const SToolBarState &) = delete;
    ~SToolBarState()
    {
        if (images)
            ImageList_Destroy(images);
    }
};

SToolBarState *StateOf(HWND hwnd) { return ControlState<SToolBarState>(hwnd); }

bool IsSeparator(const SButton &button) { return (button.button.fsStyle & BTNS_SEP) != 0; }
bool IsHidden(const SButton &button) { return (button.button.fsState & TBSTATE_HIDDEN) != 0; }
bool HasImage(const SButton &button) { return button.button.iBitmap >= 0; }

bool CaptionShown(const SToolBarState &state, const SButton &button)
{
    return !(state.extendedStyle & TBSTYLE_EX_MIXEDBUTTONS) || (button.button.fsStyle & BTNS_SHOWTEXT);
}

bool HasArrow(const SToolBarState &state, const SButton &button)
{
    const BYTE style = button.button.fsStyle;
    return (style & BTNS_WHOLEDROPDOWN) || ((style & BTNS_DROPDOWN) && (state.extendedStyle & TBSTYLE_EX_DRAWDDARROWS));
}

// The arrow is a part of its own only on a drop-down button that is not wholly a drop-down.
bool HasArrowPart(const SToolBarState &state, const SButton &button)
{
    return HasArrow(state, button) && !(button.button.fsStyle & BTNS_WHOLEDROPDOWN);
}

// The first button with the id wins, so a lookup by id never reaches a later duplicate. Separators
// and hidden buttons are searched too.
int FindCommand(const SToolBarState &state, int command)
{
    for (std::size_t i = 0; i < state.buttons.size(); ++i)
        if (state.buttons[i].button.idCommand == command)
            return static_cast<int>(i);
    return -1;
}

// The words are signed: while the toolbar has the capture, the pointer can be left of or above it,
// and 0xFFFF must read as -1, not 65535.
POINT PointOf(LPARAM lParam) { return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}; }

// Right and bottom edges are outside, so neighbours never both match: with buttons at 0 to 24 and
// 24 to 48, x = 24 belongs to the second. An empty rectangle contains no point.
bool Contains(const RECT &rect, POINT point)
{
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// The rectangles of the width rule (ToolBar.h), made from the toolbar's state and font.
class CLayout {
public:
    // Measures everything once. The object keeps a reference to the state and one rectangle per
    // button under the same index, so it is stale after a change to the buttons and must not
    // outlive the state.
    CLayout(HWND toolbar, const SToolBarState &state) : m_state(state)
    {
        m_font = LogFontOf(reinterpret_cast<HFONT>(SendMessage(toolbar, WM_GETFONT, 0, 0)));
        const LONG height = std::max(state.bitmap.cy + 6, LineHeight(m_font) + 2);
        LONG uniform = 0;
        // Hidden buttons and ones with a set width still count towards the common width, so hiding
        // a button does not resize the others. With natural widths 24 and 70, both get 70.
        for (const SButton &button : state.buttons)
            if (!IsSeparator(button) && !(button.button.fsStyle & BTNS_AUTOSIZE))
                uniform = std::max(uniform, NaturalWidth(button));
        LONG x = 0;
        for (const SButton &button : state.buttons) {
            // A hidden button keeps an empty entry, so the rectangles and the buttons share their
            // indices, and x does not move.
            if (IsHidden(button)) {
                m_rects.push_back(RECT{});
                continue;
            }
            LONG width = uniform;
            // The order decides: a separator ignores a width set with TBIF_SIZE, a set width beats
            // both the common and the measured one, and only then does BTNS_AUTOSIZE matter.
            if (IsSeparator(button))
                width = kToolbarSeparatorWidth;
            else if (button.fixedWidth > 0)
                width = button.fixedWidth;
            else if (button.button.fsStyle & BTNS_AUTOSIZE)
                width = NaturalWidth(button);
            m_rects.push_back(RECT{x, 0, x + width, height});
            x += width;
        }
    }

    const LOGFONT &Font() const { return m_font; }
    RECT Button(std::size_t index) const { return m_rects[index]; }
    // The arrow part of a button that has one, else an empty rectangle.
    RECT Arrow(std::size_t index) const
    {
        const RECT rect = m_rects[index];
        if (IsHidden(m_state.buttons[index]) || !HasArrowPart(m_state, m_state.buttons[index]))
            return RECT{};
        // Cut from the right end and clamped to the button: at 100 to 170 the arrow is 158 to 170,
        // and at 100 to 108, narrower than an arrow, it is the whole button.
        return RECT{std::max(rect.left, rect.right - kToolbarArrowWidth), rect.top, rect.right, rect.bottom};
    }
    // Where the caption goes in a button.
    RECT Caption(std::size_t index) const
    {
        const SButton &button = m_state.buttons[index];
        RECT rect = m_rects[index];
        // For a button at 0 to 70 with a 16 pixel image and an arrow, the caption runs from 4 + 16
        // + 4 = 24 to 70 - 4 - 12 = 54, the 30 pixels that NaturalWidth counted for its text.
        rect.left += kToolbarMargin + (HasImage(button) ? m_state.bitmap.cx + kToolbarMargin : 0);
        rect.right -= kToolbarMargin + (HasArrow(m_state, button) ? kToolbarArrowWidth : 0);
        return rect;
    }
    // The index of the visible button at the point, -1 for none (separators included).
    int HitTest(POINT point) const
    {
        // Separators count as hits, so callers must test for them: ButtonDown and ButtonUp do so
        // through Clickable, Rest directly.
        for (std::size_t i = 0; i < m_rects.size(); ++i)
            if (!IsHidden(m_state.buttons[i]) && Contains(m_rects[i], point))
                return static_cast<int>(i);
        return -1;
    }

private:
    // Width from the content alone, before any set or common width. A 16 pixel image, a 30 pixel
    // caption and an arrow give 8 + 16 + 4 + 30 + 12 = 70; the image alone gives 24. An empty
    // caption adds neither text nor the gap before it.
    LONG NaturalWidth(const SButton &button) const
    {
        if (IsSeparator(button))
            return kToolbarSeparatorWidth;
        LONG width = 2 * kToolbarMargin;
        if (HasImage(button))
            width += m_state.bitmap.cx;
        if (CaptionShown(m_state, button) && !button.caption.empty())
            width += (HasImage(button) ? kToolbarMargin : 0) + TextExtent(m_font, button.caption).cx;
        if (HasArrow(m_state, button))
            width += kToolbarArrowWidth;
        return width;
    }

    const SToolBarState &m_state;
    LOGFONT m_font;
    std::vector<RECT> m_rects;
};

void Changed(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

void ForgetFixedWidths(SToolBarState &state)
{
    for (SButton &button : state.buttons)
        button.fixedWidth = 0;
}

// An index outside the list, -1 included, gives an empty caption rather than a failure, so strings
// must be added before the buttons that use them.
std::string CaptionOf(const SToolBarState &state, INT_PTR stringIndex)
{
    return stringIndex >= 0 && static_cast<std::size_t>(stringIndex) < state.strings.size()
               ? state.strings[static_cast<std::size_t>(stringIndex)]
               : std::string();
}

// Returns FALSE without touching the buttons when the array is null or the declared record size
// differs. A position past the end means append, and at + i keeps the array's order: inserting A,
// B at 1 into X, Y gives X, A, B, Y.
LRESULT InsertButtons(HWND hwnd, SToolBarState &state, std::size_t at, const TBBUTTON *buttons, std::size_t count)
{
    if (!buttons || state.buttonStructSize != sizeof(TBBUTTON))
        return FALSE;
    at = std::min(at, state.buttons.size());
    for (std::size_t i = 0; i < count; ++i)
        state.buttons.insert(state.buttons.begin() + static_cast<std::ptrdiff_t>(at + i),
                             SButton{buttons[i], CaptionOf(state, buttons[i].iString)});
    Changed(hwnd);
    return TRUE;
}

// A list of texts, each ended by a zero and the list by a second one; the first new index, -1
// when the list is empty.
template <class Char> LRESULT AddStrings(SToolBarState &state, WPARAM module, const Char *list)
{
    if (module || !list)
        return -1;
    LRESULT first = -1;
    while (*list) {
        const std::basic_string<Char> text(list);
        // Stepping over the text and its zero lands on the next text, or on the second zero, which
        // ends the loop. With 3 strings stored, "ab" and "c" become 3 and 4 and the result is 3;
        // equal texts are stored again, not merged.
        list += text.size() + 1;
        if constexpr (sizeof(Char) == 1)
            state.strings.push_back(text);
        else
            state.strings.push_back(Utf16ToUtf8(text));
        if (first < 0)
            first = static_cast<LRESULT>(state.strings.size() - 1);
    }
    return first;
}

// TB_ENABLEBUTTON, TB_CHECKBUTTON, TB_HIDEBUTTON: sets or clears one state bit.
LRESULT ChangeStateBit(HWND hwnd, SToolBarState &state, int command, BYTE bit, bool set)
{
    const int index = FindCommand(state, command);
    if (index < 0)
        return FALSE;
    BYTE &bits = state.buttons[static_cast<std::size_t>(index)].button.fsState;
    bits = set ? (bits | bit) : (bits & ~bit);
    Changed(hwnd);
    return TRUE;
}

bool ValidInfo(const TBBUTTONINFOA *info)
{
    return info && (info->cbSize == kToolbarButtonInfoSize32 || info->cbSize == sizeof(TBBUTTONINFOA));
}

// TBIF_BYINDEX in the mask turns `item` from a command id into a position. An unknown id and a
// position past the end both give -1.
int InfoTarget(const SToolBarState &state, WPARAM item, const TBBUTTONINFOA &info)
{
    if (!(info.dwMask & TBIF_BYINDEX))
        return FindCommand(state, static_cast<int>(item));
    return item < state.buttons.size() ? static_cast<int>(item) : -1;
}

LRESULT SetButtonInfo(HWND hwnd, SToolBarState &state, WPARAM item, const TBBUTTONINFOA *info)
{
    if (!ValidInfo(info))
        return FALSE;
    const int index = InfoTarget(state, item, *info);
    if (index < 0)
        return FALSE;
    SButton &button = state.buttons[static_cast<std::size_t>(index)];
    const DWORD mask = info->dwMask;
    if (mask & (TBIF_IMAGE | TBIF_TEXT | TBIF_STYLE))
        button.fixedWidth = 0; // an auto-sized button measures itself again
    if (mask & TBIF_IMAGE)
        button.button.iBitmap = info->iImage;
    if (mask & TBIF_TEXT) {
        button.caption = info->pszText ? info->pszText : "";
        button.button.iString = -1;
    }
    if (mask & TBIF_STATE)
        button.button.fsState = info->fsState;
    if (mask & TBIF_STYLE)
        button.button.fsStyle = info->fsStyle;
    if (mask & TBIF_LPARAM)
        button.button.dwData = info->lParam;
    if (mask & TBIF_COMMAND)
        button.button.idCommand = info->idCommand;
    // Comes after the reset above, so a call that sets text and size together keeps the given
    // size; a cx of 0 goes back to the measured or common width.
    if (mask & TBIF_SIZE)
        button.fixedWidth = info->cx;
    Changed(hwnd);
    return TRUE;
}

// Returns the button's index, not TRUE, so 0 is a success and -1 the failure. Only the fields
// named in the mask are written.
LRESULT GetButtonInfo(HWND hwnd, const SToolBarState &state, WPARAM item, TBBUTTONINFOA *info)
{
    if (!ValidInfo(info))
        return -1;
    const int index = InfoTarget(state, item, *info);
    if (index < 0)
        return -1;
    const SButton &button = state.buttons[static_cast<std::size_t>(index)];
    const DWORD mask = info->dwMask;
    if (mask & TBIF_IMAGE)
        info->iImage = button.button.iBitmap;
    if (mask & TBIF_TEXT)
        CopyWholeCharacters(button.caption, info->pszText, static_cast<std::size_t>(std::max(info->cchText, 0)));
    if (mask & TBIF_STATE)
        info->fsState = button.button.fsState;
    if (mask & TBIF_STYLE)
        info->fsStyle = button.button.fsStyle;
    if (mask & TBIF_LPARAM)
        info->lParam = button.button.dwData;
    if (mask & TBIF_COMMAND)
        info->idCommand = button.button.idCommand;
    if (mask & TBIF_SIZE) {
        // The laid-out width, not the stored one: a button without a set width reports its
        // measured or common width, a hidden one 0.
        const RECT rect = CLayout(hwnd, state).Button(static_cast<std::size_t>(index));
        info->cx = static_cast<WORD>(rect.right - rect.left);
    }
    return index;
}

// Accepts the -1 of a failed FindCommand, which is how TB_GETRECT fails for an unknown id. On
// failure the caller's rectangle is left as it was.
LRESULT ItemRect(HWND hwnd, const SToolBarState &state, int index, RECT *rect)
{
    if (!rect || index < 0 || static_cast<std::size_t>(index) >= state.buttons.size() ||
        IsHidden(state.buttons[static_cast<std::size_t>(index)]))
        return FALSE;
    *rect = CLayout(hwnd, state).Button(static_cast<std::size_t>(index));
    return TRUE;
}

LRESULT AddBitmap(SToolBarState &state, const TBADDBITMAP *add)
{
    if (!add || add->hInst)
        return -1;
    // The list is made on first use because its image size is fixed at creation; TB_SETBITMAPSIZE
    // can therefore still take effect until an image has been added.
    if (!state.images)
        state.images = ImageList_Create(state.bitmap.cx, state.bitmap.cy, ILC_COLOR32 | ILC_MASK, 4, 4);
    return ImageList_Add(state.images, reinterpret_cast<HBITMAP>(add->nID), nullptr);
}

bool Clickable(const SButton &button)
{
    return !IsSeparator(button) && !IsHidden(button) && (button.button.fsState & TBSTATE_ENABLED);
}

void SetPressed(SToolBarState &state, int command, bool pressed)
{
    const int index = FindCommand(state, command);
    if (index < 0)
        return;
    BYTE &bits = state.buttons[static_cast<std::size_t>(index)].button.fsState;
    bits = pressed ? (bits | TBSTATE_PRESSED) : (bits & ~TBSTATE_PRESSED);
}

// TBN_DROPDOWN for the button at `index`: it shows pressed while its parent handles it (which may
// track a menu, or change or end the toolbar).
void DropDown(HWND hwnd, SToolBarState &state, std::size_t index)
{
    NMTOOLBARA notice;
    notice.hdr.code = TBN_DROPDOWN;
    notice.iItem = state.buttons[index].button.idCommand;
    notice.tbButton = state.buttons[index].button;
    notice.rcButton = CLayout(hwnd, state).Button(index);
    SetPressed(state, notice.iItem, true);
    Changed(hwnd);
    NotifyWindow(hwnd, state.notify, notice.hdr);
    // After the notice `state` may be a dead reference, so only the window handle and the id in
    // `notice` are used. The button is found by id again, as its index may have moved.
    if (SToolBarState *after = StateOf(hwnd)) {
        SetPressed(*after, notice.iItem, false);
        Changed(hwnd);
    }
}

void ButtonDown(HWND hwnd, SToolBarState &state, POINT point)
{
    const CLayout layout(hwnd, state);
    const int index = layout.HitTest(point);
    if (index < 0 || !Clickable(state.buttons[static_cast<std::size_t>(index)]))
        return;
    const SButton &button = state.buttons[static_cast<std::size_t>(index)];
    // BTNS_DROPDOWN without TBSTYLE_EX_DRAWDDARROWS has no arrow part, so a press anywhere drops
    // down; with it, only the last 12 pixels do and the rest is an ordinary click.
    const bool wholeDropDown = (button.button.fsStyle & BTNS_WHOLEDROPDOWN) ||
                               ((button.button.fsStyle & BTNS_DROPDOWN) && !HasArrowPart(state, button));
    if (wholeDropDown || Contains(layout.Arrow(static_cast<std::size_t>(index)), point)) {
        // Neither takes the capture nor sets `pressed`, so the release that follows sends no
        // WM_COMMAND.
        DropDown(hwnd, state, static_cast<std::size_t>(index));
        return;
    }
    state.pressed = button.button.idCommand;
    SetPressed(state, state.pressed, true);
    // The capture brings the release here even when the pointer has left the toolbar; without it
    // the button could stay pressed.
    SetCapture(hwnd);
    Changed(hwnd);
}

// A click ends where it began: the parent gets the button's command.
void ButtonUp(HWND hwnd, SToolBarState &state, POINT point)
{
    if (GetCapture() == hwnd)
        ReleaseCapture();
    const int command = std::exchange(state.pressed, -1);
    if (command < 0)
        return;
    SetPressed(state, command, false);
    Changed(hwnd);
    const CLayout layout(hwnd, state);
    // The layout is built anew, because buttons may have changed during the press. The command
    // goes out only if the release is over an enabled, visible button with the id that was
    // pressed; releasing elsewhere cancels the click.
    const int index = layout.HitTest(point);
    if (index < 0 || state.buttons[static_cast<std::size_t>(index)].button.idCommand != command ||
        !Clickable(state.buttons[static_cast<std::size_t>(index)]))
        return;
    // Nothing may use `state` after this send: the handler may destroy the toolbar.
    if (state.notify)
        SendMessage(state.notify, WM_COMMAND, MAKELONG(static_cast<WORD>(command), BN_CLICKED),
                    reinterpret_cast<LPARAM>(hwnd));
}

// Asks for the tooltip of `command` as the toolbar's tooltip does: the notification goes to the
// toolbar itself, so that a subclass answers first.
template <class DispInfo> std::string AskTip(HWND hwnd, HWND tips, int command, UINT code)
{
    DispInfo request;
    request.hdr.hwndFrom = tips;
    request.hdr.idFrom = static_cast<UINT_PTR>(command);
    request.hdr.code = code;
    // SendMessage returns only after the answer, so the request can live on the stack. Without a
    // subclass it travels through the WM_NOTIFY case of ToolBarWindowProc to the parent.
    SendMessage(hwnd, WM_NOTIFY, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(&request));
    return DispInfoText(request);
}

// Finds the button under the last mouse position, asks for its text and puts the result in the
// tooltip window. Over a separator or no button the text is empty, which clears the earlier
// tooltip and returns FALSE.
LRESULT Rest(HWND hwnd, SToolBarState &state, bool narrow)
{
    const HWND tips = state.tips;
    if (!tips)
        return FALSE;
    const int index = CLayout(hwnd, state).HitTest(state.pointer);
    std::string text;
    if (index >= 0 && !IsSeparator(state.buttons[static_cast<std::size_t>(index)])) {
        const int command = state.buttons[static_cast<std::size_t>(index)].button.idCommand;
        text = narrow ? AskTip<NMTTDISPINFOA>(hwnd, tips, command, TTN_NEEDTEXTA)
                      : AskTip<NMTTDISPINFOW>(hwnd, tips, command, TTN_NEEDTEXTW);
        // Unanswered, a caption that the button does not show is its tooltip.
        const SToolBarState *after = StateOf(hwnd);
        // The question may have destroyed the toolbar or moved its buttons, so the state and the
        // index are looked up again before the fallback.
        const int now = after ? FindCommand(*after, command) : -1;
        if (text.empty() && now >= 0 && !CaptionShown(*after, after->buttons[static_cast<std::size_t>(now)]))
            text = after->buttons[static_cast<std::size_t>(now)].caption;
    }
    DefWindowProc(tips, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    return text.empty() ? FALSE : TRUE;
}

void PaintButtons(HWND hwnd, const SToolBarState &state, HDC dc)
{
    const CLayout layout(hwnd, state);
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(hwnd, WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    for (std::size_t i = 0; i < state.buttons.size(); ++i) {
        const SButton &button = state.buttons[i];
        if (IsHidden(button) || IsSeparator(button))
            continue;
        const RECT rect = layout.Button(i);
        if (HasImage(button) && state.images)
            ImageList_Draw(state.images, button.button.iBitmap, dc, rect.left + kToolbarMargin,
                           rect.top + (rect.bottom - rect.top - state.bitmap.cy) / 2, ILD_TRANSPARENT);
        if (CaptionShown(state, button) && !button.caption.empty()) {
            SetTextColor(dc, GetSysColor((button.button.fsState & TBSTATE_ENABLED) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
            RECT caption = layout.Caption(i);
            DrawText(dc, button.caption.c_str(), -1, &caption, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
    }
}

// The parent may draw first: its answer to the first notice can suppress the default buttons with
// CDRF_SKIPDEFAULT and separately ask for a second notice with CDRF_NOTIFYPOSTPAINT, which comes
// even when the default was skipped.
void Paint(HWND hwnd)
{
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(hwnd, &paint);
    if (!dc)
        return;
    const HWND target = StateOf(hwnd)->notify;
    NMTBCUSTOMDRAW draw;
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = CDDS_PREPAINT;
    draw.nmcd.hdc = dc;
    GetClipBox(dc, &draw.nmcd.rc);
    draw.clrText = GetSysColor(COLOR_BTNTEXT);
    draw.clrBtnFace = GetSysColor(COLOR_BTNFACE);
    const LRESULT answer = NotifyWindow(hwnd, target, draw.nmcd.hdr);
    // Read again because the notice may have destroyed the toolbar; with no state left there is
    // neither default painting nor a second notice.
    const SToolBarState *state = StateOf(hwnd);
    if (state && !(answer & CDRF_SKIPDEFAULT))
        PaintButtons(hwnd, *state, dc);
    if (state && (answer & CDRF_NOTIFYPOSTPAINT)) {
        draw.nmcd.dwDrawStage = CDDS_POSTPAINT;
        NotifyWindow(hwnd, target, draw.nmcd.hdr);
    }
    if (!EndPaint(hwnd, &paint))
        DeleteDC(dc);
}

} // namespace

// A window without state answers 0 to everything, without default handling. `command` and `set`
// are decoded up front for the messages that use them.
LRESULT ToolBarWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    SToolBarState *state = StateOf(hwnd);
    if (!state)
        return 0;
    const int command = static_cast<int>(wParam);
    const bool set = LOWORD(static_cast<DWORD_PTR>(lParam)) != 0;
    switch (message) {
    case WM_CREATE:
        state->notify = GetParent(hwnd);
        if (StyleOf(hwnd) & TBSTYLE_TOOLTIPS)
            state->tips = CreateWindowEx(0, "tooltips_class32", "", WS_POPUP, 0, 0, 0, 0, hwnd, nullptr, nullptr, nullptr);
        return 0;
    case WM_DESTROY:
        // The member is cleared before the window is destroyed, so a message arriving meanwhile
        // finds no tooltip handle to use.
        if (state->tips)
            DestroyWindow(std::exchange(state->tips, nullptr));
        return 0;
    case TB_BUTTONSTRUCTSIZE:
        state->buttonStructSize = wParam;
        return 0;
    case TB_SETBITMAPSIZE:
        // Images already added have the old size, so the size is fixed from then on. An empty list
        // is thrown away and AddBitmap makes a new one at the new size.
        if (state->images && ImageList_GetImageCount(state->images) > 0)
            return FALSE;
        state->bitmap = SIZE{LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam))};
        if (state->images)
            ImageList_Destroy(std::exchange(state->images, nullptr));
        Changed(hwnd);
        return TRUE;
    case TB_ADDBITMAP:
        return AddBitmap(*state, reinterpret_cast<const TBADDBITMAP *>(lParam));
    case TB_ADDSTRINGA:
        return AddStrings(*state, wParam, reinterpret_cast<const char *>(lParam));
    case TB_ADDSTRINGW:
        return AddStrings(*state, wParam, reinterpret_cast<const char16_t *>(lParam));
    case TB_ADDBUTTONSA:
        return InsertButtons(hwnd, *state, state->buttons.size(), reinterpret_cast<const TBBUTTON *>(lParam), wParam);
    case TB_INSERTBUTTONA: {
        // Read as signed so that -1, which InsertButton widens from int, means append rather than
        // a huge position.
        const auto at = static_cast<std::intptr_t>(wParam);
        return InsertButtons(hwnd, *state, at < 0 ? state->buttons.size() : static_cast<std::size_t>(at),
                             reinterpret_cast<const TBBUTTON *>(lParam), 1);
    }
    case TB_DELETEBUTTON:
        if (wParam >= state->buttons.size())
            return FALSE;
        state->buttons.erase(state->buttons.begin() + static_cast<std::ptrdiff_t>(wParam));
        Changed(hwnd);
        return TRUE;
    case TB_BUTTONCOUNT:
        return static_cast<LRESULT>(state->buttons.size());
    case TB_GETBUTTON:
        if (wParam >= state->buttons.size() || !lParam)
            return FALSE;
        *reinterpret_cast<TBBUTTON *>(lParam) = state->buttons[wParam].button;
        return TRUE;
    case TB_COMMANDTOINDEX:
        return FindCommand(*state, command);
    case TB_GETITEMRECT:
        return ItemRect(hwnd, *state, static_cast<int>(wParam), reinterpret_cast<RECT *>(lParam));
    case TB_GETRECT:
        return ItemRect(hwnd, *state, FindCommand(*state, command), reinterpret_cast<RECT *>(lParam));
    case TB_SETBUTTONINFOA:
        return SetButtonInfo(hwnd, *state, wParam, reinterpret_cast<const TBBUTTONINFOA *>(lParam));
    case TB_GETBUTTONINFOA:
        return GetButtonInfo(hwnd, *state, wParam, reinterpret_cast<TBBUTTONINFOA *>(lParam));
    case TB_ENABLEBUTTON:
        return ChangeStateBit(hwnd, *state, command, TBSTATE_ENABLED, set);
    case TB_CHECKBUTTON:
        return ChangeStateBit(hwnd, *state, command, TBSTATE_CHECKED, set);
    case TB_HIDEBUTTON:
        return ChangeStateBit(hwnd, *state, command, TBSTATE_HIDDEN, set);
    case TB_SETSTATE: {
        const int index = FindCommand(*state, command);
        if (index < 0)
            return FALSE;
        // Replaces all state bits at once: a value without TBSTATE_ENABLED also disables the
        // button, and one with TBSTATE_HIDDEN takes it out of the row.
        state->buttons[static_cast<std::size_t>(index)].button.fsState = static_cast<BYTE>(LOWORD(static_cast<DWORD_PTR>(lParam)));
        Changed(hwnd);
        return TRUE;
    }
    case TB_GETSTATE: {
        const int index = FindCommand(*state, command);
        return index < 0 ? -1 : state->buttons[static_cast<std::size_t>(index)].button.fsState;
    }
    case TB_SETEXTENDEDSTYLE:
        Changed(hwnd);
        return static_cast<LRESULT>(std::exchange(state->extendedStyle, static_cast<DWORD>(lParam)));
    case TB_GETEXTENDEDSTYLE:
        return state->extendedStyle;
    case TB_GETTOOLTIPS:
        return reinterpret_cast<LRESULT>(state->tips);
    case TB_AUTOSIZE:
        return 0;
    case TB_QX_REST:
        return Rest(hwnd, *state, wParam != 0);
    case WM_MOUSEMOVE:
        state->pointer = PointOf(lParam);
        return 0;
    case WM_LBUTTONDOWN:
        ButtonDown(hwnd, *state, PointOf(lParam));
        return 0;
    case WM_LBUTTONUP:
        ButtonUp(hwnd, *state, PointOf(lParam));
        return 0;
    case WM_SETFONT:
        ForgetFixedWidths(*state);
        // WM_GETFONT has no case here either, so the default procedure handles both setting and
        // returning the font that the layout measures with.
        DefWindowProc(hwnd, message, wParam, lParam);
        Changed(hwnd);
        return 0;
    case WM_SETTINGCHANGE:
        ForgetFixedWidths(*state);
        Changed(hwnd);
        return 0;
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    case WM_COMMAND:
    case WM_NOTIFY:
        // Also the way AskTip's request reaches the parent when no subclass has answered it.
        return state->notify ? SendMessage(state->notify, message, wParam, lParam) : 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// A snapshot in index order, hidden buttons included, so entry i matches index i in TB_GETBUTTON.
// One layout serves all the entries, and since the values are copied, the result stays valid after
// the toolbar is gone. A handle that is not a window gives an empty list.
std::vector<SToolbarButton> ToolbarButtons(HWND toolbar)
{
    std::vector<SToolbarButton> shown;
    const SToolBarState *state = IsWindow(toolbar) ? StateOf(toolbar) : nullptr;
    if (!state)
        return shown;
    const CLayout layout(toolbar, *state);
    for (std::size_t i = 0; i < state->buttons.size(); ++i) {
        const SButton &button = state->buttons[i];
        SToolbarButton entry;
        entry.command = button.button.idCommand;
        entry.image = button.button.iBitmap;
        entry.caption = button.caption;
        entry.captionShown = CaptionShown(*state, button);
        entry.state = button.button.fsState;
        entry.style = button.button.fsStyle;
        entry.rect = layout.Button(i);
        entry.arrow = layout.Arrow(i);
        entry.hidden = IsHidden(button);
        shown.push_back(std::move(entry));
    }
    return shown;
}

BOOL CToolBarCtrl::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id)
{
    if (!CreateEx(0, TOOLBARCLASSNAME, "", style, rect, parent ? parent->m_hWnd : nullptr, id))
        return FALSE;
    SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
    return TRUE;
}

BOOL CToolBarCtrl::SetBitmapSize(SIZE size)
{
    // Width goes in the low word and height in the high word, as TB_SETBITMAPSIZE unpacks them: 16
    // by 15 travels as 0x000F0010. Each is cut to 16 bits.
    return static_cast<BOOL>(
        SendMessage(TB_SETBITMAPSIZE, 0, MAKELONG(static_cast<WORD>(size.cx), static_cast<WORD>(size.cy))));
}

int CToolBarCtrl::AddBitmap(int count, CGdiObject *bitmap)
{
    // hInst keeps its default null, which marks nID as a bitmap handle; the toolbar refuses
    // anything else. The count is sent along but the handler does not read it.
    TBADDBITMAP add;
    add.nID = reinterpret_cast<UINT_PTR>(bitmap ? bitmap->m_hObject : nullptr);
    return static_cast<int>(SendMessage(TB_ADDBITMAP, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(&add)));
}

BOOL CToolBarCtrl::AddButtons(int count, TBBUTTON *buttons)
{
    return static_cast<BOOL>(SendMessage(TB_ADDBUTTONSA, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(buttons)));
}

BOOL CToolBarCtrl::InsertButton(int index, TBBUTTON *button)
{
    // A negative index appends, as does one past the end.
    return static_cast<BOOL>(SendMessage(TB_INSERTBUTTONA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(button)));
}

BOOL CToolBarCtrl::GetButton(int index, TBBUTTON *button) const
{
    return static_cast<BOOL>(::SendMessage(m_hWnd, TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(button)));
}

BOOL CToolBarCtrl::GetItemRect(int index, RECT *rect) const
{
    return static_cast<BOOL>(::SendMessage(m_hWnd, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
}

BOOL CToolBarCtrl::GetRect(int id, RECT *rect) const
{
    return static_cast<BOOL>(::SendMessage(m_hWnd, TB_GETRECT, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(rect)));
}

BOOL CToolBarCtrl::SetButtonInfo(int id, TBBUTTONINFO *info)
{
    // `id` is taken as a position instead when the mask has TBIF_BYINDEX.
    return static_cast<BOOL>(SendMessage(TB_SETBUTTONINFOA, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(info)));
}

int CToolBarCtrl::GetButtonInfo(int id, TBBUTTONINFO *info) const
{
    return static_cast<int>(::SendMessage(m_hWnd, TB_GETBUTTONINFOA, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(info)));
}
