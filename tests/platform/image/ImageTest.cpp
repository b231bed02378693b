/*
 * Loads, copies, draws and destroys bitmaps, icons and cursors through the Windows-style calls,
 * taking them from files, built-in resources and the system's own images. A load gives a handle,
 * and the tests look behind it with GetBitmapPixels and GetImageRecord to see pixels, size and
 * origin. A handle from a file or resource is the test's to destroy and is dead afterwards, while
 * the shared system icon stays. Files that a test has to write go under the state root.
 */
#include "platform/image/Bitmap.h"
#include "platform/image/Image.h"
#include "platform/image/ImageCodec.h"
#include "platform/ui/BitmapPixels.h"
#include "platform/ui/DC.h"

#include "tests/platform/image/ImageTestData.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

class ImageTest : public testing_support::StateRootTest {
protected:
    // A copy of a data file with its last `drop` bytes cut off.
    std::string TruncatedCopy(const std::string &name, std::size_t drop)
    {
        // drop must not be larger than the file: the subtraction below is unsigned and would wrap,
        // leaving the copy whole.
        std::ifstream in(kData + name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string path = StateRootPath() + "/" + name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(path, std::ios::binary) << bytes.substr(0, bytes.size() - drop);
        return path;
    }
};

} // namespace

TEST_F(ImageTest, ABitmapFileGivesItsSizeDepthAndOrigin)
{
    const std::string path = kData + "five_by_three.bmp";
    // Zero sizes without LR_DEFAULTSIZE ask for the file's own size, and at that size the pixels
    // can be read back below.
    const auto bitmap = static_cast<HBITMAP>(LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(bitmap, nullptr);
    BITMAP info;
    // GetObject returns the number of bytes it filled in, and 0 once the handle has been deleted,
    // as the last check shows.
    ASSERT_EQ(GetObject(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 5);
    EXPECT_EQ(info.bmHeight, 3);
    EXPECT_EQ(info.bmBitsPixel, 24);
    SPixels pixels;
    ASSERT_TRUE(GetBitmapPixels(bitmap, &pixels)) << "a bitmap read at its own size keeps its pixels";
    EXPECT_EQ(pixels.width, 5);
    EXPECT_EQ(pixels.height, 3);
    SImageRecord record;
    ASSERT_TRUE(GetImageRecord(bitmap, &record));
    EXPECT_EQ(record.origin.file, path);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_EQ(GetObject(bitmap, sizeof info, &info), 0);
}

// A toolbar's button bitmap: its three greys take the system's colours of three-dimensional
// elements, and every other colour stays.
TEST_F(ImageTest, MappingTheThreeDimensionalColoursReplacesTheThreeGreysOnly)
{
    const COLORREF kRed = RGB(200, 0, 0);
    // The last colour differs from the middle grey by one, in red alone, so a match with any
    // tolerance would wrongly replace it.
    const COLORREF painted[] = {RGB(128, 128, 128), RGB(192, 192, 192), RGB(223, 223, 223), kRed, RGB(191, 192, 192)};
    const COLORREF mapped[] = {GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_3DLIGHT), kRed,
                               RGB(191, 192, 192)};
    SPixels pixels(5, 1);
    for (LONG x = 0; x < 5; ++x) {
        // Pixels are stored blue first, while a COLORREF keeps red in its low byte, so the
        // channels are placed one at a time.
        std::uint8_t *p = pixels.At(x, 0);
        p[0] = GetBValue(painted[x]);
        p[1] = GetGValue(painted[x]);
        p[2] = GetRValue(painted[x]);
        p[3] = 255;
    }
    const std::vector<unsigned char> bytes = EncodeBmp(pixels);
    const std::string path = StateRootPath() + "/button.bmp";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The run without the flag proves that the greys change only on request.
    for (const bool map : {false, true}) {
        SCOPED_TRACE(map);
        const auto bitmap = static_cast<HBITMAP>(
            LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | (map ? LR_LOADMAP3DCOLORS : 0)));
        ASSERT_NE(bitmap, nullptr);
        SPixels read;
        ASSERT_TRUE(GetBitmapPixels(bitmap, &read));
        for (LONG x = 0; x < 5; ++x) {
            // Argb has red in bits 16 to 23 and RGB puts it lowest, so the channels are taken
            // apart and repacked before comparing: 0xFF808080 becomes RGB(128, 128, 128).
            const std::uint32_t argb = read.Argb(x, 0);
            EXPECT_EQ(RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF), map ? mapped[x] : painted[x]) << x;
            EXPECT_EQ(argb >> 24, 0xFFu) << "alpha stays";
        }
        DeleteObject(bitmap);
    }
}

