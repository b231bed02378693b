/*
 * Chooses between two ways of refreshing a command bar control by comparing the active explorer's
 * window with the foreground window. Both ways can end in ReleaseFocus, so that the keyboard focus
 * goes back to the explorer. The wrapper calls raise _com_error, and a single catch block in
 * UpdateToolbars takes it.
 */
#include "outlook_addin/ToolbarUpdate.h"

#include "outlook_addin/AddinHandler.h"
#include "outlook_addin/AddinTrace.h"

#include "platform/browser/DeskBand.h"
#include "platform/com/ComQIPtr.h"
#include "platform/outlook/OutlookWrappers.h"
#include "platform/ui/Focus.h"

namespace {

// The explorer's window; null without one.
HWND ExplorerWindow(_Explorer *explorer)
{
    CComPtr<IOleWindow> window;
    HWND handle = nullptr;
    // If the query or GetWindow fails, handle keeps its null start value, which the caller reads
    // as having no window.
    if (explorer && SUCCEEDED(explorer->QueryInterface(IOleWindow::Iid, reinterpret_cast<void **>(&window))))
        window->GetWindow(&handle);
    return handle;
}

// Gives the focus back from the explorer's bars to its window.
void ReleaseFocus(_Explorer *explorer)
{
    // Needs a non-null explorer; both callers make sure of that first.
    CComQIPtr<CommandBars> bars(explorer->GetCommandBars());
    if (bars)
        bars->ReleaseFocus();
}

} // namespace

void UpdateToolbars(_Application *application, int outlookVersion, CommandBarControl *control, bool setFocus)
{
    TraceBegin("CkiRoOLAddin::UpdateToolbars");
    if (!control) {
        TraceEnd("CkiRoOLAddin::UpdateToolbars2");
        return;
    }
    try {
        const HWND foreground = GetForegroundWindow();
        CComPtr<_Explorer> explorer = application ? application->ActiveExplorer() : nullptr;
        const HWND explorerWindow = ExplorerWindow(explorer);
        // GetForegroundWindow can return null, so without the first test two nulls would match and
        // ReleaseFocus would get a null explorer.
        if (explorerWindow && explorerWindow == foreground) {
            ReleaseFocus(explorer);
            // Outlook 2002 and 2003 redraw the control without it.
            if (outlookVersion < 10 || outlookVersion > 11)
                control->PutVisible(true);
        } else if (control->GetVisible()) {
            // Only a visible control gets here, so hiding and showing it cannot reveal one that
            // was hidden.
            if (!setFocus) {
                control->PutVisible(false);
                control->PutVisible(true);
            } else if (SUCCEEDED(control->SetFocus())) {
                control->PutVisible(false);
                control->PutVisible(true);
                if (explorer)
                    ReleaseFocus(explorer);
            }
        }
    } catch (const _com_error &error) {
        LogComError("CkiRoOLAddin::UpdateToolbars", error);
    }
    TraceEnd("CkiRoOLAddin::UpdateToolbars3");
}
