/*
 * Adds check boxes, in-place editors and per-cell tooltips to a report-style list, keeping a
 * record for each described cell beside the list's own text. A press marks the edit cell, a double
 * click opens an editor there, and the editor's messages store the text and tell the parent.
 * Change and select messages are sent, not posted, so the parent may change the list meanwhile and
 * records are looked up again where still needed. Ended editors lose their window at once and
 * their object later, by a message the list posts to itself.
 */
#include "dialogs/ListControlEx.h"

#include "platform/image/Bitmap.h"
#include "platform/ui/Focus.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/RegisteredMessages.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <utility>

namespace {

constexpr int kEditorId = 99;
constexpr int kUncheckedImage = 1;
constexpr int kCheckedImage = 2;
// Columns this narrow or narrower never edit.
constexpr int kNarrowestEditable = 4;

// Ended editors are freed on this message, posted to the list itself.
UINT FreeEditorsMessage()
{
    static const UINT message = RegisterWindowMessage("CListControlEx.FreeEditors");
    return message;
}

std::string CellError(const char *format, int row, int column)
{
    char text[128];
    std::snprintf(text, sizeof text, format, row, column);
    return text;
}

POINT PointOf(LPARAM lParam) { return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}; }

} // namespace

UINT CListControlEx::ItemSelectMessage()
{
    static const UINT message = RegisterWindowMessage("WM_LIST_ITEM_SELECT");
    return message;
}

UINT CListControlEx::ItemChangedMessage()
{
    static const UINT message = RegisterWindowMessage("WM_LIST_ITEM_CHANGED");
    return message;
}

CListControlEx::CListControlEx()
{
    m_cells.SetEditorCloser([this](CellDetails &cell) { CloseEditor(cell); });
    OnMessage(CListControlEdit::KillFocusMessage(), [this](WPARAM, LPARAM) { return OnKillFocus(); });
    OnMessage(CListControlEdit::EscapeMessage(), [this](WPARAM, LPARAM) { return OnEscape(); });
    OnMessage(CListControlEdit::DestroyedMessage(), [this](WPARAM, LPARAM) {
        // Posted, so the parent hears of it after the editor's teardown has unwound; row and
        // column are those marked when the window went.
        if (CWnd *parent = GetParent())
            parent->PostMessage(CListControlEdit::DestroyedMessage(), static_cast<WPARAM>(m_editRow), m_editColumn);
        return LRESULT(0);
    });
    OnMessage(FreeEditorsMessage(), [this](WPARAM, LPARAM) {
        // An editor with a live window is kept, so a sweep that comes late, or twice, does not
        // free one opened since. One whose window was never made goes here too.
        std::erase_if(m_editors, [](const auto &editor) { return !editor->m_hWnd; });
        return LRESULT(0);
    });
    OnMessage(WM_LBUTTONDOWN, [this](WPARAM wParam, LPARAM lParam) {
        // The edit cell is marked before the default handling, which is where the list raises its
        // click notification.
        OnLeftButtonDown(lParam);
        return DefWindowProc(WM_LBUTTONDOWN, wParam, lParam);
    });
    OnMessage(WM_MOUSEMOVE, [this](WPARAM wParam, LPARAM lParam) {
        OnMouseMove(lParam);
        return DefWindowProc(WM_MOUSEMOVE, wParam, lParam);
    });
    OnMessage(WM_NOTIFY, [this](WPARAM, LPARAM lParam) {
        AnswerTip(reinterpret_cast<NMHDR *>(lParam));
        return LRESULT(0);
    });
}

CListControlEx::~CListControlEx()
{
    if (m_hWnd)
        DestroyWindow();
}

void CListControlEx::PreSubclassWindow()
{
    // The list's own tips give way to a tooltip control of its own, shown even when inactive.
    EnableToolTips(FALSE);
    m_toolTip.Create(this, TTS_ALWAYSTIP);
}

void CListControlEx::Init(UINT bitmapId, const std::string &emptyCellText, bool allowDuplicates)
{
    m_emptyCellText = emptyCellText;
    m_allowDuplicates = allowDuplicates ? 1 : 0;
    // Sub-item cells need report view; the list's own label editing is turned off as it would
    // compete with the cell editors.
    ModifyStyle(LVS_EDITLABELS | LVS_TYPEMASK, LVS_REPORT);
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES);
    m_checkImages.Create(13, 13, ILC_COLOR24 | ILC_MASK, 3, 1);
    CBitmap bitmap;
    // Magenta becomes transparent. The strip has to hold at least three 13 pixel images, as boxes
    // are drawn from indexes 1 and 2; without the bitmap no box shows.
    if (bitmap.LoadBitmap(bitmapId))
        m_checkImages.Add(&bitmap, 0xFF00FF);
}

