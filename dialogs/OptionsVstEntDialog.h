#pragma once
// The options dialog: a modeless dialog, created hidden by the main window at start-up, that
// edits its own copy of the options and hands the copy back through IOptionsConfigCallback.
// OK and Cancel hide it. The pages and their tree are filled in by the pages themselves; this
// class holds what the main window hands it: the copy, the session state, the credentials
// request and the page asked for.
//
// Threads: the main window calls it on the user-interface thread.

#include "control/OptionsConfigCallback.h"
#include "core/OptionsConfig.h"

#include "platform/ui/Dialog.h"

class COptionsVstEntDialog : public CDialog {
public:
    static constexpr UINT IDD = 281;
    static constexpr int kApplyId = 1001;
    static constexpr int kHelpId = 1018;
    static constexpr int kTreeId = 1019;
    // The pages a caller may ask for.
    static constexpr int kAccountPage = 1;
    static constexpr int kConnectionPage = 2;

    COptionsVstEntDialog();

    // The hidden dialog window, owned by `parent`.
    BOOL Create(CWnd *parent);
    void SetOptionsConfigCallback(IOptionsConfigCallback *callback) { m_callback = callback; }
    // Titles the dialog; `options` is not used.
    virtual void InitPages(const COptionsConfig &options);
    // Replaces the dialog's copy: unsaved edits are dropped.
    void SetConfig(COptionsConfig options);
    const COptionsConfig &GetConfig() const { return m_config; }
    // Nothing before the window exists.
    void SetSessionState(int state);
    int GetSessionState() const { return m_sessionState; }
    void SetCredentialsRequired(bool required) { m_credentialsRequired = required; }
    bool IsCredentialsRequired() const { return m_credentialsRequired; }
    // kAccountPage or kConnectionPage; any other page is ignored.
    virtual void SelectPage(int page);
    int GetSelectedPage() const { return m_selectedPage; }
    void ShowDialog(int command);

    // The copy's Outlook integration, or its LDAP connection type (1 on, 0 off), changed by a
    // page; the pages are reloaded from the copy.
    void OnOutlookIntegrationChanged(bool on);
    void OnLDAPIntegrationChanged(bool on);

    void OnOK() override;
    void OnCancel() override;

private:
    void OnHelp();

    IOptionsConfigCallback *m_callback = nullptr;
    COptionsConfig m_config;
    int m_sessionState = 0;
    bool m_credentialsRequired = false;
    int m_selectedPage = 0;
};
