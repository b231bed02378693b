/*
 * Implements the report list view: a window procedure that holds the rows, and the CListCtrl
 * methods that pack their arguments into structures and send it messages. Column titles live in a
 * child header window made on WM_CREATE, so that message must come before any column work.
 * Positions are not stored: a CLayout is built from the header, font and scroll state whenever
 * they are needed. Painting asks the parent at each custom draw stage, draws the cells and records
 * what each one showed, which GetCellPaint later reads.
 */
#include "platform/ui/ListView.h"

#include "platform/ui/ControlSupport.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DC.h"
#include "platform/ui/Focus.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/TextMetric.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <utility>

namespace {

// `texts` and `images` must stay the same length, since bounds are checked against `texts` alone.
// A row has at least one cell, even while the list has no columns.
struct SRow {
    std::vector<std::string> texts; // one per column
    std::vector<int> images;        // one per column; -1: none
    LPARAM data = 0;
    UINT state = 0;
};

struct SListState {
    HWND header = nullptr;
    std::vector<SRow> rows;
    DWORD exStyle = 0;
    // Indexed directly by the wParam of LVM_SETIMAGELIST, so this size and the limit checked there
    // must change together. The list view does not destroy these lists.
    HIMAGELIST imageLists[3] = {};
    HWND toolTips = nullptr;
    // Vertical scrolling counts whole rows (the index of the first one shown), while `scrollX`
    // counts pixels.
    int topRow = 0;
    int scrollX = 0;
    // What the latest paint of each cell showed, by row and column. Row numbers shift on deletion,
    // so deleting rows clears it.
    std::map<std::pair<int, int>, SCellPaint> paints;
};

SListState *StateOf(HWND list) { return ControlState<SListState>(list); }

// Rectangles that just share an edge do not intersect: columns at 0..50 and 50..80 are separate.
bool Intersects(const RECT &a, const RECT &b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The right and bottom edges are outside, so a point on a border belongs to one cell, and a
// rectangle of no width contains nothing.
bool Contains(const RECT &rect, POINT point)
{
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// The geometry of one list at one moment: columns, rows and scroll position by the metric.
class CLayout {
public:
    // Columns, row height and client area are fixed here, while rows and scroll position are read
    // through the reference. Build a new layout after a change to the columns, font, style or
    // window size.
    CLayout(HWND list, const SListState &state) : m_state(state)
    {
        m_columns = HeaderItems(state.header);
        const LONG line = LineHeight(LogFontOf(reinterpret_cast<HFONT>(SendMessage(list, WM_GETFONT, 0, 0))));
        int imageWidth = 0;
        int imageHeight = 0;
        // With no image list, or a destroyed one, both sizes stay 0 and the text alone sets the
        // row height.
        ImageList_GetIconSize(state.imageLists[LVSIL_SMALL], &imageWidth, &imageHeight);
        m_imageWidth = imageWidth;
        // The extra 2 pixels also keep the height above zero, which matters because PerPage,
        // HitTest and Scroll divide by it. Text 14 high with images 16 high gives rows of 18.
        m_rowHeight = std::max<int>(line, imageHeight) + 2;
        m_headerHeight = (StyleOf(list) & LVS_NOCOLUMNHEADER) ? 0 : line + 6;
        GetClientRect(list, &m_client);
    }

    int Columns() const { return static_cast<int>(m_columns.size()); }
    int Rows() const { return static_cast<int>(m_state.rows.size()); }
    int RowHeight() const { return m_rowHeight; }
    int HeaderHeight() const { return m_headerHeight; }
    // Counts fully visible rows: a client 200 high with a header of 20 and rows of 18 holds 10. A
    // client shorter than its header gives 0.
    int PerPage() const { return std::max(0, (m_client.bottom - m_headerHeight) / m_rowHeight); }
    int TotalWidth() const
    {
        return std::accumulate(m_columns.begin(), m_columns.end(), 0, [](int sum, const SHeaderItem &column) { return sum + column.width; });
    }
    // The index is not checked; callers pass one below Columns().
    const SHeaderItem &Column(int column) const { return m_columns[static_cast<std::size_t>(column)]; }
    RECT Client() const { return m_client; }

    RECT Bounds(int row) const
    {
        // With a header of 20, rows of 18 and topRow 3, row 5 starts at 20 + 2 * 18 = 56. Rows
        // above topRow get positions above the list area and are still valid results.
        const int top = m_headerHeight + (row - m_state.topRow) * m_rowHeight;
        return RECT{-m_state.scrollX, top, TotalWidth() - m_state.scrollX, top + m_rowHeight};
    }
    RECT Cell(int row, int column) const
    {
        RECT rect = Bounds(row);
        // Adds up the widths to the left: with columns of 50 and 80 and scrollX 10, column 1 runs
        // from -10 + 50 = 40 to 120.
        for (int at = 0; at < column; ++at)
            rect.left += m_columns[static_cast<std::size_t>(at)].width;
        rect.right = rect.left + m_columns[static_cast<std::size_t>(column)].width;
        return rect;
    }
    bool HasImage(int column) const
    {
        // Sub-items show images just when LVS_EX_SUBITEMIMAGES is on; the first column needs only
        // the list.
        return m_state.imageLists[LVSIL_SMALL] && (column == 0 || (m_state.exStyle & LVS_EX_SUBITEMIMAGES));
    }
    RECT Icon(int row, int column) const
    {
        RECT rect = Cell(row, column);
        // Without an image the rectangle has no width, so Label starts at the cell's left edge and
        // HitTest never reports an icon.
        rect.right = rect.left + (HasImage(column) ? m_imageWidth : 0);
        return rect;
    }
    // A sub-item's label is its whole cell; the first column's starts after its image.
    RECT Label(int row, int column) const
    {
        RECT rect = Cell(row, column);
        if (column == 0)
            rect.left = Icon(row, 0).right;
        return rect;
    }
    // The cell under `point`; flags LVHT_NOWHERE when there is none.
    LVHITTESTINFO HitTest(POINT point) const
    {
        LVHITTESTINFO info;
        info.pt = point;
        info.flags = LVHT_NOWHERE;
        // Points over the header stop here, which also keeps the division below from rounding a
        // small negative offset up to the first row.
        if (point.y < m_headerHeight)
            return info;
        // With a header of 20, rows of 18 and topRow 3, y = 60 gives 3 + 40 / 18 = row 5.
        const int row = m_state.topRow + (point.y - m_headerHeight) / m_rowHeight;
        if (row < 0 || row >= Rows())
            return info;
        for (int column = 0; column < Columns(); ++column) {
            if (!Contains(Cell(row, column), point))
                continue;
            info.iItem = row;
            info.iSubItem = column;
            // Anything in the cell outside the icon counts as label, including empty space beside
            // the text. A point to the right of the last column matches no cell.
            info.flags = Contains(Icon(row, column), point) ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
            return info;
        }
        return info;
    }

private:
    const SListState &m_state;
    std::vector<SHeaderItem> m_columns;
    int m_imageWidth = 0;
    int m_rowHeight = 0;
    int m_headerHeight = 0;
    RECT m_client;
};

// Takes a signed number so that a wParam of -1 is refused instead of becoming a huge index.
bool ValidRow(const SListState &state, std::intptr_t row) { return row >= 0 && row < static_cast<std::intptr_t>(state.rows.size()); }

void SetState(SListState &state, std::size_t row, UINT value, UINT mask)
{
    // One row at most has the focus.
    if ((mask & LVIS_FOCUSED) && (value & LVIS_FOCUSED))
        for (SRow &other : state.rows)
            other.state &= ~LVIS_FOCUSED;
    // Bits outside `mask` survive: clearing the selection with mask LVIS_SELECTED and value 0
    // leaves the row's focus. The caller must have checked the row.
    state.rows[row].state = (state.rows[row].state & ~mask) | (value & mask);
}

// A user's press: the row under the pointer becomes the only selected and focused one.
void Press(HWND list, SListState &state, UINT message, LPARAM lParam)
{
    // The casts to short keep the sign, so a point left of or above the client area stays negative
    // instead of turning into one near 65535.
    const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    const LVHITTESTINFO hit = CLayout(list, state).HitTest(point);
    // Done before looking at the hit, so a press on empty space clears the selection and the focus
    // mark.
    for (SRow &row : state.rows)
        row.state &= ~(LVIS_SELECTED | LVIS_FOCUSED);
    if (hit.iItem >= 0)
        state.rows[static_cast<std::size_t>(hit.iItem)].state |= LVIS_SELECTED | LVIS_FOCUSED;
    InvalidateRect(list, nullptr, TRUE);
    if (GetFocus() != list)
        SetFocus(list);
    // A middle press is reported like a left one. The lookup below throws for a message that has
    // no entry, so a press message added to the window procedure needs one here too.
    static const std::map<UINT, UINT> kNotifications{{WM_LBUTTONDOWN, NM_CLICK},   {WM_LBUTTONDBLCLK, NM_DBLCLK},
                                                     {WM_RBUTTONDOWN, NM_RCLICK},  {WM_RBUTTONDBLCLK, NM_RDBLCLK},
                                                     {WM_MBUTTONDOWN, NM_CLICK},   {WM_MBUTTONDBLCLK, NM_DBLCLK}};
    NMITEMACTIVATE activate;
    activate.hdr.code = kNotifications.at(message);
    activate.iItem = hit.iItem;
    activate.iSubItem = hit.iSubItem;
    activate.ptAction = point;
    // Sent last, when selection and focus are already updated, so a parent that queries the list
    // in its handler sees the new state.
    NotifyParent(list, activate.hdr);
}

// Fills in the stage and position and returns the parent's answer, whose CDRF_ bits steer the
// caller. The caller keeps `draw`, so colours set in it during one stage are there for the next.
LRESULT CustomDraw(HWND list, HDC dc, DWORD stage, const RECT &rect, int row, int column, NMLVCUSTOMDRAW &draw)
{
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = stage;
    draw.nmcd.hdc = dc;
    draw.nmcd.rc = rect;
    // Row -1 stands for the whole control and is sent as 0.
    draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(std::max(row, 0));
    draw.iSubItem = column;
    return NotifyParent(list, draw.nmcd.hdr);
}

// Paints one cell in order: the parent's sub-item stage, background, icon, text, then the
// post-paint stage. The outcome is then stored in `paints`. `itemAnswer` is the parent's reply for
// the whole row and decides whether it is asked about single cells.
void PaintCell(HWND list, SListState &state, const CLayout &layout, HDC dc, int row, int column, LRESULT itemAnswer)
{
    const RECT cell = layout.Cell(row, column);
    const SRow &record = state.rows[static_cast<std::size_t>(row)];
    NMLVCUSTOMDRAW draw;
    // The system colours are set before the parent is asked, so they hold unless the parent
    // replaces them in `draw`.
    draw.clrText = GetSysColor(COLOR_WINDOWTEXT);
    draw.clrTextBk = GetSysColor(COLOR_WINDOW);
    draw.nmcd.lItemlParam = record.data;
    LRESULT answer = CDRF_DODEFAULT;
    if (itemAnswer & CDRF_NOTIFYSUBITEMDRAW)
        answer = CustomDraw(list, dc, CDDS_ITEMPREPAINT | CDDS_SUBITEM, cell, row, column, draw);
    const auto context = FindDeviceContext(dc);
    const std::size_t callsBefore = context ? context->calls.size() : 0;
    const std::string text = record.texts[static_cast<std::size_t>(column)];
    // CDRF_SKIPDEFAULT drops background, icon and text together; the cell's text and colours are
    // still recorded below.
    if (!(answer & CDRF_SKIPDEFAULT)) {
        SetTextColor(dc, draw.clrText);
        SetBkColor(dc, draw.clrTextBk);
        // The brush lasts for this block and is deleted at its end.
        CBrush back(draw.clrTextBk);
        FillRect(dc, &cell, back);
        const int image = record.images[static_cast<std::size_t>(column)];
        // Both conditions are needed: the cell has an image number, and its column is one that
        // shows images.
        if (image >= 0 && layout.HasImage(column)) {
            const RECT icon = layout.Icon(row, column);
            ImageList_Draw(state.imageLists[LVSIL_SMALL], image, dc, icon.left, icon.top, ILD_TRANSPARENT);
        }
        static const std::map<int, UINT> kAlignment{{LVCFMT_LEFT, DT_LEFT}, {LVCFMT_RIGHT, DT_RIGHT}, {LVCFMT_CENTER, DT_CENTER}};
        RECT label = layout.Label(row, column);
        DrawText(dc, text.c_str(), -1, &label,
                 kAlignment.at(layout.Column(column).format & LVCFMT_JUSTIFYMASK) | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    // Comes after the text, so whatever the parent draws here lies on top of the default drawing.
    if (answer & CDRF_NOTIFYPOSTPAINT)
        CustomDraw(list, dc, CDDS_ITEMPOSTPAINT | CDDS_SUBITEM, cell, row, column, draw);
    SCellPaint paint;
    paint.text = text;
    paint.textColour = draw.clrText;
    paint.backColour = draw.clrTextBk;
    paint.rect = cell;
    // Keeps the image draws that touch this cell, whether made by the default drawing above or by
    // the parent's post-paint handler.
    if (const auto after = FindDeviceContext(dc))
        for (std::size_t at = callsBefore; at < after->calls.size(); ++at)
            if (after->calls[at].kind == EDrawCall::DrawImage && Intersects(after->calls[at].rect, cell))
                paint.images.emplace_back(after->calls[at].imageList, after->calls[at].image);
    // Replaces the record of an earlier paint of the same cell.
    state.paints[{row, column}] = std::move(paint);
}

// Draws the invalid part of the list and lets the parent steer each level: its answer for the
// control decides whether it is asked about rows, and its answer for a row decides whether it is
// asked about cells.
void Paint(HWND list, SListState &state)
{
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(list, &paint);
    if (!dc)
        return;
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(list, WM_GETFONT, 0, 0)));
    const CLayout layout(list, state);
    // Clears the whole invalid area first, so space below the last row and beside the last column
    // is covered too.
    FillRect(dc, &paint.rcPaint, GetSysColorBrush(COLOR_WINDOW));
    NMLVCUSTOMDRAW draw;
    const RECT client = layout.Client();
    const LRESULT answer = CustomDraw(list, dc, CDDS_PREPAINT, client, -1, 0, draw);
    // One row more than PerPage, to include a row cut off at the bottom: topRow 3 with 10 per page
    // paints rows 3 to 13, if there are that many.
    const int last = std::min(layout.Rows(), state.topRow + layout.PerPage() + 1);
    for (int row = state.topRow; row < last && !(answer & CDRF_SKIPDEFAULT); ++row) {
        const RECT bounds = layout.Bounds(row);
        // Rows outside the invalid area are not drawn and keep their earlier entries in `paints`.
        if (!Intersects(bounds, paint.rcPaint))
            continue;
        LRESULT itemAnswer = CDRF_DODEFAULT;
        NMLVCUSTOMDRAW item;
        item.nmcd.lItemlParam = state.rows[static_cast<std::size_t>(row)].data;
        if (answer & CDRF_NOTIFYITEMDRAW)
            itemAnswer = CustomDraw(list, dc, CDDS_ITEMPREPAINT, bounds, row, 0, item);
        for (int column = 0; column < layout.Columns(); ++column)
            if (Intersects(layout.Cell(row, column), paint.rcPaint))
                PaintCell(list, state, layout, dc, row, column, itemAnswer);
        if (itemAnswer & CDRF_NOTIFYPOSTPAINT)
            CustomDraw(list, dc, CDDS_ITEMPOSTPAINT, bounds, row, 0, item);
    }
    if (answer & CDRF_NOTIFYPOSTPAINT)
        CustomDraw(list, dc, CDDS_POSTPAINT, client, -1, 0, draw);
    EndPaint(list, &paint);
}

// Both distances are in pixels, but the vertical one moves by whole rows, rounded towards zero:
// with rows of 18, dy = 40 moves 2 rows and dy = 10 moves none.
void Scroll(HWND list, SListState &state, int dx, int dy)
{
    const CLayout layout(list, state);
    // Columns 500 wide in a client of 300 can scroll to 200 at most; columns that fit stay at 0.
    state.scrollX = std::clamp(state.scrollX + dx, 0, std::max(0, layout.TotalWidth() - layout.Client().right));
    // The last page stays full: 100 rows with 10 per page stop at topRow 90.
    state.topRow = std::clamp(state.topRow + dy / layout.RowHeight(), 0, std::max(0, layout.Rows() - layout.PerPage()));
    InvalidateRect(list, nullptr, TRUE);
}

BOOL EnsureVisible(HWND list, SListState &state, std::intptr_t row)
{
    if (!ValidRow(state, row))
        return FALSE;
    // At least 1, so that a window too low for a whole row still brings the wanted row to the top.
    const int perPage = std::max(1, CLayout(list, state).PerPage());
    const int target = static_cast<int>(row);
    // Moves no further than needed. With topRow 3 and 10 per page, row 15 gives topRow 6 and
    // becomes the last full row, row 1 becomes the top row, and row 7 moves nothing.
    if (target < state.topRow)
        state.topRow = target;
    else if (target >= state.topRow + perPage)
        state.topRow = target - perPage + 1;
    InvalidateRect(list, nullptr, TRUE);
    return TRUE;
}

// Up and Down move the selection and the focus to the row above or below the focused one.
void MoveFocus(HWND list, SListState &state, int step)
{
    const auto focused = std::find_if(state.rows.begin(), state.rows.end(), [](const SRow &row) { return row.state & LVIS_FOCUSED; });
    // With no focused row the search counts from -1, so Down goes to row 0, and Up is clamped to
    // row 0 as well.
    const int from = focused == state.rows.end() ? -1 : static_cast<int>(focused - state.rows.begin());
    // The ends hold: Down on the last of 5 rows stays at row 4.
    const int to = std::clamp(from + step, 0, static_cast<int>(state.rows.size()) - 1);
    if (to < 0)
        return;
    for (SRow &row : state.rows)
        row.state &= ~(LVIS_SELECTED | LVIS_FOCUSED);
    state.rows[static_cast<std::size_t>(to)].state |= LVIS_SELECTED | LVIS_FOCUSED;
    // Also invalidates the list, which the new selection needs even when nothing scrolls.
    EnsureVisible(list, state, to);
}

// Translates between LVCOLUMN and the header's HDITEM, because the header is the only place where
// columns are kept. Inserting also has to give the existing rows a cell for the new column.
LRESULT Column(HWND list, SListState &state, UINT message, WPARAM wParam, LVCOLUMN *column)
{
    const auto index = static_cast<int>(wParam);
    if (message == LVM_GETCOLUMN) {
        HDITEM item;
        item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
        item.pszText = column->pszText;
        // The header is always asked for the text, so a size of 0 says there is no room when the
        // caller did not request it.
        item.cchTextMax = (column->mask & LVCF_TEXT) ? column->cchTextMax : 0;
        if (!SendMessage(state.header, HDM_GETITEM, wParam, reinterpret_cast<LPARAM>(&item)))
            return FALSE;
        column->cx = item.cxy;
        column->fmt = item.fmt;
        // The sub-item number is not stored; it is always the column's own index.
        column->iSubItem = index;
        return TRUE;
    }
    HDITEM item;
    // Only the fields the caller marked are passed on, so a set that names just the width leaves
    // title and format alone.
    item.mask = ((column->mask & LVCF_TEXT) ? HDI_TEXT : 0) | ((column->mask & LVCF_WIDTH) ? HDI_WIDTH : 0) |
                ((column->mask & LVCF_FMT) ? HDI_FORMAT : 0);
    item.pszText = column->pszText;
    item.cxy = column->cx;
    item.fmt = column->fmt;
    if (message == LVM_SETCOLUMN) {
        InvalidateRect(list, nullptr, TRUE);
        return SendMessage(state.header, HDM_SETITEM, wParam, reinterpret_cast<LPARAM>(&item));
    }
    // The header may clamp the index, so the one it returns is used to place the new cells, not
    // wParam.
    const LRESULT at = SendMessage(state.header, HDM_INSERTITEM, wParam, reinterpret_cast<LPARAM>(&item));
    if (at < 0)
        return -1;
    // Rows made before the first column already have its cell.
    const std::size_t columns = HeaderItems(state.header).size();
    // When a second column arrives, `columns` is 2 and each row has 1 cell, so an empty cell
    // without an image goes in at the column's place. This moves later cells along with their
    // columns.
    for (SRow &row : state.rows) {
        if (row.texts.size() >= columns)
            continue;
        row.texts.insert(row.texts.begin() + at, std::string());
        row.images.insert(row.images.begin() + at, -1);
    }
    InvalidateRect(list, nullptr, TRUE);
    return at;
}

LRESULT ColumnWidth(HWND list, SListState &state, WPARAM wParam, LPARAM lParam)
{
    std::vector<SHeaderItem> columns = HeaderItems(state.header);
    const auto column = static_cast<std::size_t>(wParam);
    // Past this check every row has a cell for the column, as rows have at least as many cells as
    // the header has columns.
    if (column >= columns.size())
        return FALSE;
    int width = static_cast<int>(lParam);
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        // The widest text of the column (with the header's with USEHEADER) and a margin.
        const LOGFONT font = LogFontOf(reinterpret_cast<HFONT>(SendMessage(list, WM_GETFONT, 0, 0)));
        // Autosizing starts from the title or from 0. If the widest text is 80, the width becomes
        // 92; an empty list with plain LVSCW_AUTOSIZE gets 12. Images are not counted.
        width = width == LVSCW_AUTOSIZE_USEHEADER ? TextExtent(font, columns[column].text).cx : 0;
        for (const SRow &row : state.rows)
            width = std::max<int>(width, TextExtent(font, row.texts[column]).cx);
        width += 12;
    }
    HDITEM item;
    item.mask = HDI_WIDTH;
    // Any other negative width passes through and is raised to 0 by the header.
    item.cxy = width;
    InvalidateRect(list, nullptr, TRUE);
    return SendMessage(state.header, HDM_SETITEM, wParam, reinterpret_cast<LPARAM>(&item));
}

LRESULT SetItem(HWND list, SListState &state, const LVITEM &item)
{
    // Checks against the row's own cells rather than the header's columns, so sub-item 0 can be
    // set before any column exists.
    if (!ValidRow(state, item.iItem) || item.iSubItem < 0 ||
        item.iSubItem >= static_cast<int>(state.rows[static_cast<std::size_t>(item.iItem)].texts.size()))
        return FALSE;
    SRow &row = state.rows[static_cast<std::size_t>(item.iItem)];
    const auto column = static_cast<std::size_t>(item.iSubItem);
    if (item.mask & LVIF_TEXT)
        row.texts[column] = item.pszText ? item.pszText : "";
    if (item.mask & LVIF_IMAGE)
        row.images[column] = item.iImage;
    // Data and state belong to the whole row, so they are taken only through sub-item 0 and
    // ignored for the others.
    if ((item.mask & LVIF_PARAM) && column == 0)
        row.data = item.lParam;
    if ((item.mask & LVIF_STATE) && column == 0)
        SetState(state, static_cast<std::size_t>(item.iItem), item.state, item.stateMask);
    InvalidateRect(list, nullptr, TRUE);
    return TRUE;
}

LRESULT InsertItem(HWND list, SListState &state, const LVITEM &item)
{
    // At least one cell, so a row added before the first column can already hold its text.
    const std::size_t columns = std::max<std::size_t>(1, HeaderItems(state.header).size());
    SRow row;
    row.texts.resize(columns);
    row.images.assign(columns, -1);
    // Out-of-range positions are clamped: with 5 rows, 99 inserts at 5 and -3 at 0.
    const auto at = std::min(static_cast<std::size_t>(std::max(item.iItem, 0)), state.rows.size());
    state.rows.insert(state.rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
    // The fields are applied by SetItem to a copy that carries the clamped row and sub-item 0,
    // since the caller's numbers may name another row or cell.
    LVITEM first = item;
    first.iItem = static_cast<int>(at);
    first.iSubItem = 0;
    SetItem(list, state, first);
    return static_cast<LRESULT>(at);
}

LRESULT GetItem(SListState &state, LVITEM &item)
{
    if (!ValidRow(state, item.iItem) || item.iSubItem < 0 ||
        item.iSubItem >= static_cast<int>(state.rows[static_cast<std::size_t>(item.iItem)].texts.size()))
        return FALSE;
    const SRow &row = state.rows[static_cast<std::size_t>(item.iItem)];
    const auto column = static_cast<std::size_t>(item.iSubItem);
    if (item.mask & LVIF_TEXT)
        CopyTextTo(row.texts[column], item.pszText, item.cchTextMax);
    if (item.mask & LVIF_IMAGE)
        item.iImage = row.images[column];
    // Unlike in SetItem, the row's data and state can be read through any of its sub-items.
    if (item.mask & LVIF_PARAM)
        item.lParam = row.data;
    if (item.mask & LVIF_STATE)
        item.state = row.state & item.stateMask;
    return TRUE;
}

LRESULT GetNextItem(const SListState &state, std::intptr_t start, UINT flags)
{
    // With both flags a row must be focused and selected. With neither, `wanted` is 0 and the next
    // row matches whatever its state.
    const UINT wanted = ((flags & LVNI_FOCUSED) ? LVIS_FOCUSED : 0) | ((flags & LVNI_SELECTED) ? LVIS_SELECTED : 0);
    // The search begins after `start`, and -1 begins at the first row. With rows 1 and 4 selected,
    // 1 finds 4, and 4 finds nothing and returns -1.
    for (std::size_t row = static_cast<std::size_t>(std::max<std::intptr_t>(start + 1, 0)); row < state.rows.size(); ++row)
        if ((state.rows[row].state & wanted) == wanted)
            return static_cast<LRESULT>(row);
    return -1;
}

LRESULT Rectangle(HWND list, SListState &state, WPARAM wParam, RECT *rect, bool subItem)
{
    if (!rect || !ValidRow(state, static_cast<std::intptr_t>(wParam)))
        return FALSE;
    const CLayout layout(list, state);
    const int row = static_cast<int>(wParam);
    // The rectangle carries the request in: the area code in `left` and, for sub-items, the column
    // in `top`. Both must be read before the result overwrites them.
    const int column = subItem ? rect->top : 0;
    const int area = rect->left;
    // Without columns there is no cell to measure, so even column 0 is refused.
    if (column < 0 || column >= std::max(1, layout.Columns()) || layout.Columns() == 0)
        return FALSE;
    if (area == LVIR_ICON)
        *rect = layout.Icon(row, column);
    else if (area == LVIR_LABEL)
        *rect = layout.Label(row, column);
    else // a whole row for the first column, as the platform's list gives it
        *rect = column == 0 ? layout.Bounds(row) : layout.Cell(row, column);
    return TRUE;
}

} // namespace

// Reports the latest recorded paint, not the current contents: a text changed since then shows up
// after the next paint. FALSE for a cell that has not been painted or whose record a row deletion
// cleared.
BOOL GetCellPaint(HWND list, int row, int column, SCellPaint *paint)
{
    SListState *state = StateOf(list);
    if (!state || !paint)
        return FALSE;
    auto found = state->paints.find({row, column});
    if (found == state->paints.end())
        return FALSE;
    *paint = found->second;
    return TRUE;
}

LRESULT ListViewWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    SListState *state = StateOf(hwnd);
    if (!state)
        return 0;
    // Meaningful only for the messages that pass an LVITEM; other cases read lParam in their own
    // way.
    auto *item = reinterpret_cast<LVITEM *>(lParam);
    switch (message) {
    case WM_CREATE:
        // Created with no size, as CLayout works out the header's height from the font instead of
        // from this window.
        state->header = CreateWindowEx(0, "SysHeader32", "", WS_CHILD | WS_VISIBLE | HDS_BUTTONS, 0, 0, 0, 0, hwnd,
                                       nullptr, nullptr, nullptr);
        return 0;
    case WM_DESTROY:
        state->rows.clear();
        return 0;
    case WM_PAINT:
        Paint(hwnd, *state);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        Press(hwnd, *state, message, lParam);
        return 0;
    // Other keys do nothing and are not passed to DefWindowProc.
    case WM_KEYDOWN:
        if (wParam == VK_UP || wParam == VK_DOWN)
            MoveFocus(hwnd, *state, wParam == VK_UP ? -1 : 1);
        return 0;
    case WM_GETDLGCODE:
        // Asks a dialog to leave arrow keys and characters to the list; otherwise the dialog would
        // use the arrows to move between controls.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        NotifyParentOfFocus(hwnd, message);
        return 0;
    case LVM_GETHEADER:
        return reinterpret_cast<LRESULT>(state->header);
    case LVM_INSERTCOLUMN:
    case LVM_SETCOLUMN:
    case LVM_GETCOLUMN:
        return lParam ? Column(hwnd, *state, message, wParam, reinterpret_cast<LVCOLUMN *>(lParam)) : FALSE;
    case LVM_DELETECOLUMN:
        // The header goes first: if it refuses the index, the rows are untouched and still match
        // the columns.
        if (!SendMessage(state->header, HDM_DELETEITEM, wParam, 0))
            return FALSE;
        for (SRow &row : state->rows) {
            if (row.texts.size() <= 1 || wParam >= row.texts.size())
                continue; // a row keeps its first cell
            row.texts.erase(row.texts.begin() + static_cast<std::ptrdiff_t>(wParam));
            row.images.erase(row.images.begin() + static_cast<std::ptrdiff_t>(wParam));
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case LVM_GETCOLUMNWIDTH: {
        const auto columns = HeaderItems(state->header);
        return wParam < columns.size() ? columns[wParam].width : 0;
    }
    case LVM_SETCOLUMNWIDTH:
        return ColumnWidth(hwnd, *state, wParam, lParam);
    case LVM_INSERTITEM:
        return item ? InsertItem(hwnd, *state, *item) : -1;
    case LVM_SETITEM:
        return item ? SetItem(hwnd, *state, *item) : FALSE;
    case LVM_GETITEM:
        return item ? GetItem(*state, *item) : FALSE;
    case LVM_SETITEMTEXT:
    case LVM_GETITEMTEXT: {
        if (!item)
            return FALSE;
        // Works on a copy, because the row comes in wParam and the mask may be unset; the caller's
        // structure stays as it was, but its text buffer is the one filled.
        LVITEM text = *item;
        text.iItem = static_cast<int>(wParam);
        text.mask = LVIF_TEXT;
        if (message == LVM_SETITEMTEXT)
            return SetItem(hwnd, *state, text);
        // Returns the length of the text as it stands in the buffer, so a cut text reports its cut
        // length; GetItemText relies on this.
        return GetItem(*state, text) ? static_cast<LRESULT>(std::strlen(text.pszText ? text.pszText : "")) : 0;
    }
    case LVM_DELETEITEM:
        if (!ValidRow(*state, static_cast<std::intptr_t>(wParam)))
            return FALSE;
        state->rows.erase(state->rows.begin() + static_cast<std::ptrdiff_t>(wParam));
        // The rows below move up by one, so records kept by row number would describe the wrong
        // rows.
        state->paints.clear();
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case LVM_DELETEALLITEMS:
        state->rows.clear();
        state->paints.clear();
        state->topRow = 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case LVM_GETITEMCOUNT:
        return static_cast<LRESULT>(state->rows.size());
    case LVM_SETITEMSTATE:
        if (!item)
            return FALSE;
        // Row -1 applies the change to every row.
        if (static_cast<std::intptr_t>(wParam) == -1) {
            for (SRow &row : state->rows)
                row.state = (row.state & ~item->stateMask) | (item->state & item->stateMask);
        } else if (ValidRow(*state, static_cast<std::intptr_t>(wParam))) {
            SetState(*state, wParam, item->state, item->stateMask);
        } else {
            return FALSE;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case LVM_GETITEMSTATE:
        return ValidRow(*state, static_cast<std::intptr_t>(wParam)) ? state->rows[wParam].state & static_cast<UINT>(lParam) : 0;
    case LVM_GETNEXTITEM:
        return GetNextItem(*state, static_cast<std::intptr_t>(wParam), static_cast<UINT>(lParam));
    case LVM_GETSELECTEDCOUNT:
        return std::count_if(state->rows.begin(), state->rows.end(), [](const SRow &row) { return row.state & LVIS_SELECTED; });
    case LVM_SETIMAGELIST:
        if (wParam > LVSIL_SMALL + 1)
            return 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        // Returns the previous list, so the caller can put it back or destroy it.
        return reinterpret_cast<LRESULT>(std::exchange(state->imageLists[wParam], reinterpret_cast<HIMAGELIST>(lParam)));
    case LVM_GETIMAGELIST:
        return wParam <= LVSIL_SMALL + 1 ? reinterpret_cast<LRESULT>(state->imageLists[wParam]) : 0;
    case LVM_GETITEMRECT:
    case LVM_GETSUBITEMRECT:
        return Rectangle(hwnd, *state, wParam, reinterpret_cast<RECT *>(lParam), message == LVM_GETSUBITEMRECT);
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
        auto *info = reinterpret_cast<LVHITTESTINFO *>(lParam);
        if (!info)
            return -1;
        const LVHITTESTINFO hit = CLayout(hwnd, *state).HitTest(info->pt);
        info->flags = hit.flags;
        info->iItem = hit.iItem;
        // The plain hit test leaves `iSubItem` alone; only the sub-item form reports the column.
        if (message == LVM_SUBITEMHITTEST)
            info->iSubItem = hit.iSubItem;
        return hit.iItem;
    }
    case LVM_SCROLL:
        // The cast to a signed type restores a negative distance, so the list can scroll left.
        Scroll(hwnd, *state, static_cast<int>(static_cast<std::intptr_t>(wParam)), static_cast<int>(lParam));
        return TRUE;
    case LVM_ENSUREVISIBLE:
        return EnsureVisible(hwnd, *state, static_cast<std::intptr_t>(wParam));
    case LVM_REDRAWITEMS:
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case LVM_GETTOPINDEX:
        return state->topRow;
    case LVM_GETCOUNTPERPAGE:
        return CLayout(hwnd, *state).PerPage();
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        // A mask of 0 means all bits, so the new style replaces the old one whole; otherwise bits
        // outside the mask are kept.
        const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
        const DWORD before = state->exStyle;
        state->exStyle = (before & ~mask) | (static_cast<DWORD>(lParam) & mask);
        InvalidateRect(hwnd, nullptr, TRUE);
        return before;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return state->exStyle;
    case LVM_SETTOOLTIPS:
        return reinterpret_cast<LRESULT>(std::exchange(state->toolTips, reinterpret_cast<HWND>(wParam)));
    case LVM_GETTOOLTIPS:
        return reinterpret_cast<LRESULT>(state->toolTips);
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

int CListCtrl::InsertColumn(int column, const std::string &heading, int format, int width, int subItem)
{
    LVCOLUMN info;
    // A negative width or sub-item is left out of the mask, and a column inserted without a width
    // starts at 0.
    info.mask = LVCF_TEXT | LVCF_FMT | (width >= 0 ? LVCF_WIDTH : 0) | (subItem >= 0 ? LVCF_SUBITEM : 0);
    info.pszText = const_cast<LPSTR>(heading.c_str());
    info.fmt = format;
    info.cx = width;
    info.iSubItem = subItem;
    return static_cast<int>(Send(LVM_INSERTCOLUMN, column, &info));
}

CHeaderCtrl *CListCtrl::GetHeaderCtrl() const
{
    const HWND header = reinterpret_cast<HWND>(Send(LVM_GETHEADER, 0, nullptr));
    // The wrapper is attached on first use and again only if the window differs, so repeated calls
    // do not subclass the same header twice. The returned pointer belongs to this control.
    if (header && m_header.m_hWnd != header)
        m_header.SubclassWindow(header);
    return header ? &m_header : nullptr;
}

int CListCtrl::InsertItem(int index, const std::string &text, int image)
{
    LVITEM item;
    // With a negative image number the flag stays off and the new cell keeps -1, no image.
    item.mask = LVIF_TEXT | (image >= 0 ? LVIF_IMAGE : 0);
    item.iItem = index;
    item.pszText = const_cast<LPSTR>(text.c_str());
    item.iImage = image;
    return InsertItem(&item);
}

BOOL CListCtrl::SetItemText(int row, int column, const std::string &text)
{
    // The mask and row are left unset here, as the LVM_SETITEMTEXT handler fills in both.
    LVITEM item;
    item.iSubItem = column;
    item.pszText = const_cast<LPSTR>(text.c_str());
    return static_cast<BOOL>(Send(LVM_SETITEMTEXT, row, &item));
}

CString CListCtrl::GetItemText(int row, int column) const
{
    LVITEM item;
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    // Tries 256, 1024, 4096 and so on, because a cut text cannot be told from one that just fits.
    for (int size = 256;; size *= 4) {
        std::string text(static_cast<std::size_t>(size), '\0');
        item.pszText = text.data();
        item.cchTextMax = size;
        const auto length = static_cast<std::size_t>(Send(LVM_GETITEMTEXT, row, &item));
        // Accepts a text only with room to spare: in 256 bytes a length of 254 is taken, while 255
        // may be a cut text and is read again with 1024. A missing row reports 0 and gives an
        // empty string.
        if (length + 1 < static_cast<std::size_t>(size)) {
            text.resize(length);
            return CString(text);
        }
    }
}

BOOL CListCtrl::SetItemData(int row, DWORD_PTR data)
{
    LVITEM item;
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.lParam = static_cast<LPARAM>(data);
    return SetItem(&item);
}

DWORD_PTR CListCtrl::GetItemData(int row) const
{
    LVITEM item;
    item.mask = LVIF_PARAM;
    item.iItem = row;
    // An invalid row also gives 0, so 0 as stored data looks the same as no such row.
    return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}

BOOL CListCtrl::SetItemState(int row, UINT state, UINT mask)
{
    LVITEM item;
    item.state = state;
    item.stateMask = mask;
    return static_cast<BOOL>(Send(LVM_SETITEMSTATE, row, &item));
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const
{
    // A position is the row + 1, so that the first row is not the null position.
    const int row = GetNextItem(-1, LVNI_SELECTED);
    return reinterpret_cast<POSITION>(static_cast<std::intptr_t>(row + 1));
}

int CListCtrl::GetNextSelectedItem(POSITION &position) const
{
    // Returns the row the position names and moves the position to the next selected one. With
    // rows 2 and 5 selected, position 3 returns 2 and becomes 6; then 5 is returned and the
    // position becomes null. Stop there: a null position returns -1 and starts over from the first
    // selected row.
    const int row = static_cast<int>(reinterpret_cast<std::intptr_t>(position)) - 1;
    position = reinterpret_cast<POSITION>(static_cast<std::intptr_t>(GetNextItem(row, LVNI_SELECTED) + 1));
    return row;
}

HIMAGELIST CListCtrl::SetImageList(CImageList *list, int which)
{
    // A null `list` takes the images away. Only the handle is stored, so the CImageList must
    // outlive its use here.
    return reinterpret_cast<HIMAGELIST>(
        SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr)));
}

BOOL CListCtrl::GetItemRect(int row, RECT *rect, UINT code) const
{
    if (!rect)
        return FALSE;
    // The area code travels in `left`, where the handler reads it before writing the result.
    rect->left = static_cast<LONG>(code);
    return static_cast<BOOL>(Send(LVM_GETITEMRECT, row, rect));
}

BOOL CListCtrl::GetSubItemRect(int row, int column, int area, RECT &rect) const
{
    // On FALSE the rectangle still holds these request values, so check the result before using
    // it.
    rect.top = column;
    rect.left = area;
    return static_cast<BOOL>(Send(LVM_GETSUBITEMRECT, row, &rect));
}

int CListCtrl::HitTest(POINT point, UINT *flags) const
{
    LVHITTESTINFO info;
    info.pt = point;
    const int row = HitTest(&info);
    if (flags)
        *flags = info.flags;
    return row;
}
