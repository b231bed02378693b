/*
 * Tests a report-style list view inside a dialog that lives on its own user-interface thread. The
 * fixture registers a dialog template and starts the thread, whose start function creates the
 * dialog; the dialog's init step then attaches the control objects to their windows and fills the
 * lists. The tests act from the test thread through a driver that plays clicks and hovers and
 * returns snapshots of rows and painted cells. Code that calls the list object goes through OnList
 * to the window's thread, where the subclass also records presses and paints.
 */
#include "platform/image/Image.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Focus.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TextMetric.h"
#include "platform/ui/ToolTip.h"

#include "testing/ui/UiDriver.h"
#include "testing/ui/UiThread.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr UINT kListDialog = 500;
constexpr int kNumbersId = 501;
constexpr int kPlainId = 502;
constexpr int kEditorId = 503;

// Each rectangle reads left, top, right, bottom: the editor spans x 210 to 290. The corner at (2,
// 2) is covered by no control, and the capture test relies on that when it clicks there.
const SDialogTemplate kListTemplate{
    kListDialog, "Numbers", WS_POPUP | WS_VISIBLE, {0, 0, 300, 200}, "MS Shell Dlg", 8,
    {{"SysListView32", kNumbersId, "", WS_VISIBLE | WS_TABSTOP | LVS_REPORT, {5, 5, 205, 105}},
     {"SysListView32", kPlainId, "", WS_VISIBLE | LVS_REPORT | LVS_NOCOLUMNHEADER, {5, 110, 205, 190}},
     {"Edit", kEditorId, "", WS_VISIBLE, {210, 5, 290, 17}}}};

// Zero-based index of the third image in the strip that the drawing test loads: 39 pixels wide,
// cut into images of 13.
constexpr int kCheckImage = 2;
// A COLORREF holds its bytes as 0x00BBGGRR, so this is pure red.
constexpr COLORREF kMarked = 0x0000FF;

