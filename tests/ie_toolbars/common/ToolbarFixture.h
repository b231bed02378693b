#pragma once
// A toolbar test: a browser stand-in window (its frame, rebar and browser) on its own thread, and
// test toolbars made on that thread inside a container window in the rebar, as a band would make
// them. The toolbars record what reaches them; their texts come from a small string module, their
// bitmaps from the suite's own resources.

#include "ie_toolbars/common/BrowserEventSink.h"
#include "ie_toolbars/common/K31Toolbar.h"

#include "hosts/browser/BrowserHost.h"
#include "testing/hosts_driver/BrowserDriver.h"
#include "testing/support/StateRootFixture.h"
#include "testing/ui/UiDriver.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace toolbar_test {

// Bitmaps of the suite's resources, and texts of the string module.
constexpr int kBitmapAnswer = 201;
constexpr int kBitmapHold = 205;
constexpr UINT kStringSearch = 101;
constexpr UINT kStringDialNumber = 108;
constexpr UINT kStringLong = 300; // 260 characters
constexpr int kCaptionLength = 260;

// The module handle of the test's string table.
HINSTANCE TestStrings();

class CTestToolbar : public CK31Toolbar {
public:
    CTestToolbar() { m_hResourceModule = TestStrings(); }

    void SetRtl(int rtl) { m_rtl = rtl; }
    void DeleteBitmapsForTest() { DeleteBitmaps(); }

    void ConnectToolbar() override
    {
        ++connects;
        if (build)
            build(*this);
    }
    void OnDialNumberEntered(int controlId) override { events.push_back("dial " + std::to_string(controlId)); }

    // The browser events the maps name.
    void OnNavigateComplete(IDispatch *, const std::string &url) { events.push_back("NavigateComplete " + url); }
    void OnWindowStateChanged(DWORD flags, DWORD valid)
    {
        events.push_back("WindowStateChanged " + std::to_string(flags) + "/" + std::to_string(valid));
    }
    void OnBrowserDocumentCompleted(IDispatch *, const std::string &url) { events.push_back("DocumentComplete " + url); }
    void OnDownloadBegin() { events.push_back("DownloadBegin"); }

    std::function<void(CTestToolbar &)> build;
    int connects = 0;
    std::vector<std::string> events;
    std::vector<WPARAM> commands;  // WM_COMMAND wParam received
    std::vector<UINT> notices;     // WM_NOTIFY codes received

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND)
            commands.push_back(wParam);
        else if (message == WM_NOTIFY && lParam)
            notices.push_back(reinterpret_cast<const NMHDR *>(lParam)->code);
        return CK31Toolbar::WindowProc(message, wParam, lParam);
    }
};

// The services toolbar's map of browser events, and the call-control toolbar's.
class CServicesTestToolbar final : public CTestToolbar {
public:
    static CBrowserEventSink<CServicesTestToolbar>::Map BrowserEventMap()
    {
        return CBrowserEventSink<CServicesTestToolbar>::ServicesMap();
    }
};
class CCallControlTestToolbar final : public CTestToolbar {
public:
    static CBrowserEventSink<CCallControlTestToolbar>::Map BrowserEventMap()
    {
        return CBrowserEventSink<CCallControlTestToolbar>::CallControlMap();
    }
};

class ToolbarTest : public testing_support::StateRootTest {
protected:
    ToolbarTest();
    ~ToolbarTest() override;

    browser_host::CBrowserWindow &Window() const { return *m_host->Window(m_window); }
    browser_host::CBrowserHost &Host() const { return *m_host; }
    // Runs `task` on the browser window's thread and waits for it.
    void OnThread(const std::function<void()> &task) const { Window().Run(task); }
    // A test toolbar made on the window's thread; inside the rebar's container unless `outsideRebar`
    // (then inside a container in the frame). Its posted build has not run yet.
    // `atCreation` runs in the same turn of the window's loop, right after CreateToolbarWindow.
    template <class T = CServicesTestToolbar>
    T &AddToolbar(std::function<void(CTestToolbar &)> build = {}, int rtl = 0, bool outsideRebar = false,
                  const std::function<void(CTestToolbar &)> &atCreation = {})
    {
        T *toolbar = nullptr;
        OnThread([&] {
            auto made = std::make_unique<T>();
            made->build = std::move(build);
            made->SetRtl(rtl);
            made->CreateToolbarWindow(RECT{0, 0, 600, 22}, outsideRebar ? m_frameContainer.get() : m_container.get(),
                                      99);
            if (atCreation)
                atCreation(*made);
            toolbar = made.get();
            m_toolbars.push_back(std::move(made));
        });
        return *toolbar;
    }
    // The toolbar's posted build has run.
    void WaitForBuild(const CTestToolbar &toolbar) { m_ui.WaitForPosted(toolbar.m_hWnd); }
    void DestroyToolbar(const CTestToolbar &toolbar);
    // Shows the toolbar, as its band does.
    void Show(CTestToolbar &toolbar)
    {
        OnThread([&] { toolbar.ShowWindow(SW_SHOW); });
    }
    std::vector<SToolbarButton> Buttons(const CTestToolbar &toolbar) { return m_ui.ToolbarSnapshot(toolbar.m_hWnd); }
    LRESULT SendToRebar(UINT message, WPARAM wParam, LPARAM lParam) const
    {
        return SendMessage(Window().Rebar(), message, wParam, lParam);
    }

    CUiDriver m_ui;

private:
    std::unique_ptr<browser_host::CBrowserHost> m_host;
    int m_window = 0;
    std::unique_ptr<CWnd> m_container;      // in the rebar
    std::unique_ptr<CWnd> m_frameContainer; // in the frame, outside the rebar
    std::vector<std::unique_ptr<CTestToolbar>> m_toolbars;

protected:
    std::unique_ptr<CBrowserDriver> m_driver;
};

} // namespace toolbar_test
