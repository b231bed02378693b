/*
 * Checks the layout, the folding details and the hover look of CCustomMessageBox. Open runs
 * DoModal on a worker thread and waits for the window, so the test thread stays free to measure
 * and click the box through the driver. TearDown clicks OK, joins the worker and checks the modal
 * result. Only one box is open at a time, since the box, the worker handle and the result are
 * shared members of the fixture.
 */
#include "dialogs/CustomMessageBox.h"

#include "platform/sync/Waitable.h"
#include "platform/ui/TextMetric.h"
#include "testing/ui/UiDriver.h"
#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <memory>

using testing_support::Eventually;

namespace custom_message_box_test {

// Pixels from the message's computed width to the link; a message that is not narrowed has it
// counted twice.
constexpr int kMessageGap = 55;

// One box, opened modally on a thread of its own as the socket reader opens it, closed with OK.
class CustomMessageBoxTest : public ::testing::Test {
protected:
    HWND Open(const std::string &message, const std::string &link)
    {
        // Replacing m_box destroys the previous box, so the worker that ran its DoModal must have
        // been joined before.
        m_box = std::make_unique<CCustomMessageBox>(message, "Caption", link, "server refused");
        m_worker = StartThread([this] { m_result = m_box->DoModal(); });
        return m_box ? m_driver.WaitForDialog(CCustomMessageBox::IDD) : nullptr;
    }
    void TearDown() override
    {
        // Nothing to join when no box was opened, or when a test has already called TearDown
        // itself and cleared m_worker.
        if (!m_worker)
            return;
        if (m_box->m_hWnd)
            m_driver.Click(Control(IDOK));
        // The worker writes m_result, so it may be read only after this wait; the wait also keeps
        // m_box alive until DoModal has returned.
        WaitForSingleObject(m_worker, INFINITE);
        CloseHandle(m_worker);
        EXPECT_EQ(m_result, IDOK);
    }

    HWND Control(int id) { return m_driver.Control(m_box->m_hWnd, id); }
    // A control's rectangle in the box's client coordinates.
    RECT Place(int id)
    {
        RECT rect = m_driver.Rect(Control(id));
        const RECT box = m_driver.Rect(m_box->m_hWnd);
        return RECT{rect.left - box.left, rect.top - box.top, rect.right - box.left, rect.bottom - box.top};
    }
    bool LinkUnderlined()
    {
        const HWND link = Control(CCustomMessageBox::kLinkId);
        // The font is asked of the window itself, so this tells the link's current state without
        // waiting for a repaint.
        const auto font = m_driver.OnWindowThread(link, [link] { return SendMessage(link, WM_GETFONT, 0, 0); });
        return LogFontOf(reinterpret_cast<HFONT>(font)).lfUnderline != 0;
    }

