#pragma once
// The password change dialog: the user types the old password and the new one twice, and OK
// sends the change to the server. The application controller owns the one instance; the
// session controller runs it on the socket reader thread when the login information says the
// password has expired or soon will (and again after the server refused a change), the Account
// page on the user-interface thread. Its message line tells why it opened: the expiry, or the
// server's refusal of the last change.
//
// Threads: a run belongs to the thread that claimed it; a second caller meanwhile only brings
// the open window to the top (waiting for it when the run has not made it yet), so the one object
// never runs two modal loops. A close (a logout's) that comes after a run was claimed but before
// its window exists ends the run as soon as the window is made. The days, the error and the
// password sent are guarded by the page's lock; the controller's options by the controller's
// lock. The change request goes out only once the window is gone, so a refusal that comes back
// at once finds the page free to run again.

#include "dialogs/OptionsPage.h"

#include "control/ChangePasswordPage.h"

#include "platform/ui/Gdi.h"
#include "platform/ui/ModalRun.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>

class COptionsChangePasswordPage : public COptionsPage, public IChangePasswordPage {
public:
    static constexpr UINT IDD = 298;
    static constexpr int kOldPasswordId = 1102;
    static constexpr int kNewPasswordId = 1103;
    static constexpr int kConfirmPasswordId = 1104;
    static constexpr int kMessageId = 1105;
    static constexpr COLORREF kMessageColour = RGB(255, 0, 0);

    COptionsChangePasswordPage();

    // IChangePasswordPage
    void Initialize(COptionsConfig *options, CCriticalSection *optionsLock, CZRIManager *zri,
                    CSocketManager *socket) override;
    void SetDaysToExpiry(int days) override;
    int GetDaysToExpiry() const override;
    int GetExpiryWarningDays() const override;
    void SetError(int code, const std::string &text) override;
    // Puts the password sent into the controller's options and has the main window store them
    // (encrypted) through the callback the options dialog handed over.
    void OnPasswordChanged() override;
    INT_PTR DoModal() override;
    bool HasWindow() const override { return m_run.Window() != nullptr; }
    void BringToTop() override;
    bool IsWindowEnabled() const override;
    void PostClose() override;

    // The account password of the controller's options, as a server change leaves it.
    std::string GetAccountPassword() const;

    // For tests, which order the threads of a run by it: called on the claiming thread once a run
    // is claimed (before its window is made), and on a second caller's thread before it waits
    // for that window.
    enum class ERunStage { Claimed, SecondCallerWaits };
    void SetRunHook(std::function<void(ERunStage)> hook);

    int GetDialogId() const override { return IDD; }
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
    void OnOK() override;
    void OnCancel() override;

private:
    struct SChange {
        std::string user;
        std::string oldPassword;
        std::string newPassword;
    };

    INT_PTR RaiseTheRunningDialog();
    void Notify(ERunStage stage);
    // The message line for the stored error, else for the days to expiry.
    std::string MessageText() const;
    bool LangSync() const;
    // A local input error: the box, then the fields named are emptied.
    void RefuseInput(int stringId, std::initializer_list<int> clearedFields);
    void SendChange(const SChange &change);
    LRESULT OnCtlColorStatic(WPARAM wParam, LPARAM lParam);

    COptionsConfig *m_pOptions = nullptr;
    CCriticalSection *m_pOptionsLock = nullptr;
    CZRIManager *m_pZRIManager = nullptr;
    CSocketManager *m_pSocketManager = nullptr;

    mutable std::mutex m_lock;
    int m_errorCode = -1;              // guarded by m_lock
    int m_daysToExpiry = kNeverExpires; // guarded by m_lock
    std::string m_serverText;          // guarded by m_lock
    std::string m_sentPassword;        // guarded by m_lock: the new password of the change in flight
    INT_PTR m_lastResult = kCancelled; // guarded by m_lock: how the last run ended
    std::function<void(ERunStage)> m_runHook; // guarded by m_lock

    // The running dialog's thread only.
    std::string m_oldPassword;
    std::string m_newPassword;
    std::string m_confirmPassword;
    std::optional<SChange> m_change;

    CModalRun m_run;
};
