/*
 * Tests the report list control inside a small dialog that runs on its own UI thread: column
 * layouts, styles, row data, editing by click and key, and the look when disabled. The dialog
 * fills three rows and records each cell-edited message as a row and column pair. Test bodies run
 * on another thread, so they send user input through the driver and call the control through
 * OnList.
 */
#include "dialogs/ReportCtrl.h"

#include "platform/ui/DataExchange.h"
#include "platform/ui/Dialog.h"
#include "testing/ui/UiDriver.h"
#include "testing/ui/UiThread.h"

#include <gtest/gtest.h>

#include <memory>

namespace report_ctrl_test {

constexpr UINT kMapDialog = 910;
constexpr int kMapId = 911;

// The style asks for LVS_EDITLABELS and leaves out LVS_REPORT on purpose: the style test expects
// the control to drop the first and force the second.
const SDialogTemplate kMapTemplate{kMapDialog, "Attribute map", WS_POPUP | WS_VISIBLE, {0, 0, 300, 200}, "MS Shell Dlg", 8,
                                   {{"SysListView32", kMapId, "", WS_VISIBLE | WS_TABSTOP | LVS_EDITLABELS, {5, 5, 295, 150}}}};

// The LDAP attribute map's page: a report list of remote and local names, and every cell-edited
// message the list sends it.
class CMapDialog : public CDialog {
public:
    CMapDialog() : CDialog(kMapDialog)
    {
        // The message carries the row in WPARAM and the column in LPARAM.
        OnMessage(CReportCtrl::kCellEditedMessage, [this](WPARAM row, LPARAM column) {
            m_edited.emplace_back(static_cast<int>(row), static_cast<int>(column));
            return LRESULT(0);
        });
    }
    void DoDataExchange(CDataExchange *dx) override { DDX_Control(dx, kMapId, m_map); }
    BOOL OnInitDialog() override
    {
        // The base call runs the data exchange that attaches m_map to the list window, so it has
        // to come before the first use of m_map.
        CDialog::OnInitDialog();
        m_map.SetColumns("Remote name;Local name");
        m_map.SetEditable(true);
        // Without sorting the rows stay in the order of insertion, and the tests address them by
        // index.
        m_map.SetSortable(false);
        for (const auto &[remote, local] : {std::pair{"cn", "Name"}, {"telephoneNumber", "Phone"}, {"mail", "Email"}}) {
            // Inserting at the current row count appends: the rows get the indexes 0, 1 and 2.
            const int row = m_map.InsertRow(m_map.CountRows(CReportCtrl::RowAll), remote);
            m_map.SetCellText(row, 1, local);
        }
        return TRUE;
    }
    CReportCtrl m_map;
    std::vector<std::pair<int, int>> m_edited;
};

class ReportCtrlTest : public ::testing::Test {
protected:
    ReportCtrlTest()
    {
        RegisterDialogTemplate(AfxGetResourceHandle(), &kMapTemplate);
        m_thread = std::make_unique<CUiThread>([this] { m_dialog.Create(kMapDialog); });
        m_thread->m_end = [this] { m_dialog.DestroyWindow(); };
        // Read straight after the thread object is made, so its constructor must not return before
        // the dialog exists.
        m_list = m_dialog.m_map.m_hWnd;
    }
    // Runs the task on the list's thread and hands its result back. The result variable is made
    // before the call, so a task has to return a value of a type that can be default constructed
    // and assigned; a void task does not compile.
    template <class Task> auto OnList(Task task)
    {
        decltype(task(m_dialog.m_map)) result{};
        m_driver.OnWindowThread(m_list, [&] {
            result = task(m_dialog.m_map);
            return LRESULT(0);
        });
        return result;
    }
    // Asks for the state and the handle in one task, so the editor cannot close between the two
    // questions.
    HWND Editor() { return OnList([](CReportCtrl &list) { return list.IsEditing() ? list.Editor().m_hWnd : HWND(nullptr); }); }
    std::vector<std::pair<int, int>> Edited()
    {
        // The lambda returns a copy made on the UI thread, so the caller never reads the vector
        // while a message adds to it.
        return OnList([this](CReportCtrl &) { return m_dialog.m_edited; });
    }
    std::string Cell(int row, int column) { return m_driver.ListSnapshot(m_list).rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)]; }
    // Opens the editor on a cell as a user does: a click selects the row, a click on the
    // selected row edits.
    HWND Edit(int row, int column)
    {
        // Stops as soon as an editor is open: on a row that is already selected the first click is
        // enough.
        for (int click = 0; click < 2 && !Editor(); ++click)
            m_driver.ClickCell(m_list, row, column);
        return Editor();
    }

    CUiDriver m_driver;
    CMapDialog m_dialog;
    std::unique_ptr<CUiThread> m_thread;
    HWND m_list = nullptr;
};