// The simultaneous-ring list: a subclass that sees presses before the list, colours column 1
// and draws a check image into it after it is painted, and answers the cells' tooltips.
class CNumberList : public CListCtrl {
public:
    CNumberList()
    {
        // The hit test and the state query come before DefWindowProc, because it is the list's own
        // handling that selects and focuses the row. Asked afterwards, the row would already show
        // the new state.
        OnMessage(WM_LBUTTONDOWN, [this](WPARAM wParam, LPARAM lParam) {
            LVHITTESTINFO hit;
            // The two coordinates are signed 16-bit halves of lParam. Without the casts to short,
            // a position left of or above the client area would turn into a large positive one.
            hit.pt = POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            const int row = SubItemHitTest(&hit);
            // A press outside the rows is recorded as 0 too, so the vector keeps one entry for
            // each press.
            m_stateBeforePress.push_back(row >= 0 ? GetItemState(row, LVIS_SELECTED | LVIS_FOCUSED) : 0);
            return DefWindowProc(WM_LBUTTONDOWN, wParam, lParam);
        });
        // The tooltip is created with this list as its parent, so its request for a text arrives
        // here. Reading the code through the larger struct works for other notifications as well,
        // since they too begin with an NMHDR.
        OnMessage(WM_NOTIFY, [this](WPARAM, LPARAM lParam) {
            auto *request = reinterpret_cast<NMTTDISPINFOW *>(lParam);
            if (request->hdr.code == TTN_GETDISPINFOW)
                AnswerTip(*request);
            return LRESULT(0);
        });
    }
    BOOL PreTranslateMessage(MSG *message) override
    {
        // The position is stored before the event is relayed, because the tooltip may ask for its
        // text as a result and AnswerTip hit-tests this point.
        if (message->message == WM_MOUSEMOVE)
            m_mouse = POINT{static_cast<short>(LOWORD(message->lParam)), static_cast<short>(HIWORD(message->lParam))};
        // There is no tooltip window until OnInitDialog has created it.
        if (m_tips.m_hWnd)
            m_tips.RelayEvent(message);
        // FALSE lets the message go on to normal dispatch; the tooltip merely watches it.
        return FALSE;
    }
    std::vector<UINT> m_stateBeforePress;
    CImageList m_checks;
    CToolTipCtrl m_tips;
    // Read anew at each paint, so changing it shows in a cell when that cell is next repainted.
    COLORREF m_mark = kMarked;

private:
    // Row 1 tells its number, row 2 a text longer than the answer's buffer, row 0 nothing.
    void AnswerTip(NMTTDISPINFOW &request)
    {
        LVHITTESTINFO hit;
        hit.pt = m_mouse;
        // Any column of the row gets the same answer; a point outside the rows gives -1 and so an
        // empty text.
        const int row = SubItemHitTest(&hit);
        std::u16string text = row == 1 ? u"Call 101" : row == 2 ? std::u16string(1500, u'x') : u"";
        // One place is kept for the terminator: the 1500 characters of row 2 become 1023 in the
        // buffer of 1024.
        text.resize(std::min(text.size(), m_tipBuffer.size() - 1));
        std::copy(text.begin(), text.end(), m_tipBuffer.begin());
        m_tipBuffer[text.size()] = u'\0';
        // The request receives a pointer, not a copy, so the text has to sit in a member that
        // outlives this call.
        request.lpszText = m_tipBuffer.data();
    }
    POINT m_mouse;
    std::u16string m_tipBuffer = std::u16string(1024, u'\0');

protected:
    // Custom drawing is a dialogue in stages: the answer to one stage decides whether the next is
    // sent. The whole list answers "tell me about items", an item answers "tell me about its
    // cells", and a cell answers "tell me when it is painted". Dropping one of these answers would
    // silence the stages after it.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) override
    {
        auto *header = reinterpret_cast<NMHDR *>(lParam);
        // The message is tested first, since lParam points to an NMHDR for WM_NOTIFY but need not
        // for other messages.
        if (message != WM_NOTIFY || header->code != NM_CUSTOMDRAW)
            return CListCtrl::OnChildNotify(message, wParam, lParam, result);
        auto *draw = reinterpret_cast<NMLVCUSTOMDRAW *>(lParam);
        switch (draw->nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            *result = CDRF_NOTIFYITEMDRAW;
            break;
        case CDDS_ITEMPREPAINT:
            *result = CDRF_NOTIFYSUBITEMDRAW;
            break;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
            // The colour must be set before the cell is painted, as the list takes it from this
            // struct when it draws the text.
            if (draw->iSubItem == 1)
                draw->clrText = m_mark;
            *result = CDRF_NOTIFYPOSTPAINT;
            break;
        case CDDS_ITEMPOSTPAINT | CDDS_SUBITEM:
            // Drawn after the cell's own paint, so that neither background nor text covers the
            // image. The transparent style leaves out the masked pixels.
            if (draw->iSubItem == 1)
                ImageList_Draw(m_checks, kCheckImage, draw->nmcd.hdc, draw->nmcd.rc.left + 2, draw->nmcd.rc.top,
                               ILD_TRANSPARENT);
            *result = CDRF_DODEFAULT;
            break;
        default:
            *result = CDRF_DODEFAULT;
        }
        // TRUE marks the notification as handled, which makes *result the answer the list gets.
        return TRUE;
    }
};

