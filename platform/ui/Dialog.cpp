/*
 * Runs dialogs made from templates, modal and modeless, and gives them their default behaviour.
 * Creation ties the CDialog object to its window, after which messages reach WindowProc, go
 * through the message map and end in DialogDefault if nobody took them. DoModal pumps messages
 * until EndDialog sets m_ended, and only then destroys the window. UpdateData runs the field list
 * of DoDataExchange and turns a failed field into FALSE, which keeps OnOK from closing the dialog.
 */
#include "platform/ui/Dialog.h"

#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Focus.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/WindowTable.h"

#include <atomic>
#include <cstdio>

namespace {

// Atomic because dialogs on any thread read it while another may replace it.
std::atomic<IDialogPresenter *> g_presenter{nullptr};

// The first control of the dialog that takes the focus from the keyboard.
HWND FirstTabStop(HWND dialog)
{
    for (HWND child : CWindowTable::Instance().ChildrenInZOrder(dialog))
        if ((GetWindowLongPtr(child, GWL_STYLE) & WS_TABSTOP) && AcceptsInput(child))
            return child;
    return nullptr;
}

HWND DefaultPushButton(HWND dialog)
{
    for (HWND child : CWindowTable::Instance().ChildrenInZOrder(dialog))
        if (SendMessage(child, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
            return child;
    return nullptr;
}

} // namespace

void SetDialogPresenter(IDialogPresenter *presenter) { g_presenter = presenter; }

CDialog::CDialog(UINT templateId, CWnd *parent, HINSTANCE module)
    : m_pParentWnd(parent), m_templateId(templateId), m_module(module)
{
}

HWND CDialog::CreateFromTemplate(HWND parent)
{
    const SDialogTemplate *dialogTemplate = FindDialogTemplate(m_module, m_templateId);
    if (!dialogTemplate || m_hWnd)
        return nullptr;
    // Reset before the window is made: DoModal tests m_ended right after creation, so an EndDialog
    // call during creation must not be wiped out.
    m_ended = false;
    m_result = 0;
    AttachNextWindow(this);
    const HWND hwnd = CreateDialogFromTemplate(*dialogTemplate, parent, &CWnd::StaticWindowProc, 0);
    // Withdrawn whether or not a window was made, so that this object is not left pending for a
    // later one.
    AttachNextWindow(nullptr);
    return hwnd;
}

BOOL CDialog::Create(UINT templateId, CWnd *parent)
{
    m_templateId = templateId;
    // A null parent keeps the one given to the constructor.
    if (parent)
        m_pParentWnd = parent;
    m_modal = false;
    return CreateFromTemplate(m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr) ? TRUE : FALSE;
}

INT_PTR CDialog::DoModal()
{
    const SDialogTemplate *dialogTemplate = FindDialogTemplate(m_module, m_templateId);
    if (!dialogTemplate)
        return -1;
    // Read once, so BeforeModal and ModalShown go to the same presenter even if it is replaced in
    // between.
    IDialogPresenter *presenter = g_presenter;
    if (!presenter) {
        std::fprintf(stderr, "[dialog] %u \"%s\" needs an answer nobody can give: cancelled\n", m_templateId,
                     dialogTemplate->caption.c_str());
        return IDCANCEL;
    }
    if (const std::optional<int> answer = presenter->BeforeModal(m_templateId, dialogTemplate->caption))
        return *answer;
    const HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    // Only an owner that was enabled is disabled and enabled again; one already disabled, by
    // another modal dialog for instance, stays so afterwards.
    const bool disableOwner = owner && ::IsWindowEnabled(owner);
    if (disableOwner)
        ::EnableWindow(owner, FALSE);
    m_modal = true;
    const HWND hwnd = CreateFromTemplate(owner);
    // A dialog that ended itself while being created is never shown or announced, and the loop
    // below is skipped.
    if (hwnd && !m_ended) {
        ::ShowWindow(hwnd, SW_SHOW);
        ::SetForegroundWindow(hwnd);
        presenter->ModalShown(hwnd, m_templateId);
    }
    MSG message;
    while (hwnd && !m_ended && IsWindow(hwnd)) {
        if (!GetMessage(&message, nullptr, 0, 0)) {
            // GetMessage has taken WM_QUIT off the queue. Posting it again with its exit code lets
            // the outer message loop end as well.
            PostQuitMessage(static_cast<int>(message.wParam));
            m_result = -1;
            break;
        }
        // Translation comes first so that dialog keys such as Tab and Escape are handled before
        // they are dispatched as plain input.
        if (!PreTranslate(&message)) {
            TranslateMessage(&message);
            DispatchMessage(&message);
        }
    }
    // The owner is enabled before the dialog is destroyed, so that it can take the focus when the
    // dialog goes away.
    if (disableOwner)
        ::EnableWindow(owner, TRUE);
    if (hwnd)
        ::DestroyWindow(hwnd);
    m_modal = false;
    // A window destroyed without EndDialog leaves m_result at the 0 set on creation.
    return hwnd ? m_result : -1;
}

// Only hides the window and notes the result, so it can be called from inside a message handler.
// DoModal's loop sees m_ended once that handler returns; a modeless dialog stays hidden but alive.
void CDialog::EndDialog(int result)
{
    m_result = result;
    m_ended = true;
    ::ShowWindow(m_hWnd, SW_HIDE);
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange exchange(this, saveAndValidate);
    try {
        DoDataExchange(&exchange);
    } catch (const CDataExchange::SFailure &) {
        // Fields saved before the failing one keep their new values; nothing is rolled back. Other
        // exceptions pass through.
        return FALSE;
    }
    return TRUE;
}

BOOL CDialog::PreTranslateMessage(MSG *message)
{
    const bool input = (message->message >= WM_KEYFIRST && message->message <= WM_KEYLAST) ||
                       (message->message >= WM_MOUSEFIRST && message->message <= WM_MOUSELAST);
    return input && ::IsDialogMessage(m_hWnd, message);
}

int CDialog::GetDlgItemText(int id, CString &text) const
{
    text = GetDlgItemText(id);
    return text.GetLength();
}

std::string CDialog::GetDlgItemText(int id) const
{
    CWnd *item = GetDlgItem(id);
    return item ? item->GetWindowText() : std::string();
}

void CDialog::CheckDlgButton(int id, UINT check) { ::SendMessage(::GetDlgItem(m_hWnd, id), BM_SETCHECK, check, 0); }

UINT CDialog::IsDlgButtonChecked(int id) const
{
    return static_cast<UINT>(::SendMessage(::GetDlgItem(m_hWnd, id), BM_GETCHECK, 0, 0));
}

void CDialog::CheckRadioButton(int firstId, int lastId, int checkId)
{
    // Both ends are included, and the buttons need consecutive ids.
    for (int id = firstId; id <= lastId; ++id)
        CheckDlgButton(id, id == checkId ? BST_CHECKED : BST_UNCHECKED);
}

void CDialog::GotoDlgCtrl(CWnd *control)
{
    if (control)
        SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->m_hWnd), TRUE);
}

