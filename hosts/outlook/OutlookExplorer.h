#pragma once
// An explorer: a window showing one folder, with its selection and preview pane. The host's
// operations on it fire its events to every sink: Activate (it comes to the front), Deactivate,
// SelectionChange, FolderSwitch and Close. A folder shown as a web view gives the explorer an
// HTML document (its url puts are recorded; "fail put_url" refuses them); an ordinary view has
// none. A folder switch, like a put of the page, is told to the driver's observer
// (hosts/standin/ShownChanges.h). The preview pane, while
// shown, is an HTML view window on a thread of its own, in which the user can select text.

#include "hosts/browser/HtmlDocumentStandIn.h"
#include "hosts/browser/HtmlViewThread.h"
#include "hosts/browser/ThreadCheck.h"
#include "hosts/outlook/OfficeCommandBars.h"
#include "hosts/outlook/OutlookFolder.h"

#include "platform/com/ConnectionPoint.h"

#include <memory>
#include <string>
#include <vector>

namespace outlook_host {

class COutlookExplorer final
    : public CComObjectRoot<IDispatchImpl<_Explorer>, IOleWindow, CConnectionPointContainerImpl> {
public:
    inline static const char *const kWindowClass = "QxOutlookExplorer";

    COutlookExplorer(int number, COutlookFolder *folder);
    ~COutlookExplorer() override;

    HRESULT get_CommandBars(IDispatch **commandBars) override;
    HRESULT get_CurrentFolder(IDispatch **folder) override;
    HRESULT put_CurrentFolder(IDispatch *folder) override;
    HRESULT get_Selection(IDispatch **selection) override;
    HRESULT IsPaneVisible(LONG pane, VARIANT_BOOL *visible) override;
    HRESULT get_HTMLDocument(IDispatch **document) override;
    HRESULT GetWindow(HWND *window) override;
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint **point) override;

    // The host's operations (main thread).
    void Activate();
    void Deactivate();
    void Select(std::vector<CComPtr<IDispatch>> items);
    void SwitchTo(COutlookFolder *folder);
    void TogglePreview();
    // The user selects `text` in the preview pane; false while the pane is hidden.
    bool SelectInPreview(const std::string &text, const std::string &type = "");
    // The preview pane's thread stops (or starts again) serving messages; false while hidden.
    bool FreezePreview(bool frozen);
    // The preview pane's view; null while the pane is hidden.
    browser_host::CHtmlViewThread *PreviewView() const { return m_previewView.get(); }
    void Close();

    int Number() const { return m_number; }
    // The sinks advised on its events.
    std::size_t SinkCount();
    HWND Window() const { return m_window; }
    // Its command bars; null once it has closed.
    COfficeCommandBars *Bars() const { return m_commandBars.p(); }
    // The HTML document of a folder shown as a web view; null for an ordinary view.
    browser_host::CHtmlDocumentStandIn *Document() const { return m_document.p(); }
    bool Closed() const { return m_closed; }

private:
    void Fire(DISPID event, const char *name);

    browser_host::CThreadCheck m_check;
    CComPtr<COfficeCommandBars> m_commandBars;
    CConnectionPoint &m_events;
    int m_number;
    CComPtr<COutlookFolder> m_folder;
    std::vector<CComPtr<IDispatch>> m_selection;
    CComPtr<browser_host::CHtmlDocumentStandIn> m_document;
    HWND m_window = nullptr;
    std::unique_ptr<browser_host::CHtmlViewThread> m_previewView; // while the pane shows
    bool m_closed = false;
};

} // namespace outlook_host
