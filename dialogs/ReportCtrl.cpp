/*
 * Implements a report list that keeps a heap record of colours and a user value behind each row
 * made by InsertRow, and lays one reusable edit control over the cell being edited. Mouse clicks
 * and keys lead to BeginCellEdit and EndCellEdit, which share m_editRow and m_editColumn; -1 there
 * means no edit is open. Operations that insert rows, replace text or rebuild the list close the
 * editor first, because its position would otherwise go stale. Column changes are mirrored in each
 * row's colour vectors, and custom drawing reads the colours from there.
 */
#include "dialogs/ReportCtrl.h"

#include "platform/ui/Focus.h"
#include "platform/ui/Gdi.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace {

constexpr int kDefaultWidth = 100;
// A sub-item image pushes the editor this far right.
constexpr int kImageWidth = 16;

// Pieces of `text` between `separator`s, empty ones left out.
std::vector<std::string> Pieces(const std::string &text, char separator)
{
    std::vector<std::string> pieces;
    std::istringstream stream(text);
    for (std::string piece; std::getline(stream, piece, separator);)
        if (!piece.empty())
            pieces.push_back(piece);
    return pieces;
}

// The editor's alignment of a column format: 0 left, 1 centred, 2 right.
int AlignmentOf(int format)
{
    static const std::map<int, int> kAlignments{{LVCFMT_CENTER, 1}, {LVCFMT_RIGHT, 2}};
    // The mask drops the other format bits, such as image flags, which would make the lookup miss.
    const auto found = kAlignments.find(format & LVCFMT_JUSTIFYMASK);
    return found == kAlignments.end() ? 0 : found->second;
}

int FormatOfSpecification(const std::string &field)
{
    static const std::map<std::string, int> kFormats{{"1", LVCFMT_CENTER}, {"2", LVCFMT_RIGHT}};
    // The text must match exactly: "2" means right-aligned, while " 2" or "02" falls back to left.
    const auto found = kFormats.find(field);
    return found == kFormats.end() ? LVCFMT_LEFT : found->second;
}

// Indexed by the result of AlignmentOf, so the order must stay left, centred, right.
constexpr DWORD kEditAlignmentStyles[] = {ES_LEFT, ES_CENTER, ES_RIGHT};

} // namespace

CReportCtrl::CReportCtrl() : m_edit(std::make_unique<CEdit>())
{
    for (UINT button : {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_MBUTTONDOWN, WM_MBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK})
        OnMessage(button, [this, button](WPARAM wParam, LPARAM lParam) { return OnButton(button, wParam, lParam); });
    OnMessage(WM_CREATE, [this](WPARAM wParam, LPARAM lParam) {
        ApplyForcedStyles();
        return DefWindowProc(WM_CREATE, wParam, lParam);
    });
    OnMessage(WM_DESTROY, [this](WPARAM wParam, LPARAM lParam) {
        // The records go while the items still exist, since the item data holds the only pointers
        // to them.
        FreeRows();
        m_edit->DestroyWindow();
        return DefWindowProc(WM_DESTROY, wParam, lParam);
    });
}

CReportCtrl::~CReportCtrl()
{
    // Destroying the window here lets the WM_DESTROY handler run while m_edit and the row records
    // can still be reached.
    if (m_hWnd)
        DestroyWindow();
}

DWORD CReportCtrl::ForcedStyle(DWORD style)
{
    // The view type is a two-bit value, so it is cleared before LVS_REPORT is added. Otherwise
    // small icon view (2) combined with report view (1) would give 3, which is list view.
    style &= ~(LVS_TYPEMASK | LVS_EDITLABELS | LVS_NOSCROLL);
    return style | WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LVS_REPORT;
}

void CReportCtrl::ApplyForcedStyles()
{
    SetWindowLongPtr(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(ForcedStyle(GetStyle())));
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
}

BOOL CReportCtrl::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id)
{
    // What PreCreateWindow does: the styles are forced before the window exists.
    if (!CreateEx(0, "SysListView32", "", ForcedStyle(style), rect, parent ? parent->m_hWnd : nullptr, id))
        return FALSE;
    ApplyForcedStyles();
    return TRUE;
}

void CReportCtrl::PreSubclassWindow() { ApplyForcedStyles(); }

// The qualified call fetches the raw item data; this class's own GetItemData returns the user
// value instead. A row added without InsertRow has no record and yields null.
SReportRow *CReportCtrl::RowData(int row) const { return reinterpret_cast<SReportRow *>(CListCtrl::GetItemData(row)); }

