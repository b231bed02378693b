/*
 * Tests the GDI+ style image classes against image files with known pixels. The first test starts
 * and stops the library by hand; the others use a fixture that does so around each test. From
 * there images are loaded from files or a resource stream, turned into GDI bitmaps, or drawn into
 * a memory context whose pixels are read back. Expected colours are exact, except where a
 * half-transparent pixel leaves room for rounding.
 */
#include "platform/image/Gdiplus.h"
#include "platform/image/ImageCodec.h"
#include "platform/resources/Resources.h"

#include "tests/platform/image/ImageTestData.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace {

using namespace Gdiplus;

// Widens byte by byte, which is right only for ASCII paths.
std::u16string Wide(const std::string &path) { return std::u16string(path.begin(), path.end()); }

class GdiplusTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        GdiplusStartupInput input;
        ASSERT_EQ(GdiplusStartup(&m_token, &input, nullptr), Ok);
    }
    // The bitmaps are locals of the test bodies, so they are destroyed before the library shuts
    // down here.
    void TearDown() override { GdiplusShutdown(m_token); }

    static std::unique_ptr<Bitmap> Load(const std::string &name)
    {
        // A load that fails still gives an object; the failure is in its GetLastStatus, not in a
        // null pointer.
        return std::unique_ptr<Bitmap>(Bitmap::FromFile(Wide(kData + name).c_str()));
    }
    static std::uint32_t Argb(const Bitmap &bitmap, INT x, INT y)
    {
        Color colour;
        EXPECT_EQ(bitmap.GetPixel(x, y, &colour), Ok);
        return colour.GetValue();
    }

    ULONG_PTR m_token = 0;
};

// Uses no fixture, as that would have started the library already. The refused version 2 comes
// before the good start, and the last bitmap shows that shutdown brings back the initial state.
TEST(GdiplusStartupTest, ObjectsNeedAStartedLibraryOfVersionOne)
{
    const std::u16string path = Wide(kData + "png/rgba_4x3.png");
    Bitmap before(path.c_str());
    EXPECT_EQ(before.GetLastStatus(), GdiplusNotInitialized);

    GdiplusStartupInput input;
    ULONG_PTR token = 0;
    input.GdiplusVersion = 2;
    EXPECT_EQ(GdiplusStartup(&token, &input, nullptr), UnsupportedGdiplusVersion);
    input.GdiplusVersion = 1;
    ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
    Bitmap after(path.c_str());
    EXPECT_EQ(after.GetLastStatus(), Ok);
    EXPECT_EQ(after.GetWidth(), 4u);
    GdiplusShutdown(token);
    Bitmap again(path.c_str());
    EXPECT_EQ(again.GetLastStatus(), GdiplusNotInitialized);
}

TEST_F(GdiplusTest, FilesThatCannotBeReadOrDecodedKeepAFailure)
{
    std::ifstream in(kData + "png/back_253x92.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string truncated = StateRootPath() + "/truncated.png";
    // Half the bytes keep the start of the PNG intact, so the failure has to be noticed while the
    // image data is read, not at the signature.
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);

    for (const std::string &path : {StateRootPath() + "/missing.png", truncated, kData + "hand.cur"}) {
        SCOPED_TRACE(path);
        std::unique_ptr<Bitmap> bitmap(Bitmap::FromFile(Wide(path).c_str()));
        ASSERT_TRUE(bitmap);
        EXPECT_NE(bitmap->GetLastStatus(), Ok);
        // Asked twice because reading the status must not clear it here, unlike Graphics, whose
        // status returns to Ok once read.
        EXPECT_NE(bitmap->GetLastStatus(), Ok) << "a failed load stays failed";
        EXPECT_EQ(bitmap->GetWidth(), 0u);
    }
}