void CListControlEx::TellParent(UINT message, int row, int column)
{
    if (CWnd *parent = GetParent())
        parent->SendMessage(message, static_cast<WPARAM>(row), column);
}

std::string CListControlEx::ShownText(int row, int column) const { return GetItemText(row, column); }

void CListControlEx::SetShownText(int row, int column, const std::string &text) { SetItemText(row, column, text); }

void CListControlEx::AddEditCell(int row, int column, const std::string &text, const std::string &, const std::string &tooltip)
{
    if (row < 0 || column < 0)
        return;
    CellDetails cell;
    cell.row = row;
    cell.column = column;
    cell.editable = 1;
    cell.text = text;
    cell.tooltip = tooltip;
    m_cells.Add(cell);
    // The record keeps the plain text, while an empty cell shows the placeholder. Column 0 creates
    // the row, so it has to be added before the row's other columns. Records already held are not
    // renumbered, so new rows belong at the end.
    const std::string shown = text.empty() ? m_emptyCellText : text;
    if (column == 0)
        InsertItem(row, shown);
    else
        SetShownText(row, column, shown);
    RedrawCell(row, column);
}

void CListControlEx::AddCheckBoxCell(int row, int column, int checked, const std::string &tooltip)
{
    if (row < 0 || column < 0)
        return;
    // Column 0 appends a row whatever row was given, so the given row has to equal the item count
    // for the record to match.
    if (column == 0)
        InsertItem(GetItemCount(), "");
    CellDetails cell;
    cell.row = row;
    cell.column = column;
    cell.checkState = checked ? 1 : 0;
    cell.tooltip = tooltip;
    m_cells.Add(cell);
}

std::string CListControlEx::GetCellText(int row, int column)
{
    const CellDetails *cell = m_cells.Find(row, column);
    if (!cell)
        throw std::runtime_error(CellError("The cell defined by Row %d and Column %d does not exist", row, column));
    return cell->text;
}

int CListControlEx::GetCheckState(int row, int column)
{
    const CellDetails *cell = m_cells.Find(row, column);
    if (!cell)
        throw std::runtime_error(CellError("The cell defined by Row %d and Column %d does not exist", row, column));
    if (cell->checkState < 0)
        throw std::runtime_error(CellError("The cell defined by Row %d and Column %d is not a checkbox", row, column));
    return cell->checkState;
}

void CListControlEx::SetCellText(int row, int column, const std::string &text)
{
    if (CellDetails *cell = m_cells.Find(row, column))
        cell->text = text;
}

void CListControlEx::SetCellAndItemText(int row, int column, const std::string &text)
{
    if (CellDetails *cell = m_cells.Find(row, column))
        cell->text = text;
    SetShownText(row, column, text);
}

BOOL CListControlEx::DeleteItem(int row)
{
    // The records go first, so the row's open editor is closed while the row still exists. The
    // remembered click is dropped because later rows move up.
    m_cells.DeleteRow(row);
    m_lastRow = m_lastColumn = -1;
    return CListCtrl::DeleteItem(row);
}

BOOL CListControlEx::DeleteAllItems()
{
    m_cells.Empty();
    m_lastRow = m_lastColumn = -1;
    return CListCtrl::DeleteAllItems();
}

int CListControlEx::GetColumnCount() const
{
    const CHeaderCtrl *header = GetHeaderCtrl();
    return header ? header->GetItemCount() : 0;
}

void CListControlEx::RedrawCell(int row, int column)
{
    if (row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount())
        return;
    RECT cell;
    GetSubItemRect(row, column, LVIR_BOUNDS, cell);
    if (column == 0) { // the first column's bounds are the row's
        cell.right = cell.left + GetColumnWidth(0);
    }
    cell.left -= 2;
    cell.top -= 2;
    cell.right += 2;
    cell.bottom += 2;
    InvalidateRect(&cell);
    UpdateWindow();
}

