#pragma once
// MFC-shaped dialogs over the templates of DialogTemplate.h. A modeless dialog (Create) stays
// hidden unless its template has WS_VISIBLE; EndDialog hides it. A modal dialog (DoModal, on any
// thread) disables its owner and pumps its thread's queue until EndDialog; WM_QUIT ends it with
// -1 and is posted again. Modal dialogs go through the dialog presenter: with none (nobody can
// answer: unattended), the dialog is logged and DoModal returns IDCANCEL at once, never its default
// button. Keys reach dialogs through PreTranslateMessage and IsDialogMessage, as in MFC.

#include "platform/resources/Resources.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Wnd.h"

#include <optional>
#include <string>

class CDataExchange;

class IDialogPresenter {
public:
    virtual ~IDialogPresenter() = default;
    // On the dialog's thread, before a modal dialog is made: an answer ends DoModal with it at
    // once; nullopt shows the dialog.
    virtual std::optional<int> BeforeModal(UINT templateId, const std::string &caption) = 0;
    // On the dialog's thread, once the modal dialog is shown (after OnInitDialog).
    virtual void ModalShown(HWND dialog, UINT templateId) = 0;
};
// For every thread; null: unattended. The caller keeps the presenter alive until replaced.
void SetDialogPresenter(IDialogPresenter *presenter);

constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr WORD DC_HASDEFID = 0x534B;

// Dialog keys: Enter gives the default button's command (the focused push button's, else
// DM_GETDEFID's, else IDOK), Escape IDCANCEL (to the outermost dialog when `dialog` is a page of
// another: DS_CONTROL or WS_EX_CONTROLPARENT), Tab and Shift+Tab move across WS_TABSTOP controls
// (into WS_EX_CONTROLPARENT child dialogs), arrows move within a radio group, F1 sends WM_HELP;
// unless the focused control claims the key through WM_GETDLGCODE. True when the message was
// taken.
BOOL IsDialogMessage(HWND dialog, MSG *message);

class CDialog : public CWnd {
public:
    // The template is looked up in `module` (the calling module's resource handle).
    explicit CDialog(UINT templateId, CWnd *parent = nullptr, HINSTANCE module = AfxGetResourceHandle());

    BOOL Create(UINT templateId, CWnd *parent = nullptr);
    // IDOK, IDCANCEL or what EndDialog was given; -1 for an unknown template.
    virtual INT_PTR DoModal();
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange *) {}
    // Loads (FALSE) or saves and validates (TRUE) every field; FALSE at the first failing field,
    // which gets the focus.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    BOOL PreTranslateMessage(MSG *message) override;

    void SetDlgItemText(int id, const std::string &text) { ::SetWindowText(::GetDlgItem(m_hWnd, id), text.c_str()); }
    int GetDlgItemText(int id, CString &text) const;
    std::string GetDlgItemText(int id) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    void CheckRadioButton(int firstId, int lastId, int checkId);
    void GotoDlgCtrl(CWnd *control);
    void SetDefID(UINT id) { SendMessage(DM_SETDEFID, id); }
    DWORD GetDefID() const { return static_cast<DWORD>(::SendMessage(m_hWnd, DM_GETDEFID, 0, 0)); }
    UINT GetTemplateId() const { return m_templateId; }
    bool IsModal() const { return m_modal; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CWnd *m_pParentWnd;

private:
    HWND CreateFromTemplate(HWND parent);
    LRESULT DialogDefault(UINT message, WPARAM wParam, LPARAM lParam);

    UINT m_templateId;
    HINSTANCE m_module;
    bool m_modal = false;
    bool m_ended = false;
    int m_result = 0;
    UINT m_defaultId = 0;
};