BOOL CReportCtrl::SetItemData(int row, DWORD_PTR data)
{
    SReportRow *record = RowData(row);
    if (!record)
        return FALSE;
    // The value goes into the record, because the list's own item data holds the record's address.
    // It is kept as a DWORD, so only the low 32 bits survive.
    record->userValue = static_cast<DWORD>(data);
    return TRUE;
}

DWORD_PTR CReportCtrl::GetItemData(int row) const
{
    const SReportRow *record = RowData(row);
    return record ? record->userValue : 0;
}

int CReportCtrl::InsertColumn(int column, const std::string &heading, int format, int width, int subItem)
{
    const int at = CListCtrl::InsertColumn(column, heading, format, width, subItem);
    if (at < 0)
        return at;
    // Existing rows get default colours at the index the list returned, which need not be the one
    // asked for. Colours of the columns to the right move along with their columns.
    for (int row = 0; row < GetItemCount(); ++row)
        if (SReportRow *record = RowData(row)) {
            record->textColours.insert(record->textColours.begin() + at, GetSysColor(COLOR_WINDOWTEXT));
            record->backColours.insert(record->backColours.begin() + at, GetSysColor(COLOR_WINDOW));
        }
    return at;
}

BOOL CReportCtrl::DeleteColumn(int column)
{
    if (!CListCtrl::DeleteColumn(column))
        return FALSE;
    // The size check passes over rows whose colours do not reach this column.
    for (int row = 0; row < GetItemCount(); ++row)
        if (SReportRow *record = RowData(row); record && column < static_cast<int>(record->textColours.size())) {
            record->textColours.erase(record->textColours.begin() + column);
            record->backColours.erase(record->backColours.begin() + column);
        }
    return TRUE;
}

bool CReportCtrl::SetColumns(const std::string &layout)
{
    // Rows go first, so removing the columns has no colour vectors to update. It also discards an
    // open edit without saving its text.
    DeleteRows(RowAll);
    while (GetHeaderCtrl() && GetHeaderCtrl()->GetItemCount() > 0)
        DeleteColumn(0);
    EndCellEdit(true);
    int made = 0;
    for (const std::string &part : Pieces(layout, ';')) {
        const std::vector<std::string> fields = Pieces(part, ',');
        if (fields.empty())
            continue;
        // "Name,150,2" gives a right-aligned column 150 wide; "Name" alone gives a left-aligned
        // one 100 wide.
        const int width = fields.size() > 1 ? std::atoi(fields[1].c_str()) : kDefaultWidth;
        const int format = fields.size() > 2 ? FormatOfSpecification(fields[2]) : LVCFMT_LEFT;
        // Only columns that were really made are counted, so a failed one leaves no gap in the
        // positions.
        if (InsertColumn(made, fields[0], format, width) >= 0)
            ++made;
    }
    return made > 0;
}

void CReportCtrl::SetEditable(bool editable)
{
    // The flag changes before the editor closes, so a parent reacting to the edited cell cannot
    // open a new edit.
    m_editable = editable;
    if (!editable)
        EndCellEdit(true);
}

void CReportCtrl::SetSortable(bool sortable)
{
    if (CHeaderCtrl *header = GetHeaderCtrl()) {
        // This only makes the headings act as push buttons; no sorting happens here.
        header->ModifyStyle(sortable ? 0 : HDS_BUTTONS, sortable ? HDS_BUTTONS : 0);
        header->Invalidate();
    }
}

int CReportCtrl::InsertRow(int index, const std::string &text)
{
    // Inserting above the edited row would shift it: with row 2 being edited, a new row 0 moves it
    // to 3 while m_editRow still says 2.
    EndCellEdit(true);
    const int row = InsertItem(index, text);
    if (row < 0)
        return -1;
    auto record = std::make_unique<SReportRow>();
    const int columns = GetHeaderCtrl() ? GetHeaderCtrl()->GetItemCount() : 0;
    record->textColours.assign(static_cast<std::size_t>(columns), GetSysColor(COLOR_WINDOWTEXT));
    record->backColours.assign(static_cast<std::size_t>(columns), GetSysColor(COLOR_WINDOW));
    // From here the list item holds the record, and FreeRows deletes it. Until this line the new
    // row has none, which RowData's callers allow for.
    CListCtrl::SetItemData(row, reinterpret_cast<DWORD_PTR>(record.release()));
    return row;
}