void CListControlEx::BeginCellEdit(int row, int column)
{
    if (row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount())
        return;
    const int width = GetColumnWidth(column);
    CellDetails *cell = m_cells.Find(row, column);
    if (width <= kNarrowestEditable || !cell || !cell->editable || !EnsureVisible(row, TRUE))
        return;
    int left = 0;
    // Column offsets count from the row's left edge, which is negative when scrolled: widths 100
    // and 80 put column 2 at 180, and a row left of -50 puts the cell at 130 in the client area.
    for (int at = 0; at < column; ++at)
        left += GetColumnWidth(at);
    RECT rowRect;
    GetItemRect(row, &rowRect, LVIR_BOUNDS);
    RECT client;
    GetClientRect(&client);
    const int cellLeft = left + rowRect.left;
    if (cellLeft < 0 || cellLeft > client.right) {
        // Scrolling by the cell's own offset brings it to the left edge as far as the list can
        // scroll; the row rectangle is stale after that and is read again.
        Scroll(SIZE{cellLeft, 0});
        GetItemRect(row, &rowRect, LVIR_BOUNDS);
    }
    RECT editRect = rowRect;
    editRect.bottom += 1;
    editRect.left = rowRect.left + left + 2;
    editRect.right = std::min<LONG>(editRect.left + width - 4, client.right);
    LVCOLUMN info;
    info.mask = LVCF_FMT;
    GetColumn(column, &info);
    static const DWORD kAlignments[] = {ES_LEFT, ES_RIGHT, ES_CENTER}; // by LVCFMT_LEFT, RIGHT, CENTER
    const DWORD style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | kAlignments[std::min(info.fmt & LVCFMT_JUSTIFYMASK, 2)];
    const std::string shown = ShownText(row, column);
    // The placeholder is not the cell's text, so the editor starts empty in its place.
    const std::string initial = shown == m_emptyCellText ? std::string() : shown;
    auto editor = std::make_unique<CListControlEdit>(this, initial, m_hintText);
    // The editor takes the focus as it is made; the record holds it from then on.
    cell->editor = editor.get();
    // Moving the unique_ptr leaves the editor at the same address, so the record's pointer holds.
    // The list owns the object before Create, whose focus change can already run handlers.
    m_editors.push_back(std::move(editor));
    if (!cell->editor->Create(style, editRect, this, kEditorId))
        cell->editor = nullptr;
}

void CListControlEx::CloseEditor(CellDetails &cell)
{
    // The record lets go first: destroying the window sends focus-loss and destroyed messages back
    // to this list, and OnKillFocus must then find no open editor. The object is not deleted here,
    // as one of its handlers may still be on the stack.
    CListControlEdit *editor = std::exchange(cell.editor, nullptr);
    if (!editor)
        return;
    editor->DestroyWindow();
    if (m_hWnd)
        PostMessage(FreeEditorsMessage());
}

std::string CListControlEx::EndCellEdit(int row, int column)
{
    CellDetails *cell = m_cells.Find(row, column);
    if (!cell || !cell->editable || !cell->editor)
        return {};
    const std::string text = cell->editor->GetWindowText();
    CloseEditor(*cell);
    return text;
}

bool CListControlEx::IsDuplicate(const std::string &text)
{
    // Only column 0 is compared, whichever column was edited, and the edited row counts too:
    // entering an unchanged first-column text is a duplicate.
    for (int row = 0; row < GetItemCount(); ++row)
        if (const CellDetails *first = m_cells.Find(row, 0); first && first->text == text)
            return true;
    return false;
}

LRESULT CListControlEx::OnKillFocus()
{
    const int row = m_editRow;
    const int column = m_editColumn;
    CellDetails *cell = m_cells.Find(row, column);
    if (!cell || !cell->editor)
        return 0;
    const std::string text = EndCellEdit(row, column);
    // The editor is closed by now, so a refused text is dropped and the record and shown text stay
    // as they were.
    if (!m_allowDuplicates && IsDuplicate(text))
        return -1;
    // An empty entry keeps the old value. The record is updated before the parent is told, so a
    // parent that reads the cell gets the new text.
    if (!text.empty()) {
        if (text != cell->text) {
            cell->text = text;
            TellParent(ItemChangedMessage(), row, column);
        }
        // The parent may have changed the list: the record is looked up again.
        if (CellDetails *again = m_cells.Find(row, column))
            again->text = text;
        // Record and item both get the typed text last, so it wins over a value the parent gave
        // this cell in its handler.
        SetShownText(row, column, text);
    }
    RedrawCell(row, column);
    return 0;
}

