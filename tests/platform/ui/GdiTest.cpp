/*
 * Checks fonts, brushes and device contexts through both the raw GDI calls and the CFont and CDC
 * wrappers. Objects are created, read back with GetObject or GetLogFont, and then deleted,
 * reselected or restored to see which handles stay valid. Refusals are checked by return value,
 * and for stale or wrong handles also by the last error.
 */
#include "platform/ui/DC.h"
#include "platform/ui/Gdi.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The font of the colour strip: height 16, normal weight, FF_SWISS, no face name.
HFONT MakeStripFont(BYTE underline)
{
    // The caller owns the returned handle; the test hands it to a CFont with Attach.
    return CreateFont(16, 0, 0, 0, FW_NORMAL, FALSE, underline, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, "");
}

} // namespace

TEST(GdiTest, AFontReadsBackEveryFieldAndItsUnderlinedCopyIsAnotherHandle)
{
    CFont font;
    ASSERT_TRUE(font.Attach(MakeStripFont(FALSE)));
    LOGFONT logFont;
    ASSERT_EQ(font.GetLogFont(&logFont), static_cast<int>(sizeof logFont));
    EXPECT_EQ(logFont.lfHeight, 16);
    EXPECT_EQ(logFont.lfWidth, 0);
    EXPECT_EQ(logFont.lfEscapement, 0);
    EXPECT_EQ(logFont.lfOrientation, 0);
    EXPECT_EQ(logFont.lfWeight, FW_NORMAL);
    EXPECT_EQ(logFont.lfItalic, 0);
    EXPECT_EQ(logFont.lfUnderline, 0);
    EXPECT_EQ(logFont.lfStrikeOut, 0);
    EXPECT_EQ(logFont.lfCharSet, ANSI_CHARSET);
    EXPECT_EQ(logFont.lfOutPrecision, OUT_DEFAULT_PRECIS);
    EXPECT_EQ(logFont.lfClipPrecision, CLIP_DEFAULT_PRECIS);
    EXPECT_EQ(logFont.lfQuality, DEFAULT_QUALITY);
    EXPECT_EQ(logFont.lfPitchAndFamily, FF_SWISS);
    EXPECT_STREQ(logFont.lfFaceName, "");

    // Changes one field of the structure just read, so the second font differs from the first in
    // nothing else. Both are alive at once, hence the distinct handles.
    logFont.lfUnderline = TRUE;
    CFont underlined;
    ASSERT_TRUE(underlined.CreateFontIndirect(&logFont));
    EXPECT_NE(underlined.m_hObject, font.m_hObject);
    LOGFONT copy;
    underlined.GetLogFont(&copy);
    EXPECT_EQ(copy.lfUnderline, 1);
    EXPECT_EQ(copy.lfHeight, 16);
}

TEST(GdiTest, ALongFaceNameIsCutAndGetObjectCopiesNoMoreThanAsked)
{
    const std::string longFace(40, 'x');
    const HFONT font = CreateFont(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, longFace.c_str());
    LOGFONT logFont;
    ASSERT_EQ(GetObject(font, sizeof logFont, &logFont), static_cast<int>(sizeof logFont));
    // LF_FACESIZE is 32 and includes the terminator, so 31 of the 40 characters remain.
    EXPECT_EQ(std::string(logFont.lfFaceName), std::string(LF_FACESIZE - 1, 'x'));
    // Without a buffer the call returns the size needed.
    EXPECT_EQ(GetObject(font, 0, nullptr), static_cast<int>(sizeof(LOGFONT)));
    LONG height = 0;
    // A short buffer gets just the leading bytes. lfHeight is the first field of LOGFONT, so these
    // hold the -11.
    EXPECT_EQ(GetObject(font, sizeof height, &height), static_cast<int>(sizeof height));
    EXPECT_EQ(height, -11);
    DeleteObject(font);
}