TEST_F(ReportCtrlTest, ASpecificationGivesTheColumnsAndSkipsEmptyPieces)
{
    struct SCase {
        const char *layout;
        bool made;
        std::vector<CUiDriver::SListView::SColumn> columns;
    };
    // Semicolons part the columns, and commas part name, width and alignment. A bare name gets
    // width 100 and left alignment; 1 centres and 2 aligns right. Empty pieces do not hold a
    // place, so the 1 in "Notes,,1" is the width and not the alignment.
    const SCase cases[] = {
        {"Name;Phone,80,2;Notes,,1", true, {{"Name", 100, LVCFMT_LEFT}, {"Phone", 80, LVCFMT_RIGHT}, {"Notes", 1, LVCFMT_LEFT}}},
        {";;Only,50,1;", true, {{"Only", 50, LVCFMT_CENTER}}},
        {"", false, {}},
        {";,;", false, {}},
    };
    for (const SCase &entry : cases) {
        SCOPED_TRACE(entry.layout);
        EXPECT_EQ(OnList([&](CReportCtrl &list) { return list.SetColumns(entry.layout); }), entry.made);
        const auto view = m_driver.ListSnapshot(m_list);
        // The first case starts with the dialog's three rows, so a new layout must remove them.
        // The refused layouts must also leave no columns, although the case before them made one.
        EXPECT_TRUE(view.rows.empty());
        ASSERT_EQ(view.columns.size(), entry.columns.size());
        for (std::size_t at = 0; at < entry.columns.size(); ++at) {
            EXPECT_EQ(view.columns[at].text, entry.columns[at].text);
            EXPECT_EQ(view.columns[at].width, entry.columns[at].width);
            EXPECT_EQ(view.columns[at].format, entry.columns[at].format);
        }
    }
}