LRESULT CListControlEx::OnEscape()
{
    const int row = m_editRow;
    const int column = m_editColumn;
    CellDetails *cell = m_cells.Find(row, column);
    if (!cell || !cell->editor)
        return 0;
    // The item still shows the text from before the edit. If it shows nothing, the placeholder
    // goes into both the item and the record.
    const std::string shown = ShownText(row, column);
    CloseEditor(*cell);
    const std::string restored = shown.empty() ? m_emptyCellText : shown;
    cell->text = restored;
    SetShownText(row, column, restored);
    RedrawCell(row, column);
    return 0;
}

void CListControlEx::OnLeftButtonDown(LPARAM lParam)
{
    LVHITTESTINFO hit;
    hit.pt = PointOf(lParam);
    if (SubItemHitTest(&hit) < 0 || !(hit.flags & LVHT_ONITEMLABEL))
        return;
    if (hit.iItem == m_editRow && hit.iSubItem == m_editColumn)
        return;
    // An editor still open is closed without keeping its text, and before the mark moves, so that
    // the destroyed message names the old cell.
    if (CellDetails *edited = m_cells.Find(m_editRow, m_editColumn))
        CloseEditor(*edited);
    m_editRow = hit.iItem;
    m_editColumn = hit.iSubItem;
}

void CListControlEx::OnClick(const NMITEMACTIVATE &click)
{
    if (click.iItem < 0)
        return;
    if (m_lastRow != click.iItem)
        if (CellDetails *last = m_cells.Find(m_lastRow, m_lastColumn)) {
            // Leaving a row reports its last clicked cell when the value changed since it was
            // remembered: "10" remembered and "12" held sends a change, and "12" is remembered
            // next. With nothing remembered yet, the value is just stored.
            if (!last->rememberedText.empty() && last->rememberedText != last->text)
                TellParent(ItemChangedMessage(), last->row, last->column);
            if ((last = m_cells.Find(m_lastRow, m_lastColumn)))
                last->rememberedText = last->text;
        }
    m_lastRow = click.iItem;
    m_lastColumn = click.iSubItem;
    if (CellDetails *cell = m_cells.Find(click.iItem, click.iSubItem); cell && cell->checkState >= 0) {
        // The state flips before the redraw, which paints from it, and before the parent is told.
        // The select message follows the change message.
        cell->checkState = cell->checkState ? 0 : 1;
        RedrawItems(click.iItem, click.iItem);
        UpdateWindow();
        TellParent(ItemChangedMessage(), click.iItem, click.iSubItem);
    }
    TellParent(ItemSelectMessage(), click.iItem, click.iSubItem);
}

void CListControlEx::EditAsDoubleClick(CellDetails &cell)
{
    const int row = cell.row;
    const int column = cell.column;
    if (row != m_editRow || column != m_editColumn) {
        if (CellDetails *edited = m_cells.Find(m_editRow, m_editColumn))
            CloseEditor(*edited);
        m_editRow = row;
        m_editColumn = column;
    }
    BeginCellEdit(row, column);
}

void CListControlEx::OnDoubleClick(const NMITEMACTIVATE &click)
{
    if (click.iItem < 0)
        return;
    m_lastRow = click.iItem;
    m_lastColumn = click.iSubItem;
    if (CellDetails *cell = m_cells.Find(click.iItem, click.iSubItem); cell && cell->editable && cell->checkState < 0)
        EditAsDoubleClick(*cell);
    TellParent(ItemSelectMessage(), click.iItem, click.iSubItem);
}

void CListControlEx::EditLastRowCell(int column)
{
    const int row = GetItemCount() - 1;
    CellDetails *cell = m_cells.Find(row, column);
    if (!cell)
        return;
    if (cell->editable && cell->checkState < 0) {
        EditAsDoubleClick(*cell);
        m_lastRow = row;
        m_lastColumn = column;
    }
    TellParent(ItemSelectMessage(), row, column);
}

