/*
 * Creates a real window for one item and answers an add-in's calls about it until Close. The
 * constructor builds the command bars and the window, and for the HTML editor also a document
 * object and a view attached to the window. Close marks the object closed, fires the event and
 * then takes the parts down; the COM object itself lives on while references remain, so later
 * calls meet the closed state and not a dangling pointer.
 */
#include "hosts/outlook/OutlookItemWindow.h"

#include "hosts/outlook/OutlookFiles.h"

#include "platform/ui/Focus.h"
#include "platform/ui/Window.h"

#include <atomic>
#include <mutex>

namespace outlook_host {

COutlookItemWindow::COutlookItemWindow(CComPtr<IDispatch> item, LONG editorType,
                                     std::function<std::string()> describe, bool editing)
    : m_check(Recorder()), m_events(AddConnectionPoint(InspectorEvents::Iid)), m_item(std::move(item)),
      m_editorType(editorType), m_describe(std::move(describe))
{
    m_commandBars.Attach(new COfficeCommandBars());
    RegisterWindowClass(kWindowClass);
    // Windows are staggered by 20 pixels (cycling after ten) so that they do not hide each other.
    static std::atomic<int> opened{0};
    // The counter is shared by the whole process. The third window has offset 40 and opens at 160,
    // 130; the eleventh has offset 0 again and opens at 120, 90.
    const int offset = 20 * (opened++ % 10);
    m_window = CreateWindowEx(0, kWindowClass, "Inspector", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 120 + offset,
                              90 + offset, 640, 480, nullptr, nullptr, nullptr, nullptr);
    if (editorType == olEditorHTML) {
        m_editor.Attach(new browser_host::CHtmlDocumentStandIn(Recorder()));
        m_view = std::make_unique<browser_host::CHtmlViewThread>(m_window, Recorder());
        if (editing) {
            // The document that get_HTMLEditor hands out and the one the view passes to its
            // callback are set separately, so both must be switched for an item opened for
            // writing.
            m_editor->SetDesignMode("On");
            m_view->OnDocument([](browser_host::CHtmlDocumentStandIn &document) { document.SetDesignMode("On"); });
        }
    }
}

COutlookItemWindow::~COutlookItemWindow()
{
    // The view was built on m_window, so it goes before the window does. After Close both are
    // already null and nothing is destroyed twice.
    m_view.reset();
    if (m_window)
        DestroyWindow(m_window);
}

HRESULT COutlookItemWindow::Activate()
{
    // Close empties m_describe, and calling an empty std::function throws, hence the test: the
    // text is built before m_closed is looked at.
    if (const HRESULT hr = Enter(m_check, "Activate", m_describe ? m_describe() : ""); hr != S_OK)
        return hr;
    if (m_closed)
        return E_FAIL;
    SetForegroundWindow(m_window);
    m_events.FireDispatch(DISPID_InspectorActivate, {});
    return S_OK;
}

bool COutlookItemWindow::SelectInView(const std::string &text, const std::string &type)
{
    if (!m_view)
        return false;
    m_view->Select(text, type);
    return true;
}

void COutlookItemWindow::Close()
{
    if (m_closed)
        return;
    // Set before the event fires, so a sink that calls Close again returns at once, and one that
    // asks for CurrentItem already gets E_FAIL.
    m_closed = true;
    Record("inspector closed");
    // The window, the view and the command bars still exist while the sinks run; they are taken
    // down only afterwards.
    m_events.FireDispatch(DISPID_InspectorClose, {});
    m_view.reset();
    m_commandBars->Close();
    m_commandBars.Release();
    DestroyWindow(m_window);
    // Cleared so that the destructor skips DestroyWindow and Edge and GetWindow return E_FAIL.
    m_window = nullptr;
    m_item.Release();
    m_editor.Release();
    m_describe = nullptr;
}

HRESULT COutlookItemWindow::get_CurrentItem(IDispatch **item)
{
    if (const HRESULT hr = Enter(m_check, "CurrentItem"); hr != S_OK)
        return hr;
    if (item)
        *item = nullptr;
    return m_closed ? E_FAIL : Hand(m_item.p(), item);
}

HRESULT COutlookItemWindow::get_CommandBars(IDispatch **commandBars)
{
    if (commandBars)
        *commandBars = nullptr;
    if (const HRESULT hr = Enter(m_check, "CommandBars"); hr != S_OK)
        return hr;
    return m_commandBars ? Hand(static_cast<CommandBars *>(m_commandBars.p()), commandBars) : E_FAIL;
}

HRESULT COutlookItemWindow::get_EditorType(LONG *type)
{
    return Answer(m_check, "EditorType", type, [&] { return m_editorType; });
}

HRESULT COutlookItemWindow::get_HTMLEditor(IDispatch **document)
{
    if (const HRESULT hr = Enter(m_check, "HTMLEditor"); hr != S_OK)
        return hr;
    // m_editor is null for an item outside the HTML editor and after Close; the cast keeps null as
    // null, and Hand gets it in that form.
    return Hand(static_cast<IHTMLDocument2 *>(m_editor.p()), document);
}

HRESULT COutlookItemWindow::Edge(const char *member, bool left, LONG *value)
{
    if (const HRESULT hr = Enter(m_check, member); hr != S_OK)
        return hr;
    if (!value)
        return E_POINTER;
    RECT rect{};
    // The position is asked of the window at each call, so a window that has been moved reports
    // its present screen coordinates.
    if (!m_window || !GetWindowRect(m_window, &rect))
        return E_FAIL;
    *value = left ? rect.left : rect.top;
    return S_OK;
}

HRESULT COutlookItemWindow::get_Left(LONG *left) { return Edge("Left", true, left); }
HRESULT COutlookItemWindow::get_Top(LONG *top) { return Edge("Top", false, top); }

HRESULT COutlookItemWindow::GetWindow(HWND *window)
{
    if (m_check.WrongThread("GetWindow"))
        return RPC_E_WRONG_THREAD;
    if (!window)
        return E_POINTER;
    *window = m_window;
    return m_window ? S_OK : E_FAIL;
}

HRESULT COutlookItemWindow::FindConnectionPoint(REFIID iid, IConnectionPoint **point)
{
    return FindPoint(m_check, *this, iid, point);
}

} // namespace outlook_host
