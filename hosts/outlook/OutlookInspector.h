#pragma once
// One item's window in the Outlook host (class "rctrl_renwnd32"). Activate raises the window and
// tells every sink; Close tells the sinks, destroys the window and drops the item, so a later
// CurrentItem returns E_FAIL. Left and Top are read from the window itself. Only an item opened
// in the HTML editor has a document, and it is also drawn in a view window on its own thread,
// where a host operation can select text.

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

class COutlookInspector final
    : public CComObjectRoot<IDispatchImpl<_Inspector>, IOleWindow, CConnectionPointContainerImpl> {
public:
    inline static const char *const kWindowClass = "rctrl_renwnd32";

    // `describe` gives the text written after "Activate" in the host's record file.
    COutlookInspector(CComPtr<IDispatch> item, LONG editorType, std::function<std::string()> describe);
    ~COutlookInspector() override;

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

    // Close to the sinks, then the window goes. Once.
    void Close();
    bool Closed() const { return m_closed; }
    // The user selects `text` in the HTML view; false without one.
    bool SelectInView(const std::string &text);
    // The HTML item's view; null for other items.
    browser_host::CHtmlViewThread *View() const { return m_view.get(); }
    HWND Window() const { return m_window; }
    // Its command bars; null once it has closed.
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
