#pragma once
// How the options and services dialogs come forward: both are modeless tool windows that a
// client or the main window shows or hides on request.

class CDialog;

// SW_SHOW centres the dialog, shows it, brings it to the top, keeps it above other windows,
// makes it the foreground window and focuses it; any other command goes to ShowWindow as it is.
void ShowToolDialog(CDialog &dialog, int command);