BOOL CReportCtrl::SetCellText(int row, int column, const std::string &text)
{
    // An editor left open on this cell would write its own text over the new one when it closed.
    EndCellEdit(true);
    return SetItemText(row, column, text);
}

void CReportCtrl::FreeRows()
{
    for (int row = 0; row < GetItemCount(); ++row) {
        delete RowData(row);
        // Clearing the pointer keeps a later FreeRows, such as the one at WM_DESTROY, from
        // deleting the record twice.
        CListCtrl::SetItemData(row, 0);
    }
}

int CReportCtrl::DeleteRows(DWORD which)
{
    if (!(which & RowAll) || !m_hWnd)
        return 0;
    // The text is dropped because its row is about to disappear.
    EndCellEdit(false);
    const int count = GetItemCount();
    SendMessage(WM_SETREDRAW, FALSE);
    FreeRows();
    DeleteAllItems();
    // Turning redraw back on does not repaint what changed meanwhile, hence the Invalidate.
    SendMessage(WM_SETREDRAW, TRUE);
    Invalidate();
    return count;
}

int CReportCtrl::CountRows(DWORD which) const { return (which & RowAll) ? GetItemCount() : 0; }

bool CReportCtrl::BeginCellEdit(int row, int column)
{
    CHeaderCtrl *header = GetHeaderCtrl();
    if (!m_editable || row < 0 || row >= GetItemCount() || !header || column < 0 || column >= header->GetItemCount())
        return false;
    // Asking for the cell already being edited succeeds and leaves the typed text alone.
    if (row == m_editRow && column == m_editColumn)
        return true;
    EndCellEdit(true);
    m_editRow = row;
    m_editColumn = column;
    // Item -1 addresses all rows, so the edited row ends up as the only selected one.
    SetItemState(-1, 0, LVIS_SELECTED);
    SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);

    LVCOLUMN info;
    info.mask = LVCF_FMT;
    GetColumn(column, &info);
    const int alignment = AlignmentOf(info.fmt);
    // The edit window is reused from cell to cell, but its alignment is a creation style, so a
    // column aligned differently needs a new window.
    if (alignment != m_editAlignment && m_edit->m_hWnd)
        m_edit->DestroyWindow();
    m_editAlignment = alignment;
    RECT cell;
    GetSubItemRect(row, column, LVIR_LABEL, cell);
    LVITEM item;
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iSubItem = column;
    // A sub-item's label rectangle includes its image, so a cell spanning 100 to 200 gets an
    // editor from 116 to 200. Column 0 needs no shift, as its label rectangle already leaves out
    // the icon.
    if (column > 0 && GetImageList(LVSIL_SMALL) && GetItem(&item) && item.iImage >= 0)
        cell.left += kImageWidth;
    if (!m_edit->m_hWnd) {
        const DWORD style = WS_CHILD | WS_BORDER | ES_AUTOHSCROLL | ES_NOHIDESEL | kEditAlignmentStyles[alignment];
        m_edit->CreateEx(0, "Edit", "", style, cell, m_hWnd, 0);
        m_edit->SetFont(GetFont(), FALSE);
    }
    m_edit->MoveWindow(&cell);
    m_edit->SetWindowText(std::string(GetItemText(row, column)));
    m_edit->ShowWindow(SW_SHOW);
    // Selects the whole text, so typing replaces it.
    m_edit->SetSel(0, -1);
    m_edit->SetFocus();
    return true;
}

bool CReportCtrl::EndCellEdit(bool keepText)
{
    if (m_editRow < 0)
        return false;
    const int row = m_editRow;
    const int column = m_editColumn;
    // The edit ends before anyone hears of it, so that a handler may start the next one.
    m_editRow = m_editColumn = -1;
    const std::string text = m_edit->m_hWnd ? m_edit->GetWindowText() : std::string();
    // The comparison reads the cell before it is overwritten. Unchanged or discarded text sends no
    // message and returns false.
    const bool changed = keepText && m_edit->m_hWnd && text != std::string(GetItemText(row, column));
    if (m_edit->m_hWnd) {
        // The list takes the focus only if the editor had it; closing an edit must not pull it
        // away from another window.
        const bool hadFocus = ::GetFocus() == m_edit->m_hWnd;
        m_edit->ShowWindow(SW_HIDE);
        if (hadFocus)
            SetFocus();
    }
    if (changed) {
        // The cell is updated before the parent is told, so its handler reads the new text.
        SetItemText(row, column, text);
        if (CWnd *parent = GetParent())
            parent->SendMessage(kCellEditedMessage, static_cast<WPARAM>(row), column);
    }
    return changed;
}

