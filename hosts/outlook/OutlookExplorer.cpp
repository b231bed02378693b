/*
 * Runs one explorer window: the host's operations change its state and fire events, and the COM
 * members answer from that same state. Select and SwitchTo change the state before they fire, so a
 * handler that calls back reads the new selection or folder. Close fires first and tears down
 * afterwards. The object can outlive its window while someone holds a reference, and its members
 * then answer with a failure or a null.
 */
#include "hosts/outlook/OutlookExplorer.h"

#include "hosts/outlook/OutlookFiles.h"
#include "hosts/outlook/OutlookSelection.h"
#include "hosts/standin/ShownChanges.h"

#include "platform/ui/Focus.h"
#include "platform/ui/Window.h"

#include <mutex>

namespace outlook_host {

COutlookExplorer::COutlookExplorer(int number, COutlookFolder *folder)
    : m_check(Recorder()), m_events(AddConnectionPoint(ExplorerEvents::Iid)), m_number(number),
      m_folder(folder)
{
    m_commandBars.Attach(new COfficeCommandBars());
    RegisterWindowClass(kWindowClass);
    // The number staggers the windows: explorer 2 opens at 80, 60.
    m_window = CreateWindowEx(0, kWindowClass, "Outlook", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40 * number,
                              30 * number, 1024, 700, nullptr, nullptr, nullptr, nullptr);
    m_previewView = std::make_unique<browser_host::CHtmlViewThread>(m_window, Recorder());
}

COutlookExplorer::~COutlookExplorer()
{
    // The view was made on the window, so it goes first. Left to the member's own destructor, it
    // would go only after DestroyWindow.
    m_previewView.reset();
    // Null after Close, which has then destroyed the window already.
    if (m_window)
        DestroyWindow(m_window);
}

void COutlookExplorer::Fire(DISPID event, const char *name)
{
    // Recorded before the sinks run, so the event's line stands ahead of the calls that their
    // handlers make.
    Record("explorer " + std::to_string(m_number) + " " + name);
    m_events.FireDispatch(event, {});
}

void COutlookExplorer::Activate()
{
    SetForegroundWindow(m_window);
    Fire(DISPID_ExplorerActivate, "Activate");
}

void COutlookExplorer::Deactivate() { Fire(DISPID_ExplorerDeactivate, "Deactivate"); }

void COutlookExplorer::Select(std::vector<CComPtr<IDispatch>> items)
{
    m_selection = std::move(items);
    Fire(DISPID_ExplorerSelectionChange, "SelectionChange");
}

void COutlookExplorer::SwitchTo(COutlookFolder *folder)
{
    m_folder = folder;
    // The selection and document belong to the folder shown before, and must be gone before a
    // handler of FolderSwitch can ask for them.
    m_selection.clear();
    m_document.Release();
    const std::string page = folder->WebViewPage();
    // Without a page the document stays null, which is how an ordinary view is told from a web
    // view.
    if (!page.empty()) {
        m_document.Attach(new browser_host::CHtmlDocumentStandIn(Recorder()));
        m_document->SetUrl(page);
        // The gate asks for the switch each time it is called, not once when the document is made.
        m_document->SetUrlGate([](const std::string &) { return SwitchOn("fail put_url") ? E_FAIL : S_OK; });
    }
    // The driver's observer is told before the event's sinks.
    standin::ShownChanged();
    Fire(DISPID_ExplorerFolderSwitch, "FolderSwitch");
}

void COutlookExplorer::TogglePreview()
{
    // Hiding destroys the view with its thread, and showing makes a new one, so a selection or a
    // freeze does not carry over. After Close there is neither view nor window, and nothing
    // happens.
    if (m_previewView)
        m_previewView.reset();
    else if (m_window)
        m_previewView = std::make_unique<browser_host::CHtmlViewThread>(m_window, Recorder());
}

bool COutlookExplorer::SelectInPreview(const std::string &text, const std::string &type)
{
    if (!m_previewView)
        return false;
    m_previewView->Select(text, type);
    return true;
}

bool COutlookExplorer::FreezePreview(bool frozen)
{
    if (!m_previewView)
        return false;
    if (frozen)
        m_previewView->Freeze();
    else
        m_previewView->Thaw();
    return true;
}

void COutlookExplorer::Close()
{
    if (m_closed)
        return;
    // Set before the event, so a handler that leads back to Close returns at once instead of
    // firing and tearing down again.
    m_closed = true;
    // The window, command bars and selection still exist here, so a sink can reach them while it
    // cleans up.
    Fire(DISPID_ExplorerClose, "Close");
    m_previewView.reset();
    // Release drops only the explorer's own reference and others may remain, so the bars are
    // closed explicitly first.
    m_commandBars->Close();
    m_commandBars.Release();
    DestroyWindow(m_window);
    // The null tells the destructor, TogglePreview and GetWindow that the window is gone.
    m_window = nullptr;
    m_selection.clear();
    m_document.Release();
}

std::size_t COutlookExplorer::SinkCount()
{
    std::size_t count = 0;
    // A slot can be empty, so the slots are looked into one by one: three slots with one empty
    // count as 2.
    for (std::size_t slot = 0; slot < m_events.SlotCount(); ++slot)
        count += m_events.SinkAt(slot) ? 1 : 0;
    return count;
}

HRESULT COutlookExplorer::get_CommandBars(IDispatch **commandBars)
{
    // Cleared first, so that the caller does not keep a stale pointer when the call fails or the
    // explorer has closed.
    if (commandBars)
        *commandBars = nullptr;
    if (const HRESULT hr = Enter(m_check, "CommandBars"); hr != S_OK)
        return hr;
    return m_commandBars ? Hand(static_cast<CommandBars *>(m_commandBars.p()), commandBars) : E_FAIL;
}

HRESULT COutlookExplorer::get_CurrentFolder(IDispatch **folder)
{
    if (const HRESULT hr = Enter(m_check, "CurrentFolder"); hr != S_OK)
        return hr;
    return Hand(static_cast<MAPIFolder *>(m_folder.p()), folder);
}

HRESULT COutlookExplorer::put_CurrentFolder(IDispatch *folder)
{
    // Only the host's own folders can be shown; a caller in process hands them as they are.
    auto *own = dynamic_cast<COutlookFolder *>(static_cast<IDispatch *>(folder));
    // The cast comes first because the record needs the folder's name. A null or foreign folder is
    // recorded as "CurrentFolder put ?" and then refused. The getter is recorded without "put", so
    // each has a fail switch of its own.
    if (const HRESULT hr = Enter(m_check, "CurrentFolder put", own ? own->Name() : "?"); hr != S_OK)
        return hr;
    if (!own)
        return E_INVALIDARG;
    SwitchTo(own);
    return S_OK;
}

HRESULT COutlookExplorer::get_Selection(IDispatch **selection)
{
    if (const HRESULT hr = Enter(m_check, "Selection"); hr != S_OK)
        return hr;
    return HandNew(new COutlookSelection(m_selection), selection);
}

// Only olPreview can be visible, and only while the view exists. Another pane number answers
// VARIANT_FALSE with S_OK, not an error.
HRESULT COutlookExplorer::IsPaneVisible(LONG pane, VARIANT_BOOL *visible)
{
    if (const HRESULT hr = Enter(m_check, "IsPaneVisible", std::to_string(pane)); hr != S_OK)
        return hr;
    if (!visible)
        return E_POINTER;
    *visible = pane == olPreview && m_previewView ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT COutlookExplorer::get_HTMLDocument(IDispatch **document)
{
    if (const HRESULT hr = Enter(m_check, "HTMLDocument"); hr != S_OK)
        return hr;
    // For an ordinary view this is S_OK with a null document, so the caller has to test the
    // pointer too.
    return Hand(static_cast<IHTMLDocument2 *>(m_document.p()), document);
}

HRESULT COutlookExplorer::GetWindow(HWND *window)
{
    if (m_check.WrongThread("GetWindow"))
        return RPC_E_WRONG_THREAD;
    // A successful call leaves no record. After Close the caller gets a null window and E_FAIL.
    if (!window)
        return E_POINTER;
    *window = m_window;
    return m_window ? S_OK : E_FAIL;
}

HRESULT COutlookExplorer::FindConnectionPoint(REFIID iid, IConnectionPoint **point)
{
    return FindPoint(m_check, *this, iid, point);
}

} // namespace outlook_host
