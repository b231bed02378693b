#pragma once
// Dialog templates as tables, written next to the dialog class that uses them: the dialog's
// caption, styles, rectangle in dialog units and font, and its items in tab and z-order. A module
// registers its templates under its resource handle; CreateDialogFromTemplate builds the dialog
// window and its controls, which all get the dialog's font.

#include "platform/ui/Messages.h"

#include <string>
#include <vector>

constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_CONTROL = 0x400;
constexpr DWORD DS_CENTER = 0x800;

struct SDialogItem {
    std::string className; // "Button", "Edit", "Static", "ComboBox", "SysTreeView32", ...
    int id = 0;
    std::string text;
    DWORD style = 0;       // WS_CHILD | WS_VISIBLE are added
    RECT rect;             // dialog units: left, top, right, bottom
    DWORD exStyle = 0;
};

struct SDialogTemplate {
    UINT id = 0;
    std::string caption;
    DWORD style = 0;
    RECT rect;             // dialog units
    std::string fontFace = "MS Shell Dlg";
    WORD pointSize = 8;
    std::vector<SDialogItem> items;
    DWORD exStyle = 0;
};

// The module keeps `dialogTemplate` alive (a table of static data). Registering an id again
// replaces the earlier template.
void RegisterDialogTemplate(HINSTANCE module, const SDialogTemplate *dialogTemplate);
// Null when the module has no template of that id.
const SDialogTemplate *FindDialogTemplate(HINSTANCE module, UINT id);

// The dialog window of `dialogTemplate` with `proc` as its procedure (its messages before any
// control exists go there too), owned by or child of `parent`; its controls are created, get the
// font and the dialog gets WM_INITDIALOG (lParam: `initParam`). Returns null when a control class
// is unknown. The dialog stays hidden unless its template has WS_VISIBLE.
HWND CreateDialogFromTemplate(const SDialogTemplate &dialogTemplate, HWND parent, WNDPROC proc, LPARAM initParam);

// The template id of a dialog made from one (0 for other windows).
UINT DialogTemplateId(HWND dialog);
// The live dialogs made from templates, oldest first.
std::vector<HWND> OpenDialogs();
