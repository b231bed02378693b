/*
 * Checks bitmap pictures from the receiving side and from the owning side. The first test follows
 * a strip from ComposeStrip through CPictureHolder into a control, then compares the size and
 * pixels the control reports. The second makes pictures with OleCreatePictureIndirect, reads their
 * properties through Invoke, and checks who deletes the bitmap.
 */
#include "tests/platform/ole/OleTestSupport.h"

namespace {

using namespace ole_test;

using PictureTest = OleTest;

TEST_F(PictureTest, AComposedStripPutByReferenceArrivesWithItsSizeAndPixels)
{
    CParentWnd parent;
    ASSERT_TRUE(parent.Create());
    CWnd control;
    CComPtr<IPopupControlTest> test = CreatePopup(control, parent);
    ASSERT_TRUE(test);
    CPictureHolder holder;
    ASSERT_TRUE(holder.CreateFromBitmap(ComposeStrip(), nullptr, TRUE));
    EXPECT_EQ(holder.GetType(), PICTYPE_BITMAP);
    CComPtr<IPictureDisp> picture;
    picture.Attach(holder.GetPictureDispatch());
    ASSERT_EQ(control.InvokeHelper(0x68030007, DISPATCH_PROPERTYPUTREF, VT_EMPTY, nullptr, picture.p()), S_OK);

    SPopupPicture seen;
    ASSERT_TRUE(test->Picture(&seen));
    EXPECT_EQ(seen.type, PICTYPE_BITMAP);
    EXPECT_EQ(seen.himetricWidth, 6694); // 253 pixels at 96 dpi
    // A himetric unit is 0.01 mm, 2540 to the inch: 253 * 2540 / 96 is 6693.96 and 92 * 2540 / 96
    // is 2434.17, so sizes are rounded to the nearest unit.
    EXPECT_EQ(seen.himetricHeight, 2434);
    for (const SPixels *pixels : {&seen.fromHandle, &seen.fromFile}) {
        ASSERT_EQ(pixels->width, 253);
        ASSERT_EQ(pixels->height, 92);
        // The button covers x 10 to 25 and y 7 to 22, so this point lies outside it and the next
        // one inside.
        EXPECT_EQ(pixels->Argb(200, 50), 0xFFC8645Au) << "the background";
        EXPECT_EQ(pixels->Argb(15, 12), 0xFFF0780Au) << "an opaque button pixel, exact";
        // Half-transparent white over the background's (13, 14, 90).
        const std::uint8_t *ring = pixels->At(13, 7);
        // Bytes run blue, green, red, alpha, so index 2 is red: (32640 + 1651) / 255 is 134.5. The
        // tolerance of 1 allows for either rounding.
        EXPECT_NEAR(ring[2], (255 * 128 + 13 * 127) / 255.0, 1);
        EXPECT_NEAR(ring[1], (255 * 128 + 14 * 127) / 255.0, 1);
        EXPECT_NEAR(ring[0], (255 * 128 + 90 * 127) / 255.0, 1);
        EXPECT_EQ(ring[3], 0xFF);
    }
}

TEST_F(PictureTest, AnOwningPictureDeletesItsBitmapAndAnotherLeavesIt)
{
    for (const BOOL own : {TRUE, FALSE}) {
        SCOPED_TRACE(own ? "owning" : "not owning");
        HBITMAP bitmap = ComposeStrip();
        PICTDESC description;
        description.picType = PICTYPE_BITMAP;
        description.bmp.hbitmap = bitmap;
        CComPtr<IPictureDisp> picture;
        ASSERT_EQ(OleCreatePictureIndirect(&description, IPictureDisp::Iid, own, reinterpret_cast<void **>(&picture)),
                  S_OK);
        // The picture's properties, read as a control reads them.
        DISPPARAMS none;
        CComVariant type, handle, width;
        ASSERT_EQ(picture->Invoke(DISPID_PICT_TYPE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &type, nullptr, nullptr),
                  S_OK);
        EXPECT_EQ(type.vt, VT_I2);
        EXPECT_EQ(type.iVal, PICTYPE_BITMAP);
        ASSERT_EQ(picture->Invoke(DISPID_PICT_HANDLE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &handle, nullptr,
                                  nullptr),
                  S_OK);
        EXPECT_EQ(handle.ulVal, reinterpret_cast<std::uintptr_t>(bitmap));
        EXPECT_EQ(picture->Invoke(DISPID_PICT_WIDTH, IID_NULL, 0, DISPATCH_PROPERTYPUT, &none, &width, nullptr,
                                  nullptr),
                  DISP_E_MEMBERNOTFOUND) << "read-only";

        // Drops the last reference, the moment an owning picture deletes its bitmap.
        picture.Release();
        BITMAP info;
        // GetObject fills the structure only while the bitmap exists, so success is expected
        // exactly when the picture did not own it. The DeleteObject below then frees the bitmap
        // that was left.
        EXPECT_EQ(GetObject(bitmap, sizeof info, &info) == sizeof info, !own);
        EXPECT_EQ(DeleteObject(bitmap), own ? FALSE : TRUE);
    }
    PICTDESC icon;
    icon.picType = PICTYPE_ICON;
    CComPtr<IPicture> none;
    EXPECT_EQ(OleCreatePictureIndirect(&icon, IPicture::Iid, FALSE, reinterpret_cast<void **>(&none)), E_NOTIMPL);
}

} // namespace
