#pragma once
// CLibraryToolbar: what the two libraries' toolbars share on top of the toolbar window base: the
// library's log and language file (CToolbarLibrary), the settings model and the proxy. Its
// construction opens the log and loads the settings; LoadLanguage (the start of CreateToolbar)
// gives the window its resource module and right-to-left flag; DestroyWindow lets go of the bitmaps
// and of the library's share before the window goes; the destructor releases the proxy first.
// It also takes the toolbar's reflected notices: commands go to OnCommandReflect, the custom draw
// fills the background, a drop-down arrow goes to OnDropDownClicked.
//
// The toolbar asks the server through AskServer: the proxy held for the call's length, and a call
// that returns after the window went stops its handler (SToolbarWindowGone, K31Toolbar.h). The
// server's events reach the toolbar's handlers as entries of their own (CToolbarEvents).

#include "ie_toolbars/common/IQXTBProxy.h"
#include "ie_toolbars/common/K31Toolbar.h"
#include "ie_toolbars/common/LinesComboBox.h"
#include "ie_toolbars/common/QXTBProxy.h"
#include "ie_toolbars/common/ToolbarEvents.h"
#include "ie_toolbars/common/ToolbarLibrary.h"

#include "clients/ServerOutputs.h"

#include "core/ApplicationDataModel.h"

#include "platform/ui/ComboBoxEx.h"

#include <memory>
#include <utility>

class CLibraryToolbar : public CK31Toolbar {
public:
    BOOL DestroyWindow();

    // Whether the server shows the feature's controls ("disabled" counts as shown).
    bool IsFeatureVisible(ESPFeatureAvailability feature);
    // -1 until a custom draw filled the background: 1 right to left, 8 in the configured colour.
    short CustomDrawFillMode() const { return m_fillMode; }

    // The keeper goes (null): it holds the toolbar no more, and the server's events stop.
    void SetKeeper(IUnknown *keeper) override;

    // A call to the server, with the proxy held for its length (the messages served while it waits
    // may let go of the toolbar's own hold). Once the window went no call is made, and a call that
    // returns after it went frees what it handed over and stops the handler (SToolbarWindowGone).
    // S_FALSE without a proxy.
    template <class... P, class... A> HRESULT AskServer(HRESULT (IQXTBProxy::*method)(P...), A &&...args)
    {
        if (WindowGone())
            StopHandler();
        const CComPtr<IQXTBProxy> proxy = m_proxy;
        if (!proxy)
            return S_FALSE;
        const HRESULT hr = (proxy.p()->*method)(std::forward<A>(args)...);
        if (WindowGone()) {
            (FreeServerOutput(args), ...);
            StopHandler();
        }
        return hr;
    }

protected:
    // `className`: the toolbar's name in its trace lines; `languageName`: the language file's base
    // name in the bin folder; `builtInStrings`: the library's English table, used when no language
    // file loads.
    CLibraryToolbar(const char *className, const char *logFileName, const char *languageName,
                    const char *builtInStrings);
    ~CLibraryToolbar() override;

    void LoadLanguage();
    // A debug trace line of the operation, numbered with the display cookie.
    void Trace(const char *operation, const char *text) const;
    // A text of the resource module ("" when it has none).
    std::string String(UINT id) const;

    // The server's events reach `handlers` (this toolbar's own IQX_SP_Events part, always the same),
    // each as an entry; null stops them.
    void LetEventsIn(IQX_SP_Events *handlers);
    // The proxy this toolbar made (m_proxy holds it as IQXTBProxy).
    CQXTBProxy *OwnProxy() const { return static_cast<CQXTBProxy *>(m_proxy.p()); }

    // The notices the toolbar sent its container, reflected back: each an entry.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) override;
    // A command of the toolbar's buttons or of the rebar's other controls (by control id).
    virtual void OnCommandReflect(UINT command) = 0;
    // A button's drop-down arrow was clicked; false when the toolbar has no menu for it (the
    // notice is then left to the window base).
    virtual bool OnDropDownClicked(const NMTOOLBAR &) { return false; }

    // What both toolbars draw and place alike.
    // The box's rectangle over the placeholder button: left = the widths of the buttons before it,
    // width = the placeholder's, 300 pixels high (the dropped list).
    RECT PlaceOver(UINT placeholder) const;
    // Fills the clip box in the configured background colour.
    void FillWithBackground(HDC dc);
    // The toolbar's custom draw: before painting, the background is filled right to left for the
    // "ar_custom" language (from then on always: mode 1), or in a configured colour other than the
    // button face (mode 8). Always CDRF_DODEFAULT.
    LRESULT CustomDraw(NMHDR *header);
    // Fills an editable box with the strings of a server list (the box emptied first); an entry
    // the box refuses is skipped and the ones after it close the gap.
    static void FillRecentBox(CComboBoxEx &box, SAFEARRAY *list);
    // Marks the calls of the server's conference in the lines box and gives their number. The
    // server's array is freed here; anything but an array of call ids leaves the marks as they were
    // (0).
    int MarkConferenceCalls(CLinesComboBox &linesBox);

    CApplicationDataModel m_settings;
    CComPtr<IQXTBProxy> m_proxy;

private:
    // Logs that the handler stops, and stops it.
    [[noreturn]] void StopHandler() const;
    // What a reflected notice does.
    BOOL OnReflectedNotice(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);

    std::unique_ptr<CToolbarEvents> m_events; // made when the events are first let in
    const char *m_className;
    short m_fillMode = -1;
    const char *m_languageName;
    const char *m_builtInStrings;
    CToolbarLibrary m_library;
};