LRESULT CReportCtrl::OnButton(UINT message, WPARAM wParam, LPARAM lParam)
{
    LVHITTESTINFO hit;
    // Mouse coordinates are signed and can be negative, for instance left of the window, so each
    // half is widened through short.
    hit.pt = POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    const int row = SubItemHitTest(&hit);
    const bool wasEditing = IsEditing();
    const bool left = message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK;
    const UINT both = LVIS_SELECTED | LVIS_FOCUSED;
    // The state is read before default processing, which selects the clicked row; read afterwards,
    // a first click would already look like a second one.
    const bool wasCurrent = left && row >= 0 && GetItemState(row, both) == both;
    EndCellEdit(true);
    const LRESULT result = DefWindowProc(message, wParam, lParam);
    // A click that closed an editor does not open another. The window is checked again because
    // handlers run by the calls above may have destroyed it.
    if (left && m_editable && !wasEditing && wasCurrent && m_hWnd)
        BeginCellEdit(row, hit.iSubItem);
    return result;
}

BOOL CReportCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result)
{
    const auto *header = reinterpret_cast<const NMHDR *>(lParam);
    if (message != WM_NOTIFY || !header || header->code != NM_CUSTOMDRAW)
        return CListCtrl::OnChildNotify(message, wParam, lParam, result);
    auto *draw = reinterpret_cast<NMLVCUSTOMDRAW *>(lParam);
    *result = CDRF_DODEFAULT;
    // The list asks in stages: the answer for the whole control requests a call per row, and the
    // answer for a row requests one per cell, where the colours are set.
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
        *result = CDRF_NOTIFYITEMDRAW;
    } else if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        *result = CDRF_NOTIFYSUBITEMDRAW;
    } else if (draw->nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
        const SReportRow *record = RowData(static_cast<int>(draw->nmcd.dwItemSpec));
        const auto column = static_cast<std::size_t>(draw->iSubItem);
        if (record && column < record->textColours.size()) {
            // A disabled control greys the text but keeps each cell's background colour.
            draw->clrText = IsWindowEnabled() ? record->textColours[column] : GetSysColor(COLOR_GRAYTEXT);
            draw->clrTextBk = record->backColours[column];
        } else if (!IsWindowEnabled()) {
            draw->clrText = GetSysColor(COLOR_GRAYTEXT);
        }
    }
    return TRUE;
}

bool CReportCtrl::KeyWhileEditing(UINT key)
{
    // Copied first because EndCellEdit resets both members to -1.
    const int row = m_editRow;
    const int column = m_editColumn;
    switch (key) {
    case VK_TAB: {
        EndCellEdit(true);
        const int columns = GetHeaderCtrl() ? GetHeaderCtrl()->GetItemCount() : 1;
        // Tab stays in the row and wraps: with three columns, column 2 leads to (2 + 1) % 3 = 0.
        // The lower bound of 1 avoids a division by zero.
        BeginCellEdit(row, (column + 1) % std::max(1, columns));
        return true;
    }
    case VK_RETURN:
        EndCellEdit(true);
        return true;
    case VK_ESCAPE:
        EndCellEdit(false);
        return true;
    case VK_UP:
    case VK_DOWN: {
        const int next = row + (key == VK_UP ? -1 : 1);
        EndCellEdit(true);
        if (next < 0 || next >= GetItemCount()) {
            SendMessage(WM_KEYDOWN, key, 0); // at the edge the list view has the key
            return true;
        }
        // Scrolling comes first, since BeginCellEdit places the editor by the cell's current
        // rectangle.
        EnsureVisible(next, FALSE);
        BeginCellEdit(next, column);
        return true;
    }
    default:
        return false;
    }
}

BOOL CReportCtrl::PreTranslateMessage(MSG *message)
{
    if (message->message != WM_KEYDOWN)
        return CListCtrl::PreTranslateMessage(message);
    // Keys the edit does not use return FALSE and go on to the editor as ordinary input.
    if (IsEditing())
        return KeyWhileEditing(static_cast<UINT>(message->wParam)) ? TRUE : FALSE;
    // With no edit open, the space key is swallowed and never reaches the list.
    return message->wParam == VK_SPACE ? TRUE : FALSE;
}
