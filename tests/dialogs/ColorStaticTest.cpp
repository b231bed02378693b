/*
 * Checks the font and colours of a CColorStatic inside a live dialog. The fixture registers a
 * dialog template and creates the dialog on a CUiThread, where DDX_Control binds the template's
 * static to m_strip. The tests run the setters on the window's own thread through the driver, then
 * read back the font with WM_GETFONT and the colours from the last recorded paint.
 */
#include "dialogs/ColorStatic.h"

#include "platform/ui/DataExchange.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/TextMetric.h"
#include "testing/ui/UiDriver.h"
#include "testing/ui/UiThread.h"

#include <gtest/gtest.h>

namespace color_static_test {

constexpr UINT kStripDialog = 900;
constexpr int kStripId = 901;

const SDialogTemplate kStripTemplate{kStripDialog, "Strip", WS_POPUP | WS_VISIBLE, {0, 0, 200, 100}, "MS Shell Dlg", 8,
                                     {{"Static", kStripId, "Title", WS_VISIBLE, {0, 0, 200, 14}}}};

class CStripDialog : public CDialog {
public:
    CStripDialog() : CDialog(kStripDialog) {}
    void DoDataExchange(CDataExchange *dx) override { DDX_Control(dx, kStripId, m_strip); }
    CColorStatic m_strip;
};

class ColorStaticTest : public ::testing::Test {
protected:
    ColorStaticTest()
    {
        // The template has to be registered before the thread starts, because Create finds it by
        // its id.
        RegisterDialogTemplate(AfxGetResourceHandle(), &kStripTemplate);
        m_thread = std::make_unique<CUiThread>([this] { m_dialog.Create(kStripDialog); });
        m_thread->m_end = [this] { m_dialog.DestroyWindow(); };
    }

    HFONT FontOf(HWND window)
    {
        return reinterpret_cast<HFONT>(m_driver.OnWindowThread(window, [window] { return SendMessage(window, WM_GETFONT, 0, 0); }));
    }
    SPaintRecord PaintOf(HWND window)
    {
        SPaintRecord paint;
        m_driver.LastPaint(window, paint);
        return paint;
    }

    CUiDriver m_driver;
    CStripDialog m_dialog;
    // Declared last and so destroyed first, while the dialog that m_end refers to still exists.
    std::unique_ptr<CUiThread> m_thread;
};


TEST_F(ColorStaticTest, TheStripKeepsItsDialogsFontUntilAColourIsSet)
{
    const HWND strip = m_dialog.m_strip.m_hWnd;
    EXPECT_EQ(FontOf(strip), FontOf(m_dialog.m_hWnd));

    m_driver.OnWindowThread(strip, [&] {
        m_dialog.m_strip.SetTextColor(0x00FF00);
        return LRESULT(0);
    });
    const LOGFONT font = LogFontOf(FontOf(strip));
    EXPECT_EQ(font.lfHeight, 16);
    EXPECT_EQ(font.lfWeight, FW_NORMAL);
    EXPECT_EQ(font.lfPitchAndFamily, FF_SWISS);
}

TEST_F(ColorStaticTest, ANewBackgroundIsPaintedAtOnceWithTheTextColour)
{
    const HWND strip = m_dialog.m_strip.m_hWnd;
    m_driver.OnWindowThread(strip, [&] {
        m_dialog.m_strip.SetBkColor(0x123456);
        return LRESULT(0);
    });
    // Read straight after the setter: the repaint happened inside it, not on a later loop pass.
    SPaintRecord paint = PaintOf(strip);
    EXPECT_EQ(paint.controlBrushColour, 0x123456u);
    EXPECT_EQ(paint.state.backColour, 0x123456u);
    // No text colour has been set yet, so white is what the strip uses by itself.
    EXPECT_EQ(paint.state.textColour, 0xFFFFFFu);

    m_driver.OnWindowThread(strip, [&] {
        m_dialog.m_strip.SetTextColor(0x0000FF);
        return LRESULT(0);
    });
    paint = PaintOf(strip);
    // Changing the text colour must leave the brush from the earlier SetBkColor in place.
    EXPECT_EQ(paint.controlBrushColour, 0x123456u);
    EXPECT_EQ(paint.state.textColour, 0x0000FFu);
}

} // namespace color_static_test