TEST_F(ReportCtrlTest, TheControlKeepsItsForcedStylesAndItsRowsData)
{
    const DWORD style = static_cast<DWORD>(GetWindowLongPtr(m_list, GWL_STYLE));
    EXPECT_EQ(style & (LVS_TYPEMASK | LVS_EDITLABELS | WS_HSCROLL | WS_VSCROLL), LVS_REPORT | WS_HSCROLL | WS_VSCROLL);
    EXPECT_EQ(OnList([](CReportCtrl &list) { return list.GetExtendedStyle(); }) & (LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES),
              LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
    // The number 42 belongs to row 1, not to a cell, so it has to survive both a new column and
    // the removal of the first one.
    EXPECT_EQ(OnList([](CReportCtrl &list) {
                  list.SetItemData(1, 42);
                  list.InsertColumn(1, "Middle");
                  list.DeleteColumn(0);
                  return list.GetItemData(1);
              }),
              42u);
    EXPECT_EQ(OnList([](CReportCtrl &list) { return list.DeleteRows(CReportCtrl::RowAll); }), 3);
}

TEST_F(ReportCtrlTest, AFirstClickSelectsAndASecondEditsTheClickedCell)
{
    ASSERT_TRUE(m_driver.ClickCell(m_list, 1, 1));
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(m_driver.ListSnapshot(m_list).rows[1].state, LVIS_SELECTED | LVIS_FOCUSED);
    ASSERT_TRUE(m_driver.ClickCell(m_list, 1, 1));
    const HWND editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(m_driver.Text(editor), "Phone");
    EXPECT_EQ(m_driver.FocusOf(m_list), editor);
    // Opening the editor must not undo the selection made by the first click.
    EXPECT_EQ(OnList([](CReportCtrl &list) { return std::pair{list.IsEditing(), list.GetSelectedCount()}; }), (std::pair{true, 1u}));
}

TEST_F(ReportCtrlTest, EditorKeysStoreDropOrMoveTheEdit)
{
    struct SCase {
        const char *what;
        int row, column;
        std::string typed;
        UINT key;
        std::vector<std::pair<int, int>> edited;
        std::string cell;   // the edited cell's text afterwards
        std::string editor; // what the editor then shows; "" when it is closed
    };
    // The order matters, because the cases share one list: the second expects the "Full name" that
    // the first stored. Tab in the last column goes on to column 0 of the same row, hence "mail",
    // and Up from row 2 opens "telephoneNumber" in row 1.
    const SCase cases[] = {
        {"Enter with a change", 0, 1, "Full name", VK_RETURN, {{0, 1}}, "Full name", ""},
        {"Enter unchanged", 0, 1, "", VK_RETURN, {}, "Full name", ""},
        {"Escape", 1, 0, "phone", VK_ESCAPE, {}, "telephoneNumber", ""},
        {"Tab in the last column", 2, 1, "", VK_TAB, {}, "Email", "mail"},
        {"Up edits the row above", 2, 0, "", VK_UP, {}, "mail", "telephoneNumber"},
        {"Down in the last row", 2, 0, "", VK_DOWN, {}, "mail", ""},
    };
    for (const SCase &entry : cases) {
        SCOPED_TRACE(entry.what);
        // Tab and Up leave an editor open, so it is closed before the next case. The record is
        // cleared after that, so that a message from the closing would not be counted.
        OnList([](CReportCtrl &list) { return list.EndCellEdit(false); });
        m_driver.OnWindowThread(m_list, [this] {
            m_dialog.m_edited.clear();
            return LRESULT(0);
        });
        const HWND editor = Edit(entry.row, entry.column);
        ASSERT_NE(editor, nullptr);
        // A case without typed text leaves the editor's content as it is; it does not empty the
        // cell.
        if (!entry.typed.empty())
            m_driver.ReplaceText(editor, entry.typed);
        m_driver.PressKey(editor, entry.key);
        EXPECT_EQ(Edited(), entry.edited);
        EXPECT_EQ(Cell(entry.row, entry.column), entry.cell);
        // Asked for again because the key may have closed the editor or moved it to another cell.
        const HWND open = Editor();
        EXPECT_EQ(open ? m_driver.Text(open) : "", entry.editor);
        EXPECT_EQ(m_driver.FocusOf(m_list), open ? open : m_list);
    }
}

TEST_F(ReportCtrlTest, ADisabledControlDrawsEveryCellGrey)
{
    m_driver.OnWindowThread(m_list, [this] {
        m_dialog.m_map.EnableWindow(FALSE);
        m_dialog.m_map.InvalidateRect(nullptr);
        // Paints at once instead of waiting for the message loop, so the colours read below come
        // from the disabled state.
        m_dialog.m_map.UpdateWindow();
        return LRESULT(0);
    });
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 2; ++column) {
            SCellPaint cell;
            ASSERT_TRUE(m_driver.CellPaint(m_list, row, column, cell));
            EXPECT_EQ(cell.textColour, GetSysColor(COLOR_GRAYTEXT));
        }
}

} // namespace report_ctrl_test
