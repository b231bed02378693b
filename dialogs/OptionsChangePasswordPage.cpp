/*
 * Runs the password change from the claim of the dialog to the storing of the accepted password.
 * OnOK checks the typed fields and leaves the change in m_change; DoModal takes it from there when
 * the modal loop has ended, frees the run and hands it to SendChange. The outcome comes back
 * through SetError, whose code MessageText turns into the message line of the next run, or through
 * OnPasswordChanged, which moves the sent password into the options. Initialize has to come before
 * all of this, since without its pointers nothing is sent or stored.
 */
#include "dialogs/OptionsChangePasswordPage.h"

#include "connection/SocketManager.h"
#include "core/ResourceLoader.h"
#include "dataprotocol/ZRIManager.h"
#include "dataprotocol/ZRIPasswordModifyRequest.h"

#include "platform/sync/CriticalSection.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/MessageBox.h"

namespace {

constexpr int kCaptionString = 10100;
constexpr int kRequiredString = 143;
constexpr int kMismatchString = 144;
constexpr int kCriteriaString = 146;
constexpr int kExpiredString = 147;
constexpr int kExpiresSoonString = 148;
constexpr int kWrongPasswordString = 149;
constexpr const char *kDaysMarker = "__EXPIRE_DAYS__";
constexpr int kDefaultWarningDays = 1;

constexpr DWORD kTab = WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kPasswordEdit = kTab | ES_AUTOHSCROLL | ES_PASSWORD;

const SDialogTemplate kTemplate{
    COptionsChangePasswordPage::IDD,
    "Password Change ",
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT,
    {0, 0, 250, 130},
    "MS Shell Dlg",
    8,
    {{"Static", COptionsChangePasswordPage::kMessageId, "", WS_VISIBLE | SS_LEFT, {7, 7, 243, 35}},
     {"Static", -1, "Old Password", WS_VISIBLE | SS_LEFT, {7, 42, 100, 52}},
     {"Edit", COptionsChangePasswordPage::kOldPasswordId, "", kPasswordEdit, {105, 40, 243, 52}, WS_EX_CLIENTEDGE},
     {"Static", -1, "New Password", WS_VISIBLE | SS_LEFT, {7, 60, 100, 70}},
     {"Edit", COptionsChangePasswordPage::kNewPasswordId, "", kPasswordEdit, {105, 58, 243, 70}, WS_EX_CLIENTEDGE},
     {"Static", -1, "Confirm New Password", WS_VISIBLE | SS_LEFT, {7, 78, 100, 88}},
     {"Edit", COptionsChangePasswordPage::kConfirmPasswordId, "", kPasswordEdit, {105, 76, 243, 88},
      WS_EX_CLIENTEDGE},
     {"Button", IDOK, "OK", kTab | BS_DEFPUSHBUTTON, {133, 108, 183, 122}},
     {"Button", IDCANCEL, "Cancel", kTab | BS_PUSHBUTTON, {193, 108, 243, 122}}}};

constexpr int kPasswordFields[] = {COptionsChangePasswordPage::kOldPasswordId,
                                   COptionsChangePasswordPage::kNewPasswordId,
                                   COptionsChangePasswordPage::kConfirmPasswordId};

} // namespace

COptionsChangePasswordPage::COptionsChangePasswordPage() : COptionsPage(IDD, 0)
{
    RegisterDialogTemplate(AfxGetResourceHandle(), &kTemplate);
    OnMessage(WM_CTLCOLORSTATIC, [this](WPARAM wParam, LPARAM lParam) { return OnCtlColorStatic(wParam, lParam); });
}

void COptionsChangePasswordPage::Initialize(COptionsConfig *options, CCriticalSection *optionsLock, CZRIManager *zri,
                                            CSocketManager *socket)
{
    // The pointers are kept, not owned, and written without a lock: set them before another thread
    // can use the page, and keep their targets alive as long as it. Options need their lock with
    // them, as it is used whenever they are set.
    m_pOptions = options;
    m_pOptionsLock = optionsLock;
    m_pZRIManager = zri;
    m_pSocketManager = socket;
}

void COptionsChangePasswordPage::SetDaysToExpiry(int days)
{
    std::lock_guard lock(m_lock);
    m_daysToExpiry = days;
}

int COptionsChangePasswordPage::GetDaysToExpiry() const
{
    std::lock_guard lock(m_lock);
    return m_daysToExpiry;
}

int COptionsChangePasswordPage::GetExpiryWarningDays() const
{
    if (m_pOptions == nullptr)
        return kDefaultWarningDays;
    CSingleLock lock(m_pOptionsLock);
    return m_pOptions->GetChangePasswordConfig().GetNumberofdaystodisplaypswdchangedlgbeforeexpiry();
}

void COptionsChangePasswordPage::SetError(int code, const std::string &text)
{
    // Code and text change under one lock, so MessageText cannot pair a new code with an old text.
    std::lock_guard lock(m_lock);
    m_errorCode = code;
    m_serverText = text;
}