TEST_F(ImageTest, FilesThatCannotBeImagesGiveNullAndALastError)
{
    struct SCase {
        const char *what;
        std::string path;
        UINT type;
        DWORD error;
    };
    // Only the absent file gives ERROR_FILE_NOT_FOUND. The others exist, but their contents are
    // cut short or of another kind than the type asked for, which gives ERROR_INVALID_DATA.
    const SCase cases[] = {
        {"missing", StateRootPath() + "/none.bmp", IMAGE_BITMAP, ERROR_FILE_NOT_FOUND},
        {"truncated bitmap", TruncatedCopy("five_by_three.bmp", 1), IMAGE_BITMAP, ERROR_INVALID_DATA},
        {"truncated icon", TruncatedCopy("two_sizes.ico", 100), IMAGE_ICON, ERROR_INVALID_DATA},
        {"an icon read as a bitmap", kData + "two_sizes.ico", IMAGE_BITMAP, ERROR_INVALID_DATA},
        {"a cursor read as an icon", kData + "hand.cur", IMAGE_ICON, ERROR_INVALID_DATA},
        {"a PNG read as a bitmap", kData + "logo.png", IMAGE_BITMAP, ERROR_INVALID_DATA},
    };
    for (const SCase &entry : cases) {
        SCOPED_TRACE(entry.what);
        // Cleared so that a code left by the previous case cannot pass for this one's.
        SetLastError(0);
        EXPECT_EQ(LoadImage(nullptr, entry.path.c_str(), entry.type, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE), nullptr);
        EXPECT_EQ(GetLastError(), entry.error);
    }
}

