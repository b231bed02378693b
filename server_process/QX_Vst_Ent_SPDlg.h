#pragma once
// The server's hidden main window as the application creates it (template 102): its start-up
// builds and wires the application controller and creates the options and services dialogs;
// its destruction shuts the controller down and takes everything apart in order. It also fires
// the automation object's event messages ("sm_uiFireEventMessage", WPARAM the automation
// object, LPARAM the message) on the user-interface thread.
//
// The destruction, in order: the automation object is detached from the controller and posting
// ends (a flag under the posting lock stops new posts, whose messages are deleted unfired, and
// the messages still queued are deleted unfired); the controller shuts down (its first step is
// the window's own shutdown handshake with an open error message); the dialogs are destroyed;
// and the controller is deleted after a pause that serves the messages other threads send.

#include "server_process/MainDialog.h"

#include "dialogs/ColorStatic.h"
#include "dialogs/OptionsVstEntDialog.h"
#include "dialogs/ServicesVstEntDialog.h"

#include <memory>
#include <mutex>

class CQX_Vst_Ent_SPApp;
class CQXSPProxy;
class IFireEventsMsg;

class CQX_Vst_Ent_SPDlg : public CMainDialog {
public:
    static constexpr UINT IDD = 102;
    static constexpr int kStripId = 1020;
    static constexpr UINT kIconId = 148;
    // The exit code of a start-up that could not start the sockets.
    static constexpr int kSocketsFailedExitCode = 1;

    explicit CQX_Vst_Ent_SPDlg(CWnd *parent = nullptr);
    // Destroy the window first (DestroyWindow): its destruction stops the controller's threads,
    // which call into this object until then.
    ~CQX_Vst_Ent_SPDlg() override;

    // The registered message of the event messages.
    static UINT FireEventMessage();

    // Creates the hidden window on the calling thread, which becomes the user-interface thread,
    // and runs the start-up. FALSE when the window could not be made or the start-up failed
    // (StartupExitCode then says how the process ends).
    BOOL Create();
    // 0 unless the start-up failed.
    int StartupExitCode() const { return m_startupExitCode; }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
    // Winsock, the controller and its logging, the language, the Office and browser settings,
    // the callbacks, the controller's wiring, both dialogs, the popup images and the login at
    // start-up, in order.
    void OnAppStartup() override;

    // The call's popup with its optional buttons enabled by the options (voice mail for a call
    // that can go there, the web pop with an address template, the contact with Outlook lookup),
    // and none while the Outlook contacts still load.
    void OnCallAdded(std::string callId, int callState, CQXContact *contact, int personality,
                     SUserProfile *profile) override
    {
        AddCallPopup(callId, callState, contact, personality, profile, true);
    }

    // Any thread: queues `message` for `object`. FALSE, with the message deleted, when the
    // window is gone or the post fails.
    BOOL PostFireEvent(CQXSPProxy *object, IFireEventsMsg *message);

    // The handler of the event messages: fires and deletes the message; nothing for a null
    // message. Returns 0.
    LRESULT OnFireEventMessage(WPARAM wParam, LPARAM lParam);

    // The options dialog's integration pages.
    void OnOutlookIntegrationChanged(bool on) override { m_optionsDialog.OnOutlookIntegrationChanged(on); }
    void OnLDAPIntegrationChanged(bool on) override { m_optionsDialog.OnLDAPIntegrationChanged(on); }

    HICON GetAppIcon() const { return m_hIcon; }
    COptionsVstEntDialog &GetOptionsDialog() { return m_optionsDialog; }
    CServicesVstEntDialog &GetServicesDialog() { return m_servicesDialog; }

    // Set by the application after construction; the window never reads it.
    CQX_Vst_Ent_SPApp *m_pApp = nullptr;

protected:
    // The controller the start-up builds.
    virtual std::unique_ptr<CApplicationController> MakeApplicationController();
    void OnDestroy();

private:
    void StopPosting();
    void LoadLanguage();

    CColorStatic m_strip;
    COptionsVstEntDialog m_optionsDialog;
    CServicesVstEntDialog m_servicesDialog;
    HICON m_hIcon = nullptr;
    int m_startupExitCode = 0;
    std::mutex m_postLock;
    bool m_posting = false; // guarded by m_postLock
};