void CListControlEx::OnMouseMove(LPARAM lParam)
{
    // Stored on every move, since the tooltip's request for text carries no position and AnswerTip
    // tests this point.
    m_mouse = PointOf(lParam);
    LVHITTESTINFO hit;
    hit.pt = m_mouse;
    SubItemHitTest(&hit);
    if (hit.iItem == m_hoverRow && hit.iSubItem == m_hoverColumn)
        return;
    // Removing and adding the tool restarts the tooltip for the new cell; moves inside one cell
    // return above and leave the tip alone.
    m_toolTip.DelTool(this);
    m_toolTip.Activate(FALSE);
    m_hoverRow = hit.iItem;
    m_hoverColumn = hit.iSubItem;
    if (m_hoverRow >= 0 && m_hoverColumn >= 0) {
        m_toolTip.AddTool(this);
        m_toolTip.Activate(TRUE);
    }
}

void CListControlEx::AnswerTip(NMHDR *request)
{
    if (!request || (request->code != TTN_GETDISPINFOW && request->code != TTN_GETDISPINFOA))
        return;
    LVHITTESTINFO hit;
    hit.pt = m_mouse;
    const int row = SubItemHitTest(&hit);
    const CellDetails *cell = row >= 0 && (hit.flags & LVHT_ONITEMLABEL) ? m_cells.Find(row, hit.iSubItem) : nullptr;
    const bool answer = cell && !cell->tooltip.empty();
    if (request->code == TTN_GETDISPINFOW) {
        auto *wide = reinterpret_cast<NMTTDISPINFOW *>(request);
        // The tooltip reads through the pointer after this returns, so the text lives in a member.
        // Longer tips are cut at kMaxTipLength.
        m_wideTip = answer ? Utf8ToUtf16(cell->tooltip).substr(0, kMaxTipLength) : std::u16string();
        wide->lpszText = answer ? m_wideTip.data() : nullptr;
        wide->szText[0] = u'\0';
    } else {
        auto *narrow = reinterpret_cast<NMTTDISPINFOA *>(request);
        m_narrowTip = answer ? cell->tooltip.substr(0, kMaxTipLength) : std::string();
        narrow->lpszText = answer ? m_narrowTip.data() : nullptr;
        narrow->szText[0] = '\0';
    }
}

LRESULT CListControlEx::CustomDraw(NMLVCUSTOMDRAW &draw)
{
    switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        // Each answer asks for the next stage: list, item, sub-item, then after the sub-item's own
        // painting. Leaving one out would stop the boxes from being drawn.
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        return CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPOSTPAINT | CDDS_SUBITEM: {
        const int row = static_cast<int>(draw.nmcd.dwItemSpec);
        const CellDetails *cell = m_cells.Find(row, draw.iSubItem);
        if (!cell || cell->checkState < 0)
            return CDRF_DODEFAULT;
        RECT icon;
        GetSubItemRect(row, draw.iSubItem, LVIR_ICON, icon);
        const int width = GetColumnWidth(draw.iSubItem);
        // A 40 pixel column starts the box 20 pixels in; one under 12 pixels wide starts it 2 in.
        const int x = icon.left + (width < 12 ? 2 : width / 2);
        ImageList_Draw(m_checkImages, cell->checkState ? kCheckedImage : kUncheckedImage, draw.nmcd.hdc, x, icon.top,
                       ILD_TRANSPARENT);
        return CDRF_DODEFAULT;
    }
    default:
        return CDRF_DODEFAULT;
    }
}

BOOL CListControlEx::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result)
{
    auto *header = reinterpret_cast<NMHDR *>(lParam);
    if (message != WM_NOTIFY || !header)
        return CListCtrl::OnChildNotify(message, wParam, lParam, result);
    *result = 0;
    if (header->code == NM_CUSTOMDRAW) {
        *result = CustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW *>(lParam));
        return TRUE;
    }
    if (header->code == NM_CLICK || header->code == NM_DBLCLK) {
        const NMITEMACTIVATE click = *reinterpret_cast<NMITEMACTIVATE *>(lParam);
        if (header->code == NM_CLICK)
            OnClick(click);
        else
            OnDoubleClick(click);
        return FALSE; // the parent hears of the click too
    }
    return FALSE;
}

BOOL CListControlEx::PreTranslateMessage(MSG *message)
{
    // The tooltip control sees the list's mouse messages by this relay; the message then goes on
    // as usual.
    if (m_toolTip.m_hWnd)
        m_toolTip.RelayEvent(message);
    return CListCtrl::PreTranslateMessage(message);
}