// An editor that records the presses it gets, in its own coordinates.
class CPressRecorder : public CEdit {
public:
    CPressRecorder()
    {
        OnMessage(WM_LBUTTONDOWN, [this](WPARAM wParam, LPARAM lParam) {
            // A press received through mouse capture can lie outside the editor; the signed casts
            // keep its coordinates negative there.
            m_presses.push_back(POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
            return DefWindowProc(WM_LBUTTONDOWN, wParam, lParam);
        });
    }
    std::vector<POINT> m_presses;
};

// Owns the control objects and fills them on the thread that creates the dialog. It also logs each
// click notification of the numbers list as a pair of row and column.
class CListDialog : public CDialog {
public:
    CListDialog() : CDialog(kListDialog)
    {
        OnNotify(kNumbersId, NM_CLICK, [this](NMHDR *header) {
            const auto *click = reinterpret_cast<NMITEMACTIVATE *>(header);
            m_clicks.emplace_back(click->iItem, click->iSubItem);
            return LRESULT(0);
        });
    }
    BOOL OnInitDialog() override
    {
        // The control windows already exist, made from the template; this ties the objects to
        // them. The calls below need that tie.
        m_numbers.SubclassDlgItem(kNumbersId, this);
        m_plain.SubclassDlgItem(kPlainId, this);
        m_editor.SubclassDlgItem(kEditorId, this);
        // The widths 60, 50 and 80 put column 2 at x 110 to 190, which the metric test expects.
        m_numbers.InsertColumn(0, "Number", LVCFMT_LEFT, 60);
        m_numbers.InsertColumn(1, "Answer", LVCFMT_CENTER, 50);
        m_numbers.InsertColumn(2, "Note", LVCFMT_RIGHT, 80);
        for (int row = 0; row < 3; ++row) {
            m_numbers.InsertItem(row, "10" + std::to_string(row));
            m_numbers.SetItemText(row, 1, "yes");
            m_numbers.SetItemText(row, 2, "note " + std::to_string(row));
            // Gives row 2 the value 102, which the click test finds in the snapshot.
            m_numbers.SetItemData(row, static_cast<DWORD_PTR>(100 + row));
        }
        m_numbers.m_tips.Create(&m_numbers, TTS_ALWAYSTIP);
        // No text is given for the tool, so the tooltip asks its owner for one each time, which
        // leads to AnswerTip.
        m_numbers.m_tips.AddTool(&m_numbers);
        m_plain.InsertColumn(0, "Only", LVCFMT_LEFT, 100);
        m_plain.InsertItem(0, "plain");
        return CDialog::OnInitDialog();
    }
    CNumberList m_numbers;
    CListCtrl m_plain;
    CPressRecorder m_editor;
    std::vector<std::pair<int, int>> m_clicks;
};

// Member order matters: m_thread is declared after m_dialog and so is destroyed first, which ends
// the thread and its window while the dialog object still exists.
class ListViewTest : public ::testing::Test {
protected:
    ListViewTest()
    {
        RegisterDialogTemplate(AfxGetResourceHandle(), &kListTemplate);
        m_thread = std::make_unique<CUiThread>([this] { m_dialog.Create(kListDialog); });
        m_thread->m_end = [this] { m_dialog.DestroyWindow(); };
        // Read straight after the thread object is made, so this counts on the dialog having been
        // created by then.
        m_list = m_dialog.m_numbers.m_hWnd;
    }
    template <class Task> LRESULT OnList(Task task)
    {
        // The task's result is cast to LRESULT, so a task with nothing to report still returns 0.
        // Tasks capture locals by reference, which holds because the call delivers their result
        // before it returns.
        return m_driver.OnWindowThread(m_list, [&] { return LRESULT(task(m_dialog.m_numbers)); });
    }
    RECT SubItemRect(int row, int column, int area)
    {
        RECT rect;
        OnList([&](CListCtrl &list) { return list.GetSubItemRect(row, column, area, rect); });
        return rect;
    }

