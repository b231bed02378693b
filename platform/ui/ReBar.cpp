/*
 * Holds a list of bands, lays the visible ones out in rows and fits each band's child window into
 * its band. The band messages check their index or structure, change the list and then call
 * Layout, which works out the rows first and shows, hides and moves the children afterwards.
 * RB_GETRECT, RB_GETROWCOUNT, RB_GETBARHEIGHT and RebarBands read what the last layout left in the
 * bands. Sizes asked for are kept apart from the placed rectangles, so a squeezed band can grow
 * again.
 */
#include "platform/ui/ReBar.h"

#include "platform/ui/ControlSupport.h"
#include "platform/ui/MessageLoop.h"
#include "platform/win/TextConversion.h"

#include <algorithm>

namespace {

struct SBand {
    UINT style = 0;
    std::string text;
    HWND child = nullptr;
    UINT minWidth = 0;  // cxMinChild
    UINT minHeight = 0; // cyMinChild
    UINT width = 0;     // cx
    UINT id = 0;
    UINT ideal = 0;     // cxIdeal, 0 when not set
    LPARAM data = 0;
    RECT placed;        // where the layout last put it (and its child)
    int row = -1;
    bool childHidden = false; // the layout hid the child with its band
};

struct SReBarState {
    std::vector<SBand> bands;
    int rows = 0;
};

SReBarState *StateOf(HWND hwnd) { return ControlState<SReBarState>(hwnd); }

bool IsHidden(const SBand &band) { return (band.style & RBBS_HIDDEN) != 0; }

// The ideal width, if set, wins over cx, and the result is never below the minimum: ideal 0, width
// 50 and minimum 80 give 80. PlaceRow relies on that when it shrinks bands.
LONG Wanted(const SBand &band)
{
    return static_cast<LONG>(std::max(band.ideal ? band.ideal : band.width, band.minWidth));
}

bool Same(const RECT &a, const RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Lays one row out within `width` pixels (the rule of ReBar.h).
void PlaceRow(std::vector<SBand *> &row, LONG top, LONG width)
{
    LONG height = 0;
    std::vector<LONG> widths;
    // The row must not be empty, as widths.back() below needs a band. The tallest minimum height
    // becomes the height of the whole row.
    for (const SBand *band : row) {
        height = std::max(height, static_cast<LONG>(band->minHeight));
        widths.push_back(Wanted(*band));
    }
    LONG total = 0;
    for (LONG w : widths)
        total += w;
    // The last band takes the spare room: two bands wanting 100 each in 300 pixels become 100 and
    // 200 wide.
    if (total < width)
        widths.back() += width - total;
    // Shrinks from the right, each band down to its minimum. Wanting 100 and 80 with minimums 60
    // and 40 in 120 pixels, the excess is 60: the last gives 40, the first 20, leaving 80 and 40.
    // If the minimums alone are too wide, the row runs past the right edge.
    for (std::size_t i = row.size(); i-- > 0 && total > width;) {
        const LONG give = std::min(total - width, widths[i] - static_cast<LONG>(row[i]->minWidth));
        widths[i] -= give;
        total -= give;
    }
    LONG x = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
        row[i]->placed = RECT{x, top, x + widths[i], top + height};
        x += widths[i];
    }
}

// The child fills its band: moved (in its own parent's coordinates) and told its new size.
void MoveChild(HWND rebar, const SBand &band)
{
    if (!band.child || !IsWindow(band.child))
        return;
    RECT rect = band.placed;
    // The rectangle is mapped as two points, its corners, because the child's parent may be a
    // window other than the rebar.
    MapWindowPoints(rebar, GetParentWindow(band.child), reinterpret_cast<POINT *>(&rect), 2);
    const LONG width = rect.right - rect.left;
    const LONG height = rect.bottom - rect.top;
    MoveWindow(band.child, rect.left, rect.top, width, height, TRUE);
    SendMessage(band.child, WM_SIZE, SIZE_RESTORED, MAKELONG(static_cast<WORD>(width), static_cast<WORD>(height)));
}

void Layout(HWND hwnd)
{
    SReBarState *state = StateOf(hwnd);
    if (!state)
        return;
    RECT client;
    GetClientRect(hwnd, &client);
    // The old places are kept to find out which bands moved. Hidden bands are left with an empty
    // rectangle and row -1.
    std::vector<RECT> before;
    for (SBand &band : state->bands) {
        before.push_back(band.placed);
        band.placed = RECT{};
        band.row = -1;
    }
    // Points into state->bands, which is safe only because nothing in this part of the layout
    // sends a message that could change the list.
    std::vector<SBand *> row;
    LONG top = 0;
    state->rows = 0;
    for (SBand &band : state->bands) {
        if (IsHidden(band))
            continue;
        // A break on the first visible band is ignored, so it does not leave an empty row above
        // it.
        if (!row.empty() && (band.style & RBBS_BREAK)) {
            PlaceRow(row, top, client.right);
            // Bands in a row share top and height, so the first one's bottom is where the next row
            // starts.
            top = row.front()->placed.bottom;
            row.clear();
            ++state->rows;
        }
        band.row = state->rows;
        row.push_back(&band);
    }
    if (!row.empty()) {
        PlaceRow(row, top, client.right);
        ++state->rows;
    }
    // The children are told after the layout is whole: a child's WM_SIZE may change the bands.
    std::vector<SBand> moved;
    std::vector<std::pair<HWND, bool>> shown;
    for (std::size_t i = 0; i < state->bands.size(); ++i) {
        SBand &band = state->bands[i];
        // Only a change of the band's hidden state touches the child's visibility, so a child that
        // its owner hid in a visible band is not shown again by each layout.
        if (band.child && band.childHidden != IsHidden(band)) {
            band.childHidden = IsHidden(band);
            shown.emplace_back(band.child, !band.childHidden);
        }
        if (!IsHidden(band) && !Same(before[i], band.placed))
            moved.push_back(band);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    for (const auto &[child, show] : shown)
        ShowWindow(child, show ? SW_SHOW : SW_HIDE);
    for (const SBand &band : moved)
        MoveChild(hwnd, band);
}

// The caller must fill in cbSize; a structure of another size is refused before any other field is
// read.
bool ValidInfo(const REBARBANDINFOA *info) { return info && info->cbSize == sizeof(REBARBANDINFOA); }

// Changes only the fields named in fMask and leaves the others as they were, so it serves both a
// fresh band and an existing one.
void Apply(SBand &band, const REBARBANDINFOA &info)
{
    const UINT mask = info.fMask;
    if (mask & RBBIM_STYLE)
        band.style = info.fStyle;
    if (mask & RBBIM_TEXT)
        band.text = info.lpText ? info.lpText : "";
    if (mask & RBBIM_CHILD) {
        band.child = info.hwndChild;
        // A new child has not been placed yet. The empty rectangle makes the next layout see the
        // band as moved and size the child, even if the band itself stays where it was; clearing
        // childHidden likewise gets it hidden if the band is hidden.
        band.placed = RECT{};
        band.childHidden = false;
    }
    if (mask & RBBIM_CHILDSIZE) {
        band.minWidth = info.cxMinChild;
        band.minHeight = info.cyMinChild;
    }
    if (mask & RBBIM_SIZE)
        band.width = info.cx;
    if (mask & RBBIM_ID)
        band.id = info.wID;
    if (mask & RBBIM_IDEALSIZE)
        band.ideal = info.cxIdeal;
    if (mask & RBBIM_LPARAM)
        band.data = info.lParam;
}

LRESULT GetBandInfo(const SReBarState &state, WPARAM index, REBARBANDINFOA *info)
{
    if (!ValidInfo(info) || index >= state.bands.size())
        return FALSE;
    const SBand &band = state.bands[index];
    const UINT mask = info->fMask;
    if (mask & RBBIM_STYLE)
        info->fStyle = band.style;
    if (mask & RBBIM_TEXT)
        CopyWholeCharacters(band.text, info->lpText, info->cch);
    if (mask & RBBIM_CHILD)
        info->hwndChild = band.child;
    if (mask & RBBIM_CHILDSIZE) {
        info->cxMinChild = band.minWidth;
        info->cyMinChild = band.minHeight;
    }
    // Reports the width from the layout and not the cx that was set: a band set to 100 but
    // stretched to 200 answers 200, and a hidden one 0.
    if (mask & RBBIM_SIZE)
        info->cx = static_cast<UINT>(band.placed.right - band.placed.left);
    if (mask & RBBIM_ID)
        info->wID = band.id;
    if (mask & RBBIM_IDEALSIZE)
        info->cxIdeal = band.ideal;
    if (mask & RBBIM_LPARAM)
        info->lParam = band.data;
    return TRUE;
}

// True when a visible band with the chevron style got less than it wants, for example 150 pixels
// of 200.
bool Chevron(const SBand &band)
{
    return (band.style & RBBS_USECHEVRON) && !IsHidden(band) && band.placed.right - band.placed.left < Wanted(band);
}

} // namespace

LRESULT ReBarWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Without state every message is answered with 0 here and does not reach DefWindowProc.
    SReBarState *state = StateOf(hwnd);
    if (!state)
        return 0;
    switch (message) {
    case RB_INSERTBANDA: {
        const auto *info = reinterpret_cast<const REBARBANDINFOA *>(lParam);
        if (!ValidInfo(info))
            return FALSE;
        SBand band;
        Apply(band, *info);
        // Read as signed, so -1 appends. An index past the end is cut to the end: 10 with three
        // bands inserts at 3.
        const auto at = static_cast<std::intptr_t>(wParam);
        const std::size_t index = at < 0 ? state->bands.size() : std::min<std::size_t>(static_cast<std::size_t>(at), state->bands.size());
        state->bands.insert(state->bands.begin() + static_cast<std::ptrdiff_t>(index), band);
        Layout(hwnd);
        return TRUE;
    }
    case RB_DELETEBAND:
        if (wParam >= state->bands.size())
            return FALSE;
        // Only the band goes; its child window is neither hidden nor destroyed. The bands behind
        // it move down by one index.
        state->bands.erase(state->bands.begin() + static_cast<std::ptrdiff_t>(wParam));
        Layout(hwnd);
        return TRUE;
    case RB_SETBANDINFOA: {
        const auto *info = reinterpret_cast<const REBARBANDINFOA *>(lParam);
        if (!ValidInfo(info) || wParam >= state->bands.size())
            return FALSE;
        Apply(state->bands[wParam], *info);
        Layout(hwnd);
        return TRUE;
    }
    case RB_GETBANDINFOA:
        return GetBandInfo(*state, wParam, reinterpret_cast<REBARBANDINFOA *>(lParam));
    case RB_SHOWBAND: {
        if (wParam >= state->bands.size())
            return FALSE;
        SBand &band = state->bands[wParam];
        band.style = lParam ? (band.style & ~RBBS_HIDDEN) : (band.style | RBBS_HIDDEN);
        Layout(hwnd);
        return TRUE;
    }
    case RB_GETBANDCOUNT:
        return static_cast<LRESULT>(state->bands.size());
    case RB_GETROWCOUNT:
        return state->rows;
    case RB_GETRECT:
        if (wParam >= state->bands.size() || !lParam)
            return FALSE;
        *reinterpret_cast<RECT *>(lParam) = state->bands[wParam].placed;
        return TRUE;
    case RB_IDTOINDEX:
        // The first match wins. A band inserted without RBBIM_ID has id 0 and is found under that
        // number.
        for (std::size_t i = 0; i < state->bands.size(); ++i)
            if (state->bands[i].id == wParam)
                return static_cast<LRESULT>(i);
        return -1;
    // The lowest edge of the placed bands. Hidden bands have empty rectangles and add nothing, so
    // with no visible band the height is 0.
    case RB_GETBARHEIGHT: {
        LONG bottom = 0;
        for (const SBand &band : state->bands)
            bottom = std::max(bottom, band.placed.bottom);
        return bottom;
    }
    case WM_SIZE:
        // The new size is not taken from lParam, since Layout asks for the client rectangle
        // itself.
        Layout(hwnd);
        return 0;
    case WM_COMMAND:
    case WM_NOTIFY:
        return ForwardToParent(hwnd, message, wParam, lParam);
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

std::vector<SRebarBand> RebarBands(HWND rebar)
{
    std::vector<SRebarBand> bands;
    // The handle is tested first, so a window that has gone gives an empty list. The result is a
    // copy and does not follow later layouts.
    const SReBarState *state = IsWindow(rebar) ? StateOf(rebar) : nullptr;
    if (!state)
        return bands;
    for (const SBand &band : state->bands)
        bands.push_back(SRebarBand{band.id, band.child, band.style, band.placed, band.row, Chevron(band)});
    return bands;
}

BOOL CReBarCtrl::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id)
{
    return CreateEx(0, REBARCLASSNAME, "", style, rect, parent ? parent->m_hWnd : nullptr, id);
}
