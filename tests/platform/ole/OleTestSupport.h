#pragma once
// What the container and picture tests share: COM on the test thread with the container enabled
// and GDI+ started, in a fresh state root; a parent window that takes control events; and the
// button strip composed as the popups compose it.

#include "platform/image/Gdiplus.h"
#include "platform/ole/ControlContainer.h"
#include "platform/ole/PictureHolder.h"
#include "testing/popup_control/PopupControlTest.h"

#include "platform/com/CoApi.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

namespace ole_test {

constexpr DWORD kPopupStyle = WS_CHILD | WS_VISIBLE;
constexpr UINT kPopupId = 1016;

class CParentWnd : public CWnd {
public:
    using CWnd::OnControlEvent;
    BOOL Create() { return CreateEx(0, "parent", WS_OVERLAPPED, RECT{0, 0, 400, 300}, nullptr, 0); }
};

class OleTest : public testing_support::StateRootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A popup control of `parent` with id 1016 (asserts that it was made) and its test interface.
    CComPtr<IPopupControlTest> CreatePopup(CWnd &control, CWnd &parent);

    ULONG_PTR m_gdiplus = 0;
};

// The 253x92 background with a 16x16 button drawn at (10, 7), in a new 32-bit bitmap.
HBITMAP ComposeStrip();

} // namespace ole_test