    CUiDriver m_driver;
    std::unique_ptr<CCustomMessageBox> m_box;
    HANDLE m_worker = nullptr;
    INT_PTR m_result = 0;
};

bool SameRect(const RECT &a, const RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}


TEST_F(CustomMessageBoxTest, AMessageOfAtMostAHundredCharactersIsNarrowedAndTheLinkFollowsIt)
{
    struct SCase {
        std::size_t length;
        bool narrowed;
    };
    // The two lengths lie on either side of the limit: 100 characters are still narrowed, 101 are
    // not.
    for (const SCase entry : {SCase{100, true}, SCase{101, false}}) {
        SCOPED_TRACE(entry.length);
        const std::string message(entry.length, 'x');
        const HWND box = Open(message, "More");
        ASSERT_NE(box, nullptr);
        const RECT shown = Place(CCustomMessageBox::kMessageId);
        const RECT link = Place(CCustomMessageBox::kLinkId);
        // The box measures in its own device context, which has the system font.
        const int extent = TextExtent(LogFontOf(nullptr), message).cx;
        // If 100 characters measured 700 pixels, the message would be 525 wide and the link would
        // start at 580. For 101 characters the link starts at the shown width plus 110.
        const int width = entry.narrowed ? extent * 3 / 4 : shown.right - shown.left + kMessageGap;
        if (entry.narrowed) {
            EXPECT_EQ(shown.right - shown.left, width);
        }
        EXPECT_EQ(link.left, width + kMessageGap); // from the box's left edge, not the message's
        EXPECT_EQ(link.top, shown.top);
        EXPECT_EQ(link.bottom - link.top, shown.bottom - shown.top);
        EXPECT_EQ(m_driver.Text(box), "Caption");
        EXPECT_EQ(m_driver.Text(Control(CCustomMessageBox::kMessageId)), message);
        EXPECT_EQ(m_driver.Text(Control(CCustomMessageBox::kDetailsId)), "Details: server refused");
        EXPECT_NE(m_driver.OnWindowThread(box, [&] { return SendMessage(Control(CCustomMessageBox::kPictureId), STM_GETIMAGE, 0, 0); }), 0);
        TearDown();
        // Cleared so that the fixture's own TearDown does not wait on a handle that is already
        // closed.
        m_worker = nullptr;
    }
}

TEST_F(CustomMessageBoxTest, AnEmptyLinkTextHidesTheLink)
{
    // Open passes a details text here too, yet the details line has to stay hidden.
    ASSERT_NE(Open("No details", ""), nullptr);
    EXPECT_FALSE(m_driver.Visible(Control(CCustomMessageBox::kLinkId)));
    EXPECT_FALSE(m_driver.Visible(Control(CCustomMessageBox::kDetailsId)));
}

TEST_F(CustomMessageBoxTest, TheLinkUnfoldsTheDetailsAndASecondClickRestoresTheFirstLayout)
{
    const HWND box = Open("The service change failed.", "More");
    ASSERT_NE(box, nullptr);
    const HWND link = Control(CCustomMessageBox::kLinkId);
    const RECT window = m_driver.Rect(box);
    const RECT ok = Place(IDOK);
    const RECT details = Place(CCustomMessageBox::kDetailsId);
    EXPECT_EQ(ok.bottom + 10, details.top);

    ASSERT_TRUE(m_driver.Click(link));
    const RECT unfolded = m_driver.Rect(box);
    // Room for the OK button and two gaps of 10: with a button 25 high the box grows by 45.
    EXPECT_EQ(unfolded.bottom - unfolded.top, window.bottom - window.top + (ok.bottom - ok.top) + 20);
    // The details were measured while still folded away, so this also needs them to unfold where
    // they were.
    EXPECT_EQ(Place(IDOK).top, details.bottom + 10);
    EXPECT_TRUE(m_driver.Visible(Control(CCustomMessageBox::kDetailsId)));
    EXPECT_TRUE(m_driver.Visible(Control(CCustomMessageBox::kSeparatorId)));
    EXPECT_EQ(m_driver.Text(link), "Hide");

    ASSERT_TRUE(m_driver.Click(link));
    EXPECT_TRUE(SameRect(m_driver.Rect(box), window));
    EXPECT_TRUE(SameRect(Place(IDOK), ok));
    EXPECT_FALSE(m_driver.Visible(Control(CCustomMessageBox::kDetailsId)));
    EXPECT_FALSE(m_driver.Visible(Control(CCustomMessageBox::kSeparatorId)));
    EXPECT_EQ(m_driver.Text(link), "More");
}

TEST_F(CustomMessageBoxTest, TheLinkIsBlueAndUnderlinedOnlyWhileHovered)
{
    ASSERT_NE(Open("The service change failed.", "More"), nullptr);
    const HWND link = Control(CCustomMessageBox::kLinkId);
    EXPECT_FALSE(LinkUnderlined());

    ASSERT_TRUE(m_driver.Hover(link));
    EXPECT_TRUE(LinkUnderlined());
    EXPECT_NE(m_driver.Cursor(link), nullptr);
    SPaintRecord paint;
    // Polls until a paint with the underlined font is recorded, so that the colour below comes
    // from the hovered state and not from an earlier paint.
    EXPECT_TRUE(Eventually([&] {
        return m_driver.LastPaint(link, paint) && LogFontOf(paint.state.font).lfUnderline != 0;
    }));
    // A COLORREF keeps blue in its high byte, so 0xFF0000 is pure blue.
    EXPECT_EQ(paint.state.textColour, 0xFF0000u);

    ASSERT_TRUE(m_driver.Hover(Control(CCustomMessageBox::kMessageId)));
    EXPECT_FALSE(LinkUnderlined());
}

} // namespace custom_message_box_test