void COptionsChangePasswordPage::OnPasswordChanged()
{
    std::string password;
    {
        std::lock_guard lock(m_lock);
        m_errorCode = -1;
        // The swap empties the member, so a second success notice for the same change finds
        // nothing and stores nothing.
        password.swap(m_sentPassword);
    }
    // An answer without a change of this page in flight has no password to store.
    if (m_pOptions == nullptr || password.empty())
        return;
    COptionsConfig applied;
    {
        CSingleLock lock(m_pOptionsLock);
        m_pOptions->GetAccountsConfig().SetPassword(password);
        // The callback gets this copy after both lock scopes have ended, so it can take either
        // lock, or wait for a thread that needs one, without a deadlock.
        applied = *m_pOptions;
    }
    // The page is in no dialog's tree, so its dirty flag would tell nobody: the options are
    // applied here and now.
    if (m_pCallback != nullptr)
        m_pCallback->ApplyOptions(&applied);
}

std::string COptionsChangePasswordPage::GetAccountPassword() const
{
    if (m_pOptions == nullptr)
        return {};
    CSingleLock lock(m_pOptionsLock);
    return m_pOptions->GetAccountsConfig().GetPassword();
}

INT_PTR COptionsChangePasswordPage::DoModal()
{
    if (!m_run.Claim())
        return RaiseTheRunningDialog();
    Notify(ERunStage::Claimed);
    m_change.reset();
    const INT_PTR result = COptionsPage::DoModal();
    // Taken out before the release, because another thread may claim the page right after it and
    // reset the member. A moved-from optional still counts as filled, hence the reset that
    // follows.
    std::optional<SChange> change = std::move(m_change);
    m_change.reset();
    m_oldPassword.clear();
    m_newPassword.clear();
    m_confirmPassword.clear();
    {
        // Stored before the release, since a second caller whose wait ends without a window
        // returns this value as its own.
        std::lock_guard lock(m_lock);
        m_lastResult = result;
    }
    m_run.Release();
    // OnOK fills the change only when there is a request manager, which SendChange relies on;
    // without one the result is still kSent but nothing goes out.
    if (result == kSent && change)
        SendChange(*change);
    return result;
}

INT_PTR COptionsChangePasswordPage::RaiseTheRunningDialog()
{
    // Whoever comes second while a run is on only raises its window. Before the window exists it
    // waits for it; a run that ends first answers for both. The thread of the run itself cannot
    // wait for its own window.
    if (m_run.OwnerThread() != GetCurrentThreadId()) {
        Notify(ERunStage::SecondCallerWaits);
        if (!m_run.WaitForWindow()) {
            std::lock_guard lock(m_lock);
            return m_lastResult;
        }
    }
    BringToTop();
    // This caller gets kSent at once, while the dialog it raised may still be open.
    return kSent;
}

void COptionsChangePasswordPage::Notify(ERunStage stage)
{
    // The hook is copied under the lock and called outside it: m_lock is not recursive, so a hook
    // that called SetError, for one, would otherwise hang.
    std::function<void(ERunStage)> hook;
    {
        std::lock_guard lock(m_lock);
        hook = m_runHook;
    }
    if (hook)
        hook(stage);
}

void COptionsChangePasswordPage::SetRunHook(std::function<void(ERunStage)> hook)
{
    std::lock_guard lock(m_lock);
    m_runHook = std::move(hook);
}

