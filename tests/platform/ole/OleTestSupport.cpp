/*
 * Brings up COM, the control container, GDI+ and the popup's registration before a test, and shuts
 * down GDI+ and then COM after it. CreatePopup ties a window to a control and returns the
 * interface used to question it. ComposeStrip draws two images into a bitmap that the caller owns.
 */
#include "tests/platform/ole/OleTestSupport.h"

#include <memory>

namespace ole_test {

namespace {

const std::string kImages = std::string(QX_SOURCE_DIR) + "/tests/platform/image/data/png/";

std::unique_ptr<Gdiplus::Bitmap> Load(const std::string &name)
{
    const std::string path = kImages + name;
    return std::unique_ptr<Gdiplus::Bitmap>(Gdiplus::Bitmap::FromFile(std::u16string(path.begin(), path.end()).c_str()));
}

} // namespace

void OleTest::SetUp()
{
    // A thread that already has COM initialized gets S_FALSE, so an unbalanced earlier test fails
    // here.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    AfxEnableControlContainer();
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&m_gdiplus, &input, nullptr), Gdiplus::Ok);
    ASSERT_EQ(RegisterPopupControl(), S_OK);
}

void OleTest::TearDown()
{
    Gdiplus::GdiplusShutdown(m_gdiplus);
    CoUninitialize();
}

CComPtr<IPopupControlTest> OleTest::CreatePopup(CWnd &control, CWnd &parent)
{
    CComPtr<IPopupControlTest> test;
    EXPECT_TRUE(control.CreateControl(CLSID_PopupControl, "", kPopupStyle, RECT{}, &parent, kPopupId));
    if (IUnknown *unknown = control.GetControlUnknown())
        unknown->QueryInterface(IPopupControlTest::Iid, reinterpret_cast<void **>(&test));
    EXPECT_TRUE(test);
    return test;
}

HBITMAP ComposeStrip()
{
    auto back = Load("back_253x92.png");
    auto button = Load("button_16x16.png");
    HDC screen = GetDC(nullptr);
    // Made from the screen: a new memory DC holds a monochrome bitmap, and a compatible one would
    // be monochrome too.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 253, 92);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    {
        // Scoped so that the drawing object is gone before its DC is deleted.
        Gdiplus::Graphics graphics(memory);
        graphics.DrawImage(back.get(), 0, 0, 253, 92);
        graphics.DrawImage(button.get(), 10, 7, 26 - 10, 23 - 7);
    }
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

} // namespace ole_test