// A copy of a bitmap is a bitmap of its own with the same size and pixels, which outlives the
// original; only a bitmap with pixels at its own size is copied.
TEST_F(ImageTest, ACopiedBitmapHasItsOwnHandleSizeAndPixels)
{
    const std::string path = kData + "five_by_three.bmp";
    const auto bitmap = static_cast<HBITMAP>(LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(bitmap, nullptr);
    SPixels original;
    ASSERT_TRUE(GetBitmapPixels(bitmap, &original));
    // Zero width and height keep the original's size.
    const auto copy = static_cast<HBITMAP>(CopyImage(bitmap, IMAGE_BITMAP, 0, 0, 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, bitmap);
    // Deleted before the copy is read, so a copy that merely leaned on the original's handle would
    // fail here. The dead handle is used again below.
    EXPECT_TRUE(DeleteObject(bitmap));
    SPixels copied;
    ASSERT_TRUE(GetBitmapPixels(copy, &copied)) << "the copy outlives its original";
    EXPECT_EQ(copied.width, 5);
    EXPECT_EQ(copied.height, 3);
    EXPECT_EQ(copied.bgra, original.bgra);

    // Has a size but no pixels, so there is nothing to copy.
    const HBITMAP withoutPixels = CreateBitmapRecord(4, 4, 24);
    struct SCase {
        const char *name;
        HANDLE image;
        UINT type;
        int width;
        UINT flags;
    };
    // Each row breaks one condition of CopyImage. The first handle is stale because it was deleted
    // above, so this loop must come after that. width serves for both sides: 8 asks for 8 by 8
    // from a copy that is 5 by 3.
    for (const SCase &c : {SCase{"a stale handle", bitmap, IMAGE_BITMAP, 0, 0},
                           SCase{"a bitmap without pixels", withoutPixels, IMAGE_BITMAP, 0, 0},
                           SCase{"an icon", LoadIcon(nullptr, IDI_WARNING), IMAGE_ICON, 0, 0},
                           SCase{"another size", copy, IMAGE_BITMAP, 8, 0},
                           SCase{"flags", copy, IMAGE_BITMAP, 0, LR_MONOCHROME}}) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(CopyImage(c.image, c.type, c.width, c.width, c.flags), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    DeleteObject(withoutPixels);
    DeleteObject(copy);
}

TEST_F(ImageTest, IconsTakeTheAskedOrDefaultSizeFromFilesAndResources)
{
    const std::string path = kData + "two_sizes.ico";
    struct SCase {
        const char *what;
        HANDLE icon;
        LONG side;
    };
    // All the icons are loaded while the table is built, and the loop destroys each after checking
    // it. Zero sizes mean 32 with LR_DEFAULTSIZE; without it they mean the file's largest image,
    // here also 32.
    const SCase cases[] = {
        {"file, default size", LoadImage(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE), 32},
        {"file, small", LoadImage(nullptr, path.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE), 16},
        {"file, its own largest", LoadImage(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE), 32},
        {"resource", LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(148)), 32},
        {"resource, small", LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(148), IMAGE_ICON, 16, 16, 0), 16},
    };
    for (const SCase &entry : cases) {
        SCOPED_TRACE(entry.what);
        SImageRecord record;
        ASSERT_TRUE(GetImageRecord(entry.icon, &record));
        EXPECT_EQ(record.width, entry.side);
        EXPECT_EQ(record.height, entry.side);
        EXPECT_TRUE(DestroyIcon(static_cast<HICON>(entry.icon)));
        // The first call ended the handle, so the second must report failure.
        EXPECT_FALSE(DestroyIcon(static_cast<HICON>(entry.icon)));
    }
}

TEST_F(ImageTest, BuiltInBitmapsAndSystemImagesLoadByIdAndAnUnknownIdGivesNull)
{
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadBitmap(156));
    BITMAP info;
    bitmap.GetBitmap(&info);
    EXPECT_EQ(info.bmWidth, 5);
    SImageRecord record;
    ASSERT_TRUE(GetImageRecord(HBITMAP(bitmap), &record));
    EXPECT_EQ(record.origin.module, AfxGetInstanceHandle());
    // A numeric id is recorded as text with a leading #, a form that FindResource also takes as a
    // name.
    EXPECT_EQ(record.origin.resource, "#156");

    EXPECT_EQ(LoadBitmap(AfxGetInstanceHandle(), MAKEINTRESOURCE(999)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    // 0x5 is not a module's handle, so even an id that exists in the program finds nothing.
    EXPECT_EQ(LoadBitmap(reinterpret_cast<HINSTANCE>(0x5), MAKEINTRESOURCE(156)), nullptr);

    const HICON warning = LoadIcon(nullptr, IDI_WARNING);
    ASSERT_TRUE(GetImageRecord(warning, &record));
    EXPECT_EQ(record.origin.systemId, 32515);
    // The system icon is shared: loading it again gives the same handle, and DestroyIcon reports
    // success but leaves the record in place.
    EXPECT_EQ(LoadIcon(nullptr, IDI_WARNING), warning);
    EXPECT_TRUE(DestroyIcon(warning));
    EXPECT_TRUE(GetImageRecord(warning, &record));

    const HCURSOR hand = LoadCursor(nullptr, IDC_HAND);
    EXPECT_NE(hand, LoadCursor(nullptr, IDC_ARROW));
    EXPECT_FALSE(DestroyIcon(hand)); // a cursor is not an icon
    EXPECT_TRUE(DestroyCursor(hand));
    const HCURSOR builtIn = LoadCursor(AfxGetInstanceHandle(), MAKEINTRESOURCE(200));
    ASSERT_TRUE(GetImageRecord(builtIn, &record));
    EXPECT_EQ(record.width, 32);
    EXPECT_TRUE(DestroyCursor(builtIn));
}

TEST_F(ImageTest, DrawIconAndWindowIconsAreRecorded)
{
    const HICON icon = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(148));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    EXPECT_TRUE(dc.DrawIcon(3, 4, icon));
    // A brush handle is not an icon. The call must fail and record nothing, which is why just one
    // call is expected below.
    EXPECT_FALSE(dc.DrawIcon(3, 4, reinterpret_cast<HICON>(GetStockObject(WHITE_BRUSH))));
    // The recorded calls are checked before DeleteDC, while the context still exists.
    const auto context = FindDeviceContext(dc);
    ASSERT_EQ(context->calls.size(), 1u);
    EXPECT_EQ(context->calls[0].icon, icon);
    // The right edge is the asked x plus the icon's own width, 35 in all.
    EXPECT_EQ(context->calls[0].rect.right, 3 + 32);
    dc.DeleteDC();
    DestroyIcon(icon);
}
