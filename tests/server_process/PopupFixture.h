#pragma once
// What the popup tests share: COM on the test thread with the control container, GDI+ and the
// test popup control registered, an installation whose conf folder holds the shipped popup
// images, a parent window, and the way from a popup to its test control.

#include "server_process/CallPopupManager.h"

#include "core/Folders.h"
#include "platform/com/CoApi.h"
#include "platform/image/Gdiplus.h"
#include "platform/ole/ControlContainer.h"
#include "testing/popup_control/PopupControlTest.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace popup_test {

inline const std::string kShippedConf = std::string(QX_SOURCE_DIR) + "/server_process/conf/";

// Copies the shipped popup images into the installation's conf folder.
inline void InstallPopupImages(const std::string &conf)
{
    std::filesystem::create_directories(conf);
    for (const auto &entry : std::filesystem::directory_iterator(kShippedConf))
        if (entry.path().extension() == ".png")
            std::filesystem::copy_file(entry.path(), conf + "/" + entry.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);
}

// The test control behind a popup's control; null when it has none.
inline CComPtr<IPopupControlTest> TestControlOf(const CCallPopup *popup)
{
    CComPtr<IPopupControlTest> test;
    if (popup != nullptr && popup->GetControl() != nullptr)
        if (IUnknown *unknown = popup->GetControl()->GetControlUnknown())
            unknown->QueryInterface(IPopupControlTest::Iid, reinterpret_cast<void **>(&test));
    return test;
}

// The calls of one dispatch id the control received.
inline std::vector<SPopupCall> CallsOf(IPopupControlTest *test, DISPID dispid)
{
    std::vector<SPopupCall> found;
    if (test != nullptr)
        for (const SPopupCall &call : test->Calls())
            if (call.dispid == dispid)
                found.push_back(call);
    return found;
}

constexpr DISPID kShow = 0x60030022;
constexpr DISPID kClose = 0x60030020;

class CParentWnd : public CWnd {
public:
    BOOL Create() { return CreateEx(0, "parent", WS_OVERLAPPED, RECT{0, 0, 400, 300}, nullptr, 0); }
};

class PopupTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        AfxEnableControlContainer();
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&m_gdiplus, &input, nullptr), Gdiplus::Ok);
        ASSERT_EQ(RegisterPopupControl(), S_OK);
        SetBaseDirectory(StateRootPath() + "/install");
        InstallPopupImages(GetConfFilePath(""));
        ASSERT_TRUE(m_parent.Create());
    }
    void TearDown() override
    {
        m_manager.reset();
        m_parent.DestroyWindow();
        Gdiplus::GdiplusShutdown(m_gdiplus);
        CoUninitialize();
    }

    // The manager with its images loaded for the parent.
    CCallPopupManager &Manager()
    {
        if (!m_manager) {
            m_manager = std::make_unique<CCallPopupManager>();
            m_manager->LoadButtonImages(&m_parent);
        }
        return *m_manager;
    }

    ULONG_PTR m_gdiplus = 0;
    CParentWnd m_parent;
    std::unique_ptr<CCallPopupManager> m_manager;
};

} // namespace popup_test
