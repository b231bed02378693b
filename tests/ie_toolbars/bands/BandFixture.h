#pragma once
// A band test: a browser stand-in window on its own thread and a test site in it (its window, the
// browser as a service, the focus reports it receives). Bands are made and called on the window's
// thread, as the browser would.

#include "hosts/browser/BrowserHost.h"
#include "platform/browser/SiteInterfaces.h"
#include "testing/support/StateRootFixture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace band_test {

class CTestSite final : public CComObjectRoot<IInputObjectSite, IOleWindow, IServiceProvider> {
public:
    // `window` null: a site without a window; `browser` null: QueryService finds no browser.
    CTestSite(HWND window, IWebBrowser2 *browser) : m_window(window), m_browser(browser) {}

    HRESULT GetWindow(HWND *window) override
    {
        *window = m_window;
        return m_window ? S_OK : E_FAIL;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT OnFocusChangeIS(IUnknown *, BOOL setFocus) override
    {
        focusChanges.push_back(setFocus != FALSE);
        return S_OK;
    }
    HRESULT QueryService(REFGUID, REFIID riid, void **object) override
    {
        *object = nullptr;
        return m_browser ? m_browser->QueryInterface(riid, object) : E_NOINTERFACE;
    }

    std::vector<bool> focusChanges;

private:
    HWND m_window;
    CComPtr<IWebBrowser2> m_browser;
};

class BandTest : public testing_support::StateRootTest {
protected:
    BandTest();
    ~BandTest() override;

    browser_host::CBrowserWindow &Window() const { return *m_host->Window(m_window); }
    browser_host::CBrowserHost &Host() const { return *m_host; }
    void OnThread(const std::function<void()> &task) const { Window().Run(task); }
    // A site in the window's rebar with the window's browser.
    CComPtr<IInputObjectSite> MakeSite(bool withWindow = true, bool withBrowser = true) const;

    // History values of the user.
    static void WriteHistory(const std::string &name, int value);
    static void WriteHistoryBytes(const std::string &name, DWORD type, const void *data, DWORD size);
    // The value as a number; "missing" when the key or the value is not there.
    static std::string History(const std::string &name);

private:
    std::unique_ptr<browser_host::CBrowserHost> m_host;
    int m_window = 0;
};

} // namespace band_test