    CUiDriver m_driver;
    CListDialog m_dialog;
    std::unique_ptr<CUiThread> m_thread;
    HWND m_list = nullptr;
};

// Being in an unnamed namespace, this operator is not found from inside gtest's templates, so the
// tests compare rectangles within EXPECT_TRUE instead of using EXPECT_EQ.
bool operator==(const RECT &a, const RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

TEST_F(ListViewTest, AClickSelectsAndFocusesTheRowAndNotifiesAfterTheSubclassSawIt)
{
    ASSERT_TRUE(m_driver.ClickCell(m_list, 1, 2));
    auto view = m_driver.ListSnapshot(m_list);
    ASSERT_EQ(view.rows.size(), 3u);
    EXPECT_EQ(view.rows[1].state, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(view.rows[0].state, 0u);
    EXPECT_EQ(view.rows[1].cells, (std::vector<std::string>{"101", "yes", "note 1"}));
    EXPECT_EQ(view.rows[2].data, 102);
    EXPECT_EQ(view.columns[1].format, LVCFMT_CENTER);
    EXPECT_EQ(m_driver.FocusOf(m_list), m_list);

    ASSERT_TRUE(m_driver.ClickCell(m_list, 1, 0));
    ASSERT_TRUE(m_driver.ClickCell(m_list, 2, 1));
    OnList([&](CNumberList &list) {
        // Row 1 was unselected at the first press (0), selected and focused at the second, and row
        // 2 was still untouched at the third (0).
        EXPECT_EQ(list.m_stateBeforePress, (std::vector<UINT>{0, LVIS_SELECTED | LVIS_FOCUSED, 0}));
        EXPECT_EQ(m_dialog.m_clicks, (std::vector<std::pair<int, int>>{{1, 2}, {1, 0}, {2, 1}}));
        // GetNextSelectedItem moves the position on; null after row 2 shows that the selection
        // moved there and did not grow.
        POSITION position = list.GetFirstSelectedItemPosition();
        EXPECT_EQ(list.GetNextSelectedItem(position), 2);
        EXPECT_EQ(position, nullptr);
        return 0;
    });
}

TEST_F(ListViewTest, CellsFollowTheMetricAndMoveWithTheScroll)
{
    // Rows are a line of the dialog's font high plus 2, below a header a line plus 6 high.
    const LONG line = LineHeight(LogFontOf(reinterpret_cast<HFONT>(m_driver.OnWindowThread(
        m_list, [this] { return SendMessage(m_list, WM_GETFONT, 0, 0); }))));
    const int rowHeight = line + 2;
    // With a line of 13, for example, the header takes 19 and each row 15, so row 1 starts at 19 +
    // 15 = 34.
    const int top = line + 6 + rowHeight; // row 1
    EXPECT_TRUE(SubItemRect(1, 2, LVIR_LABEL) == (RECT{110, top, 190, top + rowHeight}));
    // The items have no image, so the icon area has no width.
    EXPECT_TRUE(SubItemRect(1, 2, LVIR_ICON) == (RECT{110, top, 110, top + rowHeight}));

    LVHITTESTINFO hit;
    hit.pt = POINT{150, top + 1};
    EXPECT_EQ(OnList([&](CListCtrl &list) { return list.SubItemHitTest(&hit); }), 1);
    EXPECT_EQ(hit.iSubItem, 2);
    EXPECT_EQ(hit.flags, LVHT_ONITEMLABEL);
    hit.pt = POINT{150, 1}; // the header
    EXPECT_EQ(OnList([&](CListCtrl &list) { return list.SubItemHitTest(&hit); }), -1);
    EXPECT_EQ(hit.flags, LVHT_NOWHERE);

    // The list is narrower than its columns: a horizontal scroll moves every cell left.
    OnList([](CListCtrl &list) { return list.SetColumnWidth(2, 250); });
    OnList([](CListCtrl &list) { return list.Scroll(SIZE{30, 0}); });
    // The columns now add up to 60 + 50 + 250 = 360; scrolled by 30, column 2 runs from 110 - 30 =
    // 80 to 360 - 30 = 330.
    EXPECT_TRUE(SubItemRect(1, 2, LVIR_LABEL) == (RECT{80, top, 330, top + rowHeight}));
    EXPECT_EQ(m_driver.ListSnapshot(m_list).scrollX, 30);
    // Valid rows are 0 to 2; -1 and 3 lie just outside on either side.
    EXPECT_FALSE(OnList([](CListCtrl &list) { return list.EnsureVisible(-1, FALSE); }));
    EXPECT_FALSE(OnList([](CListCtrl &list) { return list.EnsureVisible(3, FALSE); }));
    EXPECT_FALSE(m_driver.ListSnapshot(m_dialog.m_plain.m_hWnd).header);
}

TEST_F(ListViewTest, ASubclassColoursACellAndDrawsAnImageIntoItsLastPaint)
{
    HBITMAP strip = CreateBitmapRecord(39, 13, 24);
    OnList([&](CNumberList &list) {
        list.m_checks.Create(13, 13, ILC_COLOR24 | ILC_MASK, 3, 1);
        // The result is the index of the first image added, 0 in an empty list.
        EXPECT_EQ(ImageList_AddMasked(list.m_checks, strip, 0xFF00FF), 0);
        EXPECT_EQ(list.m_checks.GetImageCount(), 3);
        EXPECT_EQ(ImageList_GetBkColor(list.m_checks), 0xFF00FFu);
        // Invalidating and then updating paints inside this call, after the images were loaded, so
        // CellPaint below sees a paint that had them.
        list.InvalidateRect(nullptr);
        list.UpdateWindow();
        return 0;
    });
    SCellPaint cell;
    ASSERT_TRUE(m_driver.CellPaint(m_list, 0, 1, cell));
    EXPECT_EQ(cell.text, "yes");
    EXPECT_EQ(cell.textColour, kMarked);
    ASSERT_EQ(cell.images.size(), 1u);
    EXPECT_EQ(cell.images[0].second, kCheckImage);
    ASSERT_TRUE(m_driver.CellPaint(m_list, 0, 2, cell));
    EXPECT_NE(cell.textColour, kMarked);
    EXPECT_TRUE(cell.images.empty());

    // One cell invalidated repaints that cell alone: the new mark shows there only.
    OnList([&](CNumberList &list) {
        list.m_mark = 0x00FF00;
        RECT rect;
        list.GetSubItemRect(0, 1, LVIR_LABEL, rect);
        // Row 1 keeps the record of its earlier paint, and that is how the test tells a repaint of
        // one cell from one of the whole list.
        list.InvalidateRect(&rect);
        list.UpdateWindow();
        return 0;
    });
    ASSERT_TRUE(m_driver.CellPaint(m_list, 0, 1, cell));
    EXPECT_EQ(cell.textColour, 0x00FF00u);
    ASSERT_TRUE(m_driver.CellPaint(m_list, 1, 1, cell));
    EXPECT_EQ(cell.textColour, kMarked);
    // The image list made its own copy of the pixels; the bitmap still belongs to the test.
    DeleteObject(strip);
}

TEST_F(ListViewTest, AClickOutsideACapturingEditorReachesTheEditor)
{
    CPressRecorder &editor = m_dialog.m_editor;
    // The vector is copied on the editor's thread, because the press handler appends to it there.
    auto presses = [&] {
        std::vector<POINT> seen;
        m_driver.OnWindowThread(editor.m_hWnd, [&] {
            seen = editor.m_presses;
            return LRESULT(0);
        });
        return seen;
    };
    // Capture belongs to the thread that sets it, so it must be set and released on the window's
    // thread.
    m_driver.OnWindowThread(editor.m_hWnd, [&] { return LRESULT(SetCapture(editor.m_hWnd)); });
    ASSERT_TRUE(m_driver.ClickAt(m_dialog.m_hWnd, POINT{2, 2}));
    ASSERT_EQ(presses().size(), 1u);
    EXPECT_LT(presses()[0].x, 0); // left of the editor, in its coordinates

    m_driver.OnWindowThread(editor.m_hWnd, [] { return LRESULT(ReleaseCapture()); });
    ASSERT_TRUE(m_driver.ClickAt(m_dialog.m_hWnd, POINT{2, 2}));
    // With the capture gone, the same click goes to the dialog and the count stays at 1.
    EXPECT_EQ(presses().size(), 1u);
}

TEST_F(ListViewTest, ACellsTooltipIsWhatTheOwnerAnswersCutToItsBuffer)
{
    EXPECT_EQ(m_driver.HoverCell(m_list, 1, 2), "Call 101");
    EXPECT_EQ(m_driver.HoverCell(m_list, 0, 0), "");
    EXPECT_EQ(m_driver.HoverCell(m_list, 2, 2), std::string(1023, 'x'));
    m_driver.OnWindowThread(m_list, [this] {
        m_dialog.m_numbers.m_tips.Activate(FALSE);
        return LRESULT(0);
    });
    // The same cell answered "Call 101" before, so the empty text comes from the deactivated
    // tooltip.
    EXPECT_EQ(m_driver.HoverCell(m_list, 1, 2), "");
}