TEST(GdiTest, StaleAndWrongKindHandlesAreRefused)
{
    const HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    LOGBRUSH logBrush;
    ASSERT_EQ(GetObject(brush, sizeof logBrush, &logBrush), static_cast<int>(sizeof logBrush));
    EXPECT_EQ(logBrush.lbColor, RGB(1, 2, 3));
    EXPECT_TRUE(DeleteObject(brush));

    struct SCase {
        const char *what;
        HGDIOBJ handle;
    };
    const HDC dc = CreateCompatibleDC(nullptr);
    // The device context is a live handle, but of a kind that DeleteObject and GetObject don't
    // accept.
    const SCase cases[] = {
        {"deleted brush", brush},
        {"never a handle", reinterpret_cast<HGDIOBJ>(0x1234)},
        {"null", nullptr},
        {"a device context", dc},
    };
    for (const SCase &entry : cases) {
        SCOPED_TRACE(entry.what);
        EXPECT_FALSE(DeleteObject(entry.handle));
        EXPECT_EQ(GetObject(entry.handle, sizeof logBrush, &logBrush), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(SelectObject(dc, brush), nullptr);
    // Success here shows that the DeleteObject in the loop left the context alive; the second
    // DeleteDC then finds it gone.
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
}

TEST(GdiTest, SystemColoursAndStockObjectsComeFromFixedTablesAndAreNeverDeleted)
{
    struct SCase {
        int index;
        COLORREF colour;
    };
    // A COLORREF holds blue in the high byte and red in the low one, so 0xFF9933 is red 0x33,
    // green 0x99, blue 0xFF. Index 99 is out of range and gives 0, the same as black window text;
    // only the null brush tells them apart.
    const SCase colours[] = {{COLOR_BTNFACE, 0xF0F0F0}, {COLOR_WINDOW, 0xFFFFFF}, {COLOR_WINDOWTEXT, 0x000000},
                             {COLOR_GRAYTEXT, 0x6D6D6D}, {COLOR_HIGHLIGHT, 0xFF9933}, {COLOR_INACTIVECAPTION, 0xDBCDBF},
                             {99, 0}};
    for (const SCase &entry : colours) {
        SCOPED_TRACE(entry.index);
        EXPECT_EQ(GetSysColor(entry.index), entry.colour);
        const HBRUSH brush = GetSysColorBrush(entry.index);
        if (entry.index == 99) {
            EXPECT_EQ(brush, nullptr);
            continue;
        }
        LOGBRUSH logBrush;
        ASSERT_EQ(GetObject(brush, sizeof logBrush, &logBrush), static_cast<int>(sizeof logBrush));
        EXPECT_EQ(logBrush.lbColor, entry.colour);
        // Deleting a system brush reports success but has no effect, as the following read proves.
        // The stock font below behaves alike.
        EXPECT_TRUE(DeleteObject(brush));
        EXPECT_EQ(GetObject(brush, sizeof logBrush, &logBrush), static_cast<int>(sizeof logBrush));
    }
    const HGDIOBJ guiFont = GetStockObject(DEFAULT_GUI_FONT);
    EXPECT_EQ(guiFont, GetStockObject(DEFAULT_GUI_FONT));
    EXPECT_TRUE(DeleteObject(guiFont));
    LOGFONT font;
    EXPECT_EQ(GetObject(guiFont, sizeof font, &font), static_cast<int>(sizeof font));
    EXPECT_EQ(GetStockObject(99), nullptr);
}

TEST(GdiTest, ADeviceContextKeepsItsStateSelectionsAndSavedLevels)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CFont font;
    font.CreatePointFont(90, "Tahoma");
    // Kept so that the original font can be selected again before the new one is destroyed.
    CFont *previous = dc.SelectObject(&font);
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(previous->m_hObject, GetStockObject(SYSTEM_FONT));

    dc.SetTextColor(RGB(255, 0, 0));
    // Level 1 holds red text and an opaque background; level 2 will hold green and transparent.
    // Both have the Tahoma font selected.
    EXPECT_EQ(dc.SaveDC(), 1);
    dc.SetTextColor(RGB(0, 255, 0));
    dc.SetBkMode(TRANSPARENT);
    EXPECT_EQ(dc.SaveDC(), 2);
    dc.SelectStockObject(DEFAULT_GUI_FONT);
    // -1 goes back to the latest level, 2, which undoes the stock font. SelectObject returns the
    // font it replaces, so the next line reveals what was restored.
    EXPECT_TRUE(dc.RestoreDC(-1));
    EXPECT_EQ(dc.SelectObject(static_cast<HGDIOBJ>(font.m_hObject)), font.m_hObject);
    EXPECT_TRUE(dc.RestoreDC(1));
    EXPECT_EQ(dc.GetTextColor(), RGB(255, 0, 0));
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    // Restoring a level also removes it, so level 1 can't be used twice.
    EXPECT_FALSE(dc.RestoreDC(1));
    dc.SelectObject(previous);
    dc.DeleteDC();
}
