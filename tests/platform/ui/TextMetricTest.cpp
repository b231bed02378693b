/*
 * Checks the text measuring of a device context, the fixed screen metrics and the cursor of a
 * thread. The expected sizes follow from the font height: a UTF-16 unit is half the height wide
 * and a line is the height and a quarter, both rounded up, so 11 pixels give 6 and 14, and 13 give
 * 7 and 17. The text tests measure through CMeasuringDC, which keeps its font selected for as long
 * as it lives.
 */
#include "platform/ui/Cursor.h"
#include "platform/ui/DC.h"
#include "platform/ui/TextMetric.h"
#include "platform/ui/Window.h"

#include "platform/sync/Waitable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A memory context with a font `height` pixels high.
class CMeasuringDC : public CDC {
public:
    explicit CMeasuringDC(LONG height)
    {
        CreateCompatibleDC(nullptr);
        LOGFONT logFont;
        logFont.lfHeight = height;
        m_font.CreateFontIndirect(&logFont);
        m_previous = SelectObject(&m_font);
    }
    ~CMeasuringDC() override
    {
        // The former font goes back first: m_font is destroyed after this body and must not be
        // selected in a context by then.
        SelectObject(m_previous);
        DeleteDC();
    }

private:
    CFont m_font;
    CFont *m_previous = nullptr;
};

} // namespace

TEST(TextMetricTest, TextExtentFollowsTheRuleInUtf16Units)
{
    struct SCase {
        const char *what;
        LONG fontHeight;
        std::string text;
        SIZE extent;
    };
    const SCase cases[] = {
        {"empty", -11, "", {0, 14}},
        {"one character", -11, "W", {6, 14}},
        {"100 characters", -11, std::string(100, 'i'), {600, 14}},
        {"101 characters", -11, std::string(101, 'i'), {606, 14}},
        {"an even height", 16, "ab", {16, 20}},
        {"two-byte UTF-8 counts once", -13, "\xC3\xA9t\xC3\xA9", {21, 17}},
        {"outside the BMP counts twice", -13, "\xF0\x9F\x93\x9E", {14, 17}},
    };
    for (const SCase &entry : cases) {
        SCOPED_TRACE(entry.what);
        CMeasuringDC dc(entry.fontHeight);
        SIZE size;
        // The length passed is in bytes while the extent counts UTF-16 units: the 5 bytes of the
        // two-byte case are 3 units, 3 * 7 = 21, and the 4 bytes outside the BMP are 2 units, 14.
        ASSERT_TRUE(GetTextExtentPoint32(dc, entry.text.data(), static_cast<int>(entry.text.size()), &size));
        EXPECT_EQ(size.cx, entry.extent.cx);
        EXPECT_EQ(size.cy, entry.extent.cy);
        const SIZE same = dc.GetTextExtent(entry.text);
        EXPECT_EQ(same.cx, entry.extent.cx);
    }
}

TEST(TextMetricTest, MetricsCalculatedRectanglesAndDialogUnitsFollowTheSameRule)
{
    CMeasuringDC dc(-11);
    TEXTMETRIC metric;
    ASSERT_TRUE(dc.GetTextMetrics(&metric));
    EXPECT_EQ(metric.tmAveCharWidth, 6);
    EXPECT_EQ(metric.tmHeight, 14);
    EXPECT_EQ(metric.tmAscent + metric.tmDescent, metric.tmHeight);

    struct SCase {
        const char *what;
        std::string text;
        UINT format;
        LONG width;
        SIZE size;
    };
    // At 6 a character, "aaaa bbbb" is 54 and fits in 60, while the whole text, 72, does not. The
    // 12-letter word is not split: the rectangle grows to its 72, past the 30 given.
    const SCase cases[] = {
        {"single line", "abc", DT_SINGLELINE, 100, {18, 14}},
        {"two lines", "abcd\nab", 0, 100, {24, 28}},
        {"break between words", "aaaa bbbb cc", DT_WORDBREAK, 60, {54, 28}},
        {"a long word stands alone", "aaaaaaaaaaaa b", DT_WORDBREAK, 30, {72, 28}},
    };
    for (const SCase &entry : cases) {
        SCOPED_TRACE(entry.what);
        RECT rect{10, 20, 10 + entry.width, 20};
        EXPECT_EQ(dc.DrawText(entry.text, &rect, entry.format | DT_CALCRECT), entry.size.cy);
        EXPECT_EQ(rect.left, 10);
        EXPECT_EQ(rect.right - rect.left, entry.size.cx);
        EXPECT_EQ(rect.bottom - rect.top, entry.size.cy);
    }
    EXPECT_EQ(GetDialogBaseUnits(), static_cast<LONG>(MAKELONG(8, 20)));
}

TEST(TextMetricTest, TheScreenIsFixed)
{
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
    EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), 16);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    EXPECT_EQ(GetSystemMetrics(9999), 0);
    RECT desktop;
    ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desktop));
    EXPECT_EQ(desktop.right, 1920);
    EXPECT_EQ(desktop.bottom, 1080);
    EXPECT_FALSE(DestroyWindow(GetDesktopWindow()));
}

TEST(TextMetricTest, EachThreadHasItsCursorAndOthersCanReadIt)
{
    const auto arrow = reinterpret_cast<HCURSOR>(0x111);
    const auto hand = reinterpret_cast<HCURSOR>(0x222);
    const HCURSOR before = SetCursor(arrow);
    EXPECT_EQ(SetCursor(hand), arrow);
    EXPECT_EQ(GetCursor(), hand);
    const DWORD testThread = GetCurrentThreadId();
    HCURSOR seen = nullptr;
    // Starts as something other than null, so that the null expected below can come only from the
    // new thread's GetCursor.
    HCURSOR own = arrow;
    HANDLE thread = StartThread([&] {
        seen = GetThreadCursor(testThread);
        own = GetCursor();
    });
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(seen, hand);
    EXPECT_EQ(own, nullptr);
    SetCursor(before);
}
