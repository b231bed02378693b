/*
 * Drives a CListControlEx as a user would: editing cells in place, toggling check boxes, hovering
 * for tooltips and deleting rows. CRingDialog fills the list with three rows and records the
 * changed and select messages it receives as their parent. The fixture creates that dialog on a
 * CUiThread, sends input through the driver and runs direct calls to the list on the window's
 * thread with OnList. Tests compare the recorded messages, the text on display and the list's own
 * cell records, which are read separately.
 */
#include "dialogs/ListControlEx.h"

#include "platform/ui/DataExchange.h"
#include "platform/ui/Dialog.h"
#include "testing/ui/UiDriver.h"
#include "testing/ui/UiThread.h"

#include <gtest/gtest.h>

#include <memory>

namespace list_control_ex_test {

constexpr UINT kRingDialog = 920;
constexpr int kListId = 921;
constexpr UINT kCheckBitmap = 320;
// The child id under which the tests look for the list's in-place editor; Editor() gives null when
// no such child exists.
constexpr int kEditorId = 99;
const std::string kEmptyCell = "<add number>";
const std::string kHint = "Enter a number";

const SDialogTemplate kRingTemplate{kRingDialog, "Simultaneous ring", WS_POPUP | WS_VISIBLE, {0, 0, 300, 200}, "MS Shell Dlg", 8,
                                    {{"SysListView32", kListId, "", WS_VISIBLE | WS_TABSTOP | LVS_REPORT, {5, 5, 295, 150}}}};

// One notification from the list; the defaulted comparison lets whole sequences be checked, order
// included.
struct SMessage {
    std::string name;
    int row;
    int column;
    bool operator==(const SMessage &) const = default;
};

// The simultaneous-ring page: numbers (edited in place, no duplicates), an answer-confirmation
// check box and a column too narrow to edit; it records what the list tells it.
class CRingDialog : public CDialog {
public:
    CRingDialog() : CDialog(kRingDialog)
    {
        OnMessage(CListControlEx::ItemChangedMessage(), [this](WPARAM row, LPARAM column) {
            m_messages.push_back({"changed", static_cast<int>(row), static_cast<int>(column)});
            return LRESULT(0);
        });
        OnMessage(CListControlEx::ItemSelectMessage(), [this](WPARAM row, LPARAM column) {
            m_messages.push_back({"select", static_cast<int>(row), static_cast<int>(column)});
            return LRESULT(0);
        });
    }
    void DoDataExchange(CDataExchange *dx) override { DDX_Control(dx, kListId, m_list); }
    BOOL OnInitDialog() override
    {
        // The base call comes first because it runs the data exchange that binds m_list to its
        // window; the list calls below need that window.
        CDialog::OnInitDialog();
        m_list.Init(kCheckBitmap, kEmptyCell, false);
        m_list.SetEditorHintText(kHint);
        m_list.InsertColumn(0, "Number", LVCFMT_LEFT, 120);
        m_list.InsertColumn(1, "Answer", LVCFMT_CENTER, 40);
        m_list.InsertColumn(2, "", LVCFMT_LEFT, 4);
        const std::string numbers[] = {"1001", "1002", ""};
        for (int row = 0; row < 3; ++row) {
            // The last argument is the tooltip. Row 2 has no number and a tooltip of 1500
            // characters, which makes its record easy to recognise after a deletion.
            m_list.AddEditCell(row, 0, numbers[row], "", row == 2 ? std::string(1500, 't') : "Call " + numbers[row]);
            // Only row 0 starts checked.
            m_list.AddCheckBoxCell(row, 1, row == 0, "");
            m_list.AddEditCell(row, 2, "x", "", "");
        }
        return TRUE;
    }
    CListControlEx m_list;
    std::vector<SMessage> m_messages;
};

class ListControlExTest : public ::testing::Test {
protected:
    ListControlExTest()
    {
        RegisterDialogTemplate(AfxGetResourceHandle(), &kRingTemplate);
        m_thread = std::make_unique<CUiThread>([this] { m_dialog.Create(kRingDialog); });
        m_thread->m_end = [this] { m_dialog.DestroyWindow(); };
        // Relies on the dialog and its list existing by the time the CUiThread constructor
        // returns.
        m_list = m_dialog.m_list.m_hWnd;
    }
    // Runs the task on the list's thread and hands its result back. The result is
    // default-constructed first and then assigned, so a task cannot return void; those with
    // nothing to report return 0.
    template <class Task> auto OnList(Task task)
    {
        decltype(task(m_dialog.m_list)) result{};
        m_driver.OnWindowThread(m_list, [&] {
            result = task(m_dialog.m_list);
            return LRESULT(0);
        });
        return result;
    }
    std::vector<SMessage> TakeMessages()
    {
        // Empties the record as it reads it, on the thread that fills it, so each call gives just
        // the messages since the last one.
        return OnList([this](CListControlEx &) { return std::exchange(m_dialog.m_messages, {}); });
    }
    HWND Editor() { return m_driver.Control(m_list, kEditorId); }
    // A user's double-click on the cell; the editor it opened, if any.
    HWND OpenEditor(int row, int column)
    {
        m_driver.DoubleClickCell(m_list, row, column);
        // Drops whatever the double-click itself reported, so that a test sees only what follows
        // from the edit.
        TakeMessages();
        return Editor();
    }
    std::string Shown(int row, int column) { return m_driver.ListSnapshot(m_list).rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)]; }

    CUiDriver m_driver;
    CRingDialog m_dialog;
    std::unique_ptr<CUiThread> m_thread;
    HWND m_list = nullptr;
};


