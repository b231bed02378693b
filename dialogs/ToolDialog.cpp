/*
 * Brings a dialog forward; centring comes before showing, so that a hidden one appears in its
 * final place.
 */
#include "dialogs/ToolDialog.h"

#include "platform/ui/Dialog.h"

void ShowToolDialog(CDialog &dialog, int command)
{
    if (command != SW_SHOW) {
        dialog.ShowWindow(command);
        return;
    }
    dialog.CenterWindow();
    dialog.ShowWindow(SW_SHOW);
    dialog.BringWindowToTop();
    dialog.SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    dialog.SetForegroundWindow();
    dialog.SetFocus();
}