LRESULT CDialog::DialogDefault(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        // FALSE from OnInitDialog means that it has set the focus itself, so the first tab stop
        // must not take it away.
        if (OnInitDialog())
            if (HWND first = FirstTabStop(m_hWnd))
                SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDOK)
            OnOK();
        else if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDCANCEL)
            OnCancel();
        return 0;
    case WM_CLOSE:
        // Closing goes through the Cancel command and not straight to OnCancel, so a message map
        // entry for IDCANCEL sees it too.
        SendMessage(WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(m_hWnd, IDCANCEL)));
        return 0;
    case DM_SETDEFID:
        m_defaultId = static_cast<UINT>(wParam);
        return TRUE;
    case DM_GETDEFID: {
        // An id set by DM_SETDEFID wins over the button that looks like the default. The answer
        // holds the id in the low word and the mark in the high one: id 1 gives 0x534B0001, and 0
        // means no default.
        UINT id = m_defaultId;
        if (!id)
            if (HWND button = DefaultPushButton(m_hWnd))
                id = static_cast<UINT>(::GetDlgCtrlID(button));
        return id ? MAKELONG(static_cast<WORD>(id), DC_HASDEFID) : 0;
    }
    case WM_NEXTDLGCTL: {
        const auto target = reinterpret_cast<HWND>(wParam);
        if (!lParam || !IsWindow(target))
            return 0;
        ::SetFocus(target);
        // Edits get all their text selected, so typing replaces it; this is also how a field that
        // failed validation is presented.
        if (::SendMessage(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
            ::SendMessage(target, EM_SETSEL, 0, -1);
        return 0;
    }
    default:
        return DefWindowProc(message, wParam, lParam);
    }
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result;
    // WM_INITDIALOG skips the message map and goes straight to DialogDefault, which calls
    // OnInitDialog. `result` may be read only when OnWndMsg returns true.
    if (message != WM_INITDIALOG && OnWndMsg(message, wParam, lParam, result))
        return result;
    return DialogDefault(message, wParam, lParam);
}