void COptionsChangePasswordPage::BringToTop()
{
    if (HWND window = m_run.Window())
        ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

bool COptionsChangePasswordPage::IsWindowEnabled() const
{
    const HWND window = m_run.Window();
    return window != nullptr && ::IsWindowEnabled(window);
}

void COptionsChangePasswordPage::PostClose()
{
    // An open window takes the close only while it takes input (its own message box is not open).
    if (const HWND window = m_run.Window(); window && !::IsWindowEnabled(window))
        return;
    m_run.End();
}

BOOL COptionsChangePasswordPage::OnInitDialog()
{
    // Each run starts with empty fields.
    m_oldPassword.clear();
    m_newPassword.clear();
    m_confirmPassword.clear();
    // No title strip: the page is a dialog of its own.
    CDialog::OnInitDialog();
    EnableToolTips(TRUE);
    SetDlgItemText(kMessageId, MessageText());
    for (int id : kPasswordFields) {
        SendItem(id, EM_SETPASSWORDCHAR, '*');
        SendItem(id, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    }
    // A logout's close that came before the window existed ends the run now.
    if (m_run.WindowMade(m_hWnd))
        PostMessage(WM_CLOSE);
    return TRUE;
}

void COptionsChangePasswordPage::DoDataExchange(CDataExchange *dx)
{
    // Works both ways: the base OnInitDialog writes the emptied members into the boxes, and
    // UpdateData(TRUE) in OnOK reads the boxes back.
    DDX_Text(dx, kOldPasswordId, m_oldPassword);
    DDX_Text(dx, kNewPasswordId, m_newPassword);
    DDX_Text(dx, kConfirmPasswordId, m_confirmPassword);
}

bool COptionsChangePasswordPage::LangSync() const
{
    if (m_pOptions == nullptr)
        return false;
    CSingleLock lock(m_pOptionsLock);
    return m_pOptions->GetGeneralConfig().GetLangSync();
}

std::string COptionsChangePasswordPage::MessageText() const
{
    // Read before m_lock is taken, so the page's lock and the options' lock are not held together.
    const bool langSync = LangSync();
    std::lock_guard lock(m_lock);
    // A code below 1 means no refusal is stored, and the days decide. The sign is tested first, so
    // -1 day reads as expired, while 0 days goes on to the "expires soon" text.
    if (m_errorCode < 1) {
        if (m_daysToExpiry < 0)
            return ResourceLoader::GetString(kExpiredString);
        if (m_daysToExpiry == kNeverExpires)
            return {};
        // With 3 days left the first marker in the text becomes "3"; a text without the marker is
        // shown as it stands.
        std::string text = ResourceLoader::GetString(kExpiresSoonString);
        if (const std::size_t marker = text.find(kDaysMarker); marker != std::string::npos)
            text.replace(marker, std::char_traits<char>::length(kDaysMarker), std::to_string(m_daysToExpiry));
        return text;
    }
    switch (m_errorCode) {
    case 4006:
    case 4018:
    case 4051:
        return langSync ? m_serverText : ResourceLoader::GetString(kWrongPasswordString);
    default:
        // The server's text of these spells out the password rules; the message says only that
        // they were not met.
        if (m_errorCode >= 4813 && m_errorCode <= 4821)
            return ResourceLoader::GetString(kCriteriaString);
        // Codes outside these cases, 4822 for one, leave the line empty.
        return {};
    }
}

void COptionsChangePasswordPage::OnOK()
{
    UpdateData(TRUE);
    INT_PTR result = kSent;
    SetDlgItemText(kMessageId, "");
    {
        // Forgets the last refusal, so a run after an input error opens with the expiry message
        // again.
        std::lock_guard lock(m_lock);
        m_errorCode = -1;
    }
    // A missing old or new password is reported before a mismatch. With both given, an empty
    // confirmation counts as a mismatch.
    if (m_oldPassword.empty() || m_newPassword.empty()) {
        RefuseInput(kRequiredString, {kConfirmPasswordId});
        result = kInputError;
    } else if (m_confirmPassword.empty() || m_newPassword != m_confirmPassword) {
        RefuseInput(kMismatchString, {kNewPasswordId, kConfirmPasswordId});
        result = kInputError;
    }
    if (result == kSent && m_pZRIManager != nullptr) {
        std::string user;
        if (m_pOptions != nullptr) {
            CSingleLock lock(m_pOptionsLock);
            user = m_pOptions->GetAccountsConfig().GetUsername();
        }
        // The confirmation serves as the new password; the checks above have made the two equal.
        m_change = SChange{user, m_oldPassword, m_confirmPassword};
    }
    // The dialog ends after an input error as well, so the caller must run it again for another
    // try.
    EndDialog(static_cast<int>(result));
}

void COptionsChangePasswordPage::RefuseInput(int stringId, std::initializer_list<int> clearedFields)
{
    ::MessageBox(m_hWnd, ResourceLoader::GetString(stringId).c_str(), ResourceLoader::GetString(kCaptionString).c_str(),
                 MB_OK | MB_ICONWARNING | MB_TOPMOST);
    for (int id : clearedFields)
        SetDlgItemText(id, "");
}

void COptionsChangePasswordPage::OnCancel()
{
    {
        std::lock_guard lock(m_lock);
        m_errorCode = -1;
    }
    EndDialog(IDCANCEL);
}

void COptionsChangePasswordPage::SendChange(const SChange &change)
{
    CZRIPasswordModifyRequest request;
    if (!m_pZRIManager->PreparePasswordModifyRequest(request, change.user, change.oldPassword, change.newPassword))
        return;
    {
        // Stored before the send, because the answer may arrive on another thread before Send
        // returns, and OnPasswordChanged would then find no password.
        std::lock_guard lock(m_lock);
        m_sentPassword = change.newPassword;
    }
    if (m_pSocketManager != nullptr)
        m_pSocketManager->Send(&request);
}

LRESULT COptionsChangePasswordPage::OnCtlColorStatic(WPARAM wParam, LPARAM lParam)
{
    // The default handling comes first because it sets the text colour itself and would undo the
    // red. Its brush is returned for every static control, so only the message line's text
    // differs.
    const LRESULT brush = DefWindowProc(WM_CTLCOLORSTATIC, wParam, lParam);
    if (reinterpret_cast<HWND>(lParam) == ::GetDlgItem(m_hWnd, kMessageId))
        ::SetTextColor(reinterpret_cast<HDC>(wParam), kMessageColour);
    return brush;
}