TEST_F(ListControlExTest, ReturnStoresANewNumberAndTellsTheParentOnce)
{
    struct SCase {
        const char *what;
        int row;
        std::string typed;
        std::vector<SMessage> messages;
        std::string shown;
    };
    // The cases build on each other: the first stores 2001 in row 0, the second enters it there
    // again, and the third tries it in row 1, where it is refused as a duplicate and 1002 stays.
    const SCase cases[] = {
        {"a new number", 0, "2001", {{"changed", 0, 0}}, "2001"},
        {"the same number", 0, "2001", {}, "2001"},
        {"another row's number", 1, "2001", {}, "1002"},
    };
    for (const SCase &entry : cases) {
        SCOPED_TRACE(entry.what);
        const HWND editor = OpenEditor(entry.row, 0);
        ASSERT_NE(editor, nullptr);
        m_driver.ReplaceText(editor, entry.typed);
        m_driver.PressKey(editor, VK_RETURN);
        EXPECT_EQ(Editor(), nullptr);
        EXPECT_EQ(TakeMessages(), entry.messages);
        EXPECT_EQ(Shown(entry.row, 0), entry.shown);
    }
    // The list's own record must have followed the shown text.
    EXPECT_EQ(OnList([](CListControlEx &list) { return list.GetCellText(0, 0); }), "2001");
}

TEST_F(ListControlExTest, EscapeRestoresTheShownTextOrTheEmptyCellText)
{
    OnList([](CListControlEx &list) {
        // Row 1 now has an empty text, so its Escape has to bring back the placeholder, while row
        // 0 gets its number back.
        list.SetCellAndItemText(1, 0, "");
        return 0;
    });
    for (int row : {0, 1}) {
        const HWND editor = OpenEditor(row, 0);
        ASSERT_NE(editor, nullptr);
        m_driver.ReplaceText(editor, "999");
        m_driver.PressKey(editor, VK_ESCAPE);
        EXPECT_EQ(Editor(), nullptr);
        EXPECT_TRUE(TakeMessages().empty());
    }
    EXPECT_EQ(Shown(0, 0), "1001");
    EXPECT_EQ(Shown(1, 0), kEmptyCell);
}

TEST_F(ListControlExTest, TheFirstKeyClearsTheHintAndAClickOutsideKeepsTheText)
{
    OnList([](CListControlEx &list) {
        // With the hint as its text, the cell opens an editor that shows the hint.
        list.SetCellAndItemText(2, 0, kHint);
        return 0;
    });
    const HWND editor = OpenEditor(2, 0);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(m_driver.Text(editor), kHint);
    // End types no character, so the emptied editor shows that the key press itself clears the
    // hint.
    m_driver.PressKey(editor, VK_END);
    EXPECT_EQ(m_driver.Text(editor), "");
    m_driver.Type(editor, "3003");
    ASSERT_TRUE(m_driver.ClickAt(m_dialog.m_hWnd, POINT{1, 1})); // the editor holds the mouse
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(TakeMessages(), (std::vector<SMessage>{{"changed", 2, 0}}));
    EXPECT_EQ(Shown(2, 0), "3003");
}

