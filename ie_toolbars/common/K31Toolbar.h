#pragma once
// CK31Toolbar: the toolbar window that both toolbar libraries build on. It creates the toolbar
// control (list style, flat, mixed buttons with drop-down arrows, 16x16 images) and builds its
// buttons later: creation posts "CK31Toolbar::sm_uiCreateToolbarMsgID" to the window itself, whose
// arrival calls ConnectToolbar, so nothing is built while the band is still being sited. It adds
// buttons with images of the library's own bitmaps and captions from the resource module (the
// language file when one is loaded), hooks the browser's rebar so that the rebar's commands reach
// the toolbar, and navigates the browser.
//
// Everything runs on the thread of the browser window that owns the toolbar.
//
// A handler that waits for the server serves the window's messages meanwhile, and one of them may
// close the browser window: the band lets go of the toolbar and its windows are destroyed. So each
// entry into the toolbar's code (its window's messages, the band's calls, the server's and the
// browser's events) runs through Handle, which holds the band (the keeper) until the entry returns,
// and a server call that finds the window gone raises SToolbarWindowGone, which ends the entry
// there: the handler goes no further, and the toolbar goes only once it has returned.

#include "ie_toolbars/common/RebarReflector.h"

#include "platform/browser/WebBrowser.h"
#include "platform/image/Bitmap.h"
#include "platform/ui/ToolBar.h"

#include <memory>
#include <string>
#include <vector>

// Raised by a handler's call to the server that returns after the toolbar's window went (or that
// would be made after): the handler stops, and the entry that ran it ends quietly (Handle).
struct SToolbarWindowGone {};

class CK31Toolbar : public CToolBarCtrl {
public:
    // The bitmaps a toolbar may load; the 101st is refused.
    static constexpr int kMaxBitmaps = 100;
    // The longest captions: a string id's (wide characters) and a narrow text's (bytes).
    static constexpr int kMaxStringIdCaption = 253;
    static constexpr int kMaxTextCaption = 254;

    CK31Toolbar();
    // Gives the rebar back when it still exists, then destroys the window.
    ~CK31Toolbar() override;

    // Creates the (hidden) toolbar control and posts the message that builds its buttons.
    BOOL CreateToolbarWindow(const RECT &rect, CWnd *parent, UINT id);
    // Builds the buttons and boxes and connects; called when the posted message arrives.
    virtual void ConnectToolbar() {}
    // Enter was released in the dial box of that control id.
    virtual void OnDialNumberEntered(int controlId) = 0;

    // Add one button (and a separator after it when asked); the button's index, -1 when the button
    // does not exist. Bitmap id 0: no image; string id 0 or an empty caption: no caption.
    int AddButton(int command, int bitmapId, UINT stringId, BYTE style, bool separatorAfter, bool enabled,
                  bool showCaption);
    int AddTextButton(int command, int bitmapId, const std::string &caption, BYTE style, bool separatorAfter,
                      bool enabled, bool showCaption);
    // Load a bitmap of the library's resources (three-D colours mapped) or a file into the image
    // list; the image's index. A file path that is empty gives -1; a bitmap that does not load still
    // takes its slot (the button then shows no picture); the 101st bitmap is refused with -1.
    int AddBitmapResource(int bitmapId);
    int AddBitmapFile(const std::string &path);
    void SetButtonImage(int command, int image);
    void SetButtonText(int command, const std::string &text);
    void SetButtonWidth(int command, int width);

    // Subclasses the nearest "ReBarWindow32" ancestor once with the reflector; false without one.
    bool HookRebar();
    void SetBrowser(IWebBrowser2 *browser) { m_pBrowser = browser; }
    // Navigates the browser to the address (nothing for an empty one).
    void Navigate(const std::string &url);
    // The version of the browser's program, "unknown" when it has no version record.
    static std::string GetInternetExplorerVersion();

    // The process's number of the posted creation message.
    static UINT CreateToolbarMessage();

    // The counted object this toolbar belongs to (its band; not owned), held by every entry while it
    // runs. The band hands itself over when it makes the toolbar and takes itself back (null) first
    // thing when it goes.
    virtual void SetKeeper(IUnknown *keeper) { m_keeper = keeper; }
    // Runs `body` as an entry into the toolbar's code: the keeper held until it returns; a handler
    // that stopped because the window went answers `stopped`.
    template <class Body> void Handle(Body &&body)
    {
        const CComPtr<IUnknown> keep = m_keeper;
        try {
            body();
        } catch (const SToolbarWindowGone &) {
        }
    }
    template <class Result, class Body> Result Handle(Body &&body, Result stopped)
    {
        const CComPtr<IUnknown> keep = m_keeper;
        try {
            return body();
        } catch (const SToolbarWindowGone &) {
            return stopped;
        }
    }
    // Whether the window this toolbar made has been destroyed (false before one was made).
    bool WindowGone() const { return m_windowGone; }

    CRebarReflector &RebarReflector() { return m_rebarReflector; }
    bool IsRebarHooked() const { return m_bRebarHooked; }
    bool IsBrowserQuitting() const { return m_bBrowserQuitting; }
    void SetBrowserQuitting() { m_bBrowserQuitting = true; }
    int BitmapCount() const { return m_nBitmaps; }

protected:
    BOOL PreCreateWindow(CREATESTRUCT &create) override;
    // Every message of the window, as an entry (Handle).
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    IUnknown *Keeper() const { return m_keeper; }
    // Deletes the loaded bitmaps (the derived toolbar's DestroyWindow does).
    void DeleteBitmaps();

    std::unique_ptr<CBitmap> m_bitmaps[kMaxBitmaps];
    int m_nBitmaps = 0;
    HINSTANCE m_hResourceModule = nullptr;
    bool m_bConnected = false;
    IWebBrowser2 *m_pBrowser = nullptr;
    CRebarReflector m_rebarReflector;
    bool m_bRebarHooked = false;
    bool m_bBrowserQuitting = false;
    LONG m_displayCookie = 0;
    int m_rtl = 0;

private:
    IUnknown *m_keeper = nullptr;
    bool m_windowGone = false;

    // Steps 2 to 6 of adding a button, once its caption's string index is known (-1: none).
    int AddButtonRecord(int command, int bitmapId, INT_PTR stringIndex, BYTE style, bool separatorAfter,
                        bool enabled);
    // Appends the loaded bitmap (null when it did not load) and adds it to the image list.
    int AddLoadedBitmap(HBITMAP bitmap);
    void SetButtonInfoAndRedraw(int command, TBBUTTONINFO &info);
};