TEST_F(GdiplusTest, AnImageResourceThroughGlobalMemoryAndAStreamEqualsItsFile)
{
    // As images are read from a module's "IMAGE" resources: copied into movable global memory, and
    // a stream over it that frees it.
    const HMODULE module = AfxGetResourceHandle();
    const HRSRC resource = FindResource(module, MAKEINTRESOURCE(300), "IMAGE");
    ASSERT_NE(resource, nullptr);
    const DWORD size = SizeofResource(module, resource);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    ASSERT_NE(memory, nullptr);
    // Movable memory has an address only while locked, so the copy happens between the lock and
    // the unlock.
    std::memcpy(GlobalLock(memory), LockResource(LoadResource(module, resource)), size);
    GlobalUnlock(memory);
    CComPtr<IStream> stream;
    // TRUE hands the memory to the stream, which frees it on its last release; the test must not
    // free it as well.
    ASSERT_EQ(CreateStreamOnHGlobal(memory, TRUE, &stream), S_OK);
    std::unique_ptr<Bitmap> fromStream(Bitmap::FromStream(stream));
    // Released before the pixels are compared, so the bitmap has to manage without the stream and
    // its memory.
    stream.Release();
    EXPECT_EQ(GlobalSize(memory), 0u) << "the stream freed its memory";

    std::unique_ptr<Bitmap> fromFile = Load("logo.png");
    ASSERT_EQ(fromStream->GetLastStatus(), Ok);
    ASSERT_EQ(fromFile->GetLastStatus(), Ok);
    ASSERT_EQ(fromStream->GetWidth(), fromFile->GetWidth());
    ASSERT_EQ(fromStream->GetHeight(), fromFile->GetHeight());
    for (INT y = 0; y < static_cast<INT>(fromFile->GetHeight()); ++y)
        for (INT x = 0; x < static_cast<INT>(fromFile->GetWidth()); ++x)
            EXPECT_EQ(Argb(*fromStream, x, y), Argb(*fromFile, x, y));
}

// A GDI bitmap of the image over a background: a transparent one keeps the image's pixels as they
// are, an opaque one shows through where the image is translucent. A bitmap that failed to load
// gives its failure and no handle.
TEST_F(GdiplusTest, AGdiBitmapIsTheImageOverItsBackground)
{
    auto image = Load("png/rgba_4x3.png");
    HBITMAP transparent = nullptr, white = nullptr;
    // Colour 0 is fully transparent black. Both handles belong to the caller, who deletes them
    // below.
    ASSERT_EQ(image->GetHBITMAP(Color(0), &transparent), Ok);
    ASSERT_EQ(image->GetHBITMAP(Color(0xFFFFFFFFu), &white), Ok);
    SPixels clear, over;
    ASSERT_TRUE(GetBitmapPixels(transparent, &clear));
    ASSERT_TRUE(GetBitmapPixels(white, &over));
    ASSERT_EQ(clear.width, 4);
    ASSERT_EQ(clear.height, 3);
    for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 4; ++x)
            EXPECT_EQ(clear.Argb(x, y), Argb(*image, x, y)) << x << "," << y;
    EXPECT_EQ(Argb(*image, 1, 0), 0x803C00C8u) << "half transparent";
    // Alpha 128 over white: red (60 * 128 + 255 * 127) / 255 = 157 (9D), green 127 (7F), blue (200
    // * 128 + 255 * 127) / 255 = 227 (E3).
    EXPECT_EQ(over.Argb(1, 0), 0xFF9D7FE3u);
    EXPECT_EQ(over.Argb(0, 0), Argb(*image, 0, 0)) << "opaque";
    DeleteObject(transparent);
    DeleteObject(white);

    EXPECT_EQ(image->GetHBITMAP(Color(0), nullptr), InvalidParameter);
    auto missing = Load("png/missing.png");
    // Starts as a value that is not null, so the null found afterwards must have been written by
    // the failing call.
    HBITMAP none = reinterpret_cast<HBITMAP>(&none);
    EXPECT_NE(missing->GetHBITMAP(Color(0), &none), Ok);
    EXPECT_EQ(none, nullptr);
}

