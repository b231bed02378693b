#pragma once
// Dialog data exchange and validation as MFC does it: DoDataExchange lists a field per control;
// loading (m_bSaveAndValidate FALSE) puts the members into the controls, saving reads them back
// and validates. A field that fails shows a message box, gets the focus (an edit's text
// selected) and stops the exchange (UpdateData returns FALSE).

#include "platform/ui/Wnd.h"
#include "platform/win/String.h"

#include <string>

class CDialog;

class CDataExchange {
public:
    struct SFailure {};

    CDataExchange(CDialog *dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}

    // The control that the next failure focuses.
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id);
    // Focuses the last prepared control and stops the exchange.
    [[noreturn]] void Fail();
    HWND LastControl() const { return m_lastControl; }

    CDialog *m_pDlgWnd;
    BOOL m_bSaveAndValidate;

private:
    HWND m_lastControl = nullptr;
    bool m_lastIsEdit = false;
};

void DDX_Text(CDataExchange *dx, int id, CString &value);
void DDX_Text(CDataExchange *dx, int id, std::string &value);
// An empty text saves 0 without a message; any other text that is not an integer fails.
void DDX_Text(CDataExchange *dx, int id, int &value);
void DDX_Text(CDataExchange *dx, int id, UINT &value);
void DDX_Check(CDataExchange *dx, int id, int &value);
// The index of the checked radio button of the group that starts at `id` (-1 for none); loading
// -1 clears them all.
void DDX_Radio(CDataExchange *dx, int id, int &value);
// The selected entry's index (-1 for none).
void DDX_CBIndex(CDataExchange *dx, int id, int &value);
// The selected entry's text; loading selects the first entry that starts with it.
void DDX_CBString(CDataExchange *dx, int id, CString &value);
// Subclasses the control with `control` the first time.
void DDX_Control(CDataExchange *dx, int id, CWnd &control);
// Loading sets the edit's limit; saving fails past it.
void DDV_MaxChars(CDataExchange *dx, const CString &value, int count);