TEST_F(ListControlExTest, ACheckBoxClickTogglesItAndTellsChangedThenSelect)
{
    ASSERT_TRUE(m_driver.ClickCell(m_list, 1, 1));
    EXPECT_EQ(TakeMessages(), (std::vector<SMessage>{{"changed", 1, 1}, {"select", 1, 1}}));
    EXPECT_EQ(OnList([](CListControlEx &list) { return list.GetCheckState(1, 1); }), 1);
    SCellPaint cell;
    ASSERT_TRUE(m_driver.CellPaint(m_list, 1, 1, cell));
    ASSERT_EQ(cell.images.size(), 1u);
    EXPECT_EQ(cell.images[0].second, 2); // checked
    ASSERT_TRUE(m_driver.ClickCell(m_list, 1, 1));
    // The second click takes the state back to 0, where row 1 began.
    EXPECT_EQ(OnList([](CListControlEx &list) { return list.GetCheckState(1, 1); }), 0);
}

TEST_F(ListControlExTest, MissingCellsAndNonCheckBoxesRaiseTheirTexts)
{
    struct SCase {
        int row, column;
        bool checkState;
        std::string error;
    };
    // Rows run from 0 to 2, so row 5 is missing. Asking for its check state gives the missing-cell
    // text, which means existence is tested before the cell's kind.
    const SCase cases[] = {
        {5, 0, false, "The cell defined by Row 5 and Column 0 does not exist"},
        {5, 0, true, "The cell defined by Row 5 and Column 0 does not exist"},
        {0, 0, true, "The cell defined by Row 0 and Column 0 is not a checkbox"},
    };
    for (const SCase &entry : cases) {
        const std::string error = OnList([&](CListControlEx &list) {
            try {
                // The comma operator drops the text and yields 0, so that both branches of the
                // conditional are numbers.
                entry.checkState ? list.GetCheckState(entry.row, entry.column) : (list.GetCellText(entry.row, entry.column), 0);
            } catch (const std::runtime_error &raised) {
                return std::string(raised.what());
            }
            // An empty string stands for a call that raised nothing, and matches none of the
            // expected texts.
            return std::string();
        });
        EXPECT_EQ(error, entry.error);
    }
}

TEST_F(ListControlExTest, DeletingARowMovesTheLaterRecordsUpAndEndsItsEditor)
{
    ASSERT_NE(OpenEditor(1, 0), nullptr);
    OnList([](CListControlEx &list) { return list.DeleteItem(1); });
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(OnList([](CListControlEx &list) { return list.GetCellText(1, 2); }), "x");
    EXPECT_EQ(OnList([](CListControlEx &list) { return list.GetCheckState(1, 1); }), 0);
    // The deleted row had "Call 1002" here, so this text proves that row 2's record moved up; of
    // its 1500 characters 1023 are shown.
    EXPECT_EQ(m_driver.HoverCell(m_list, 1, 0), std::string(1023, 't')); // the former row 2's tooltip
    EXPECT_EQ(m_driver.HoverCell(m_list, 0, 0), "Call 1001");
    EXPECT_EQ(m_driver.HoverCell(m_list, 0, 1), "");
    EXPECT_EQ(m_driver.HoverCell(m_list, 0, 0, true), "Call 1001");
}

TEST_F(ListControlExTest, AColumnFourPixelsWideNeverEdits)
{
    EXPECT_EQ(OpenEditor(0, 2), nullptr);
    // A wide column of the same row does open an editor, so the refusal above is down to the
    // column.
    EXPECT_NE(OpenEditor(0, 0), nullptr);
    OnList([](CListControlEx &list) {
        // The last row is 2, so the list reports the cell (2, 2) as selected; no changed message
        // comes, as no text was altered.
        list.EditLastRowCell(2);
        return 0;
    });
    EXPECT_EQ(TakeMessages(), (std::vector<SMessage>{{"select", 2, 2}}));
}

} // namespace list_control_ex_test