// A screen-compatible bitmap selected into a memory context, as a strip of buttons is composed.
class ComposeTest : public GdiplusTest {
protected:
    void SetUp() override
    {
        GdiplusTest::SetUp();
        m_screen = GetDC(nullptr);
        m_bitmap = CreateCompatibleBitmap(m_screen, 253, 92);
        m_memory = CreateCompatibleDC(m_screen);
        ASSERT_TRUE(m_screen && m_bitmap && m_memory);
        // The bitmap the context came with is kept, because it has to be put back before the
        // context is deleted.
        m_old = SelectObject(m_memory, m_bitmap);
    }
    void TearDown() override
    {
        // The order matters: a bitmap cannot be deleted while it is selected into a context, so it
        // is taken out first.
        SelectObject(m_memory, m_old);
        DeleteDC(m_memory);
        DeleteObject(m_bitmap);
        ReleaseDC(nullptr, m_screen);
        GdiplusTest::TearDown();
    }
    HDC m_screen = nullptr, m_memory = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

TEST_F(ComposeTest, ButtonsOverABackgroundBlendSourceOver)
{
    BITMAP info;
    ASSERT_EQ(GetObject(m_bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmBitsPixel, 32);
    EXPECT_EQ(GetPixel(m_memory, 5, 5), RGB(0, 0, 0)) << "a new bitmap is black";

    auto back = Load("png/back_253x92.png");
    auto button = Load("png/button_16x16.png");
    Graphics graphics(m_memory);
    ASSERT_EQ(graphics.DrawImage(back.get(), 0, 0, 253, 92), Ok);
    ASSERT_EQ(graphics.DrawImage(button.get(), 10, 7, 16, 16), Ok);

    // In the background red equals x, green is twice y and blue is 90, so (200, 50) gives (200,
    // 100, 90) and (10, 7) gives (10, 14, 90).
    EXPECT_EQ(GetPixel(m_memory, 200, 50), RGB(200, 100, 90)) << "the background";
    EXPECT_EQ(GetPixel(m_memory, 15, 12), RGB(240, 120, 10)) << "an opaque button pixel, exact";
    EXPECT_EQ(GetPixel(m_memory, 10, 7), RGB(10, 14, 90)) << "a transparent corner leaves the background";
    // Half-transparent white (alpha 128) over the background at (13, 7): (10+3, 14, 90).
    const COLORREF ring = GetPixel(m_memory, 13, 7);
    // The integer divisions give 134, 134 and 172. The exact values lie near 134.5, 135.0 and
    // 172.8, so a blend that rounds instead of cutting off may be one higher.
    const int expected[] = {(255 * 128 + 13 * 127) / 255, (255 * 128 + 14 * 127) / 255, (255 * 128 + 90 * 127) / 255};
    EXPECT_NEAR(GetRValue(ring), expected[0], 1);
    EXPECT_NEAR(GetGValue(ring), expected[1], 1);
    EXPECT_NEAR(GetBValue(ring), expected[2], 1);
    // The columns run from 0 to 252, so 253 is the first one outside.
    EXPECT_EQ(GetPixel(m_memory, 253, 0), CLR_INVALID);

    // The pixels belong to the bitmap: once it leaves the context they go with it.
    SPixels pixels;
    // Taken out of the context before its pixels are read; TearDown selecting m_old once more
    // changes nothing.
    SelectObject(m_memory, m_old);
    ASSERT_TRUE(GetBitmapPixels(m_bitmap, &pixels));
    EXPECT_EQ(pixels.Argb(15, 12), 0xFFF0780Au);
}

TEST_F(ComposeTest, ScalingTakesTheNearestPixelAndDrawingIsClipped)
{
    auto image = Load("png/rgba_4x3.png");
    Graphics graphics(m_memory);
    // 4x3 drawn 8x6: each source pixel covers 2x2; the last column hangs over the right edge.
    ASSERT_EQ(graphics.DrawImage(image.get(), 247, 0, 8, 6), Ok);
    // Target column x shows source column (x - 247) / 2: 247 and 248 show column 0, 251 and 252
    // show column 2. Source column 3 would fall on 253 and 254, beyond the bitmap, and is cut off.
    EXPECT_EQ(GetPixel(m_memory, 247, 0), RGB(0, 0, 200));
    EXPECT_EQ(GetPixel(m_memory, 248, 1), RGB(0, 0, 200));
    EXPECT_EQ(GetPixel(m_memory, 251, 5), RGB(120, 160, 200));
    EXPECT_EQ(GetPixel(m_memory, 252, 4), RGB(120, 160, 200));
    EXPECT_EQ(graphics.DrawImage(image.get(), 0, 0, -1, 4), InvalidParameter);
    EXPECT_EQ(graphics.DrawImage(nullptr, 0, 0, 1, 1), InvalidParameter);
    // Reading the status resets it, so the second read gives Ok although no drawing succeeded in
    // between.
    EXPECT_EQ(graphics.GetLastStatus(), InvalidParameter);
    EXPECT_EQ(graphics.GetLastStatus(), Ok);
}

} // namespace
