#pragma once
// A window the host opens to show one item (a contact, a mail). It is a real top-level window
// of class "rctrl_renwnd32", so an add-in that looks for the foreground item window finds it, and
// its position is where the window is. An item opened in the HTML editor also gets a document and
// a view on a thread of its own, in which tests select text as a user would; an item opened for
// writing has both in design mode ("On"). Once closed, the window and the item are gone and the
// calls that need them fail.

#include "hosts/browser/HtmlDocumentStandIn.h"
#include "hosts/browser/HtmlViewThread.h"
#include "hosts/browser/ThreadCheck.h"
#include "hosts/outlook/OfficeCommandBars.h"

#include "platform/com/ConnectionPoint.h"
#include "platform/outlook/OutlookObjectModel.h"

#include <functional>
#include <memory>
#include <string>

namespace outlook_host {

class COutlookItemWindow final
    : public CComObjectRoot<IDispatchImpl<_Inspector>, IOleWindow, CConnectionPointContainerImpl> {
public:
    inline static const char *const kWindowClass = "rctrl_renwnd32";

    // `describe` gives the text written after "Activate" in the host's record file.
    COutlookItemWindow(CComPtr<IDispatch> item, LONG editorType, std::function<std::string()> describe,
                      bool editing = false);
    ~COutlookItemWindow() override;

    HRESULT Activate() override;
    HRESULT get_CurrentItem(IDispatch **item) override;
    HRESULT get_CommandBars(IDispatch **commandBars) override;
    HRESULT get_EditorType(LONG *type) override;
    HRESULT get_HTMLEditor(IDispatch **document) override;
    HRESULT get_Left(LONG *left) override;
    HRESULT get_Top(LONG *top) override;
    HRESULT GetWindow(HWND *window) override;
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint **point) override;

    // Tells the sinks the window is closing, then destroys it; a second call does nothing.
    void Close();
    bool Closed() const { return m_closed; }
    // Selects `text` in the HTML view, as a user's drag would; false for an item without a view.
    bool SelectInView(const std::string &text, const std::string &type = "");
    // The HTML item's view; null for other items.
    browser_host::CHtmlViewThread *View() const { return m_view.get(); }
    HWND Window() const { return m_window; }
    // The window's command bars; null once it has closed.
    COfficeCommandBars *Bars() const { return m_commandBars.p(); }

private:
    HRESULT Edge(const char *member, bool left, LONG *value);

    browser_host::CThreadCheck m_check;
    CComPtr<COfficeCommandBars> m_commandBars;
    CConnectionPoint &m_events;
    CComPtr<IDispatch> m_item;
    LONG m_editorType;
    std::function<std::string()> m_describe;
    CComPtr<browser_host::CHtmlDocumentStandIn> m_editor;
    std::unique_ptr<browser_host::CHtmlViewThread> m_view; // an HTML item's, while open
    HWND m_window = nullptr;
    bool m_closed = false;
};

} // namespace outlook_host
