#pragma once
// The services dialog: a modeless dialog, created hidden by the main window at start-up, whose
// pages edit the process-wide service configuration in place; OK and Cancel hand it back
// through IServiceConfigCallback and hide the dialog. The pages and their tree are filled in by
// the pages themselves; this class holds what the main window hands it.
//
// Threads: UpdateServiceConfig and SetServerVersion only store and post, so the refresh and the
// version rule run on the dialog's own thread.

#include "control/ServiceConfigCallback.h"

#include "platform/ui/Dialog.h"

#include <atomic>
#include <mutex>
#include <string>

class CServiceConfig;

class CServicesVstEntDialog : public CDialog {
public:
    static constexpr UINT IDD = 173;
    static constexpr int kTreeId = 1016;
    static constexpr int kApplyId = 1014;
    static constexpr int kHelpId = 1015;
    // Posted by SetServerVersion for the server's version.
    static constexpr UINT kServerVersionMessage = WM_USER + 200;
    // The registered refresh message ("sm_cuiUpdateMessage").
    static UINT UpdateMessage();

    CServicesVstEntDialog();

    BOOL Create(CWnd *parent);
    void SetServiceConfigCallback(IServiceConfigCallback *callback) { m_callback = callback; }
    // `unused` is passed on to the pages, which do not use it.
    virtual void InitPages(int unused);
    // Only while logged in (state 2): keeps the configuration and posts a refresh.
    void UpdateServiceConfig(CServiceConfig *config);
    CServiceConfig *GetServiceConfig() const { return m_config; }
    virtual void SetSessionState(int state);
    int GetSessionState() const { return m_sessionState; }
    // Keeps the text; the server's version (`code` 2) is applied on the dialog's thread.
    virtual void SetServerVersion(int code, const std::string &version);
    std::string GetServerVersion() const;
    // The page of a service; nothing until the pages exist.
    virtual void SelectService(int code);
    void ShowDialog(int command);
    // How many refreshes the dialog has handled.
    int RefreshCount() const { return m_refreshes; }

    void OnOK() override;
    void OnCancel() override;

private:
    LRESULT OnServiceConfigUpdate();
    void OnHelp();

    IServiceConfigCallback *m_callback = nullptr;
    std::atomic<CServiceConfig *> m_config{nullptr};
    std::atomic<int> m_sessionState{0};
    mutable std::mutex m_versionLock;
    std::string m_serverVersion; // guarded by m_versionLock
    std::atomic<int> m_refreshes{0};
};
