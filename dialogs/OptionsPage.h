#pragma once
// The base of every options page: a child dialog placed right of the options dialog's tree. It
// edits its part of the dialog's copy of the options (SetConfig hands it the copy, LoadFromConfig
// fills the controls, SaveToConfig writes them back), validates it, follows the session state
// and tells the dialog when its dirty flag changes. Enter and Escape inside a page do nothing:
// only the dialog's own buttons close it.
//
// Threads: the user-interface thread only.

#include "dialogs/ColorStatic.h"
#include "dialogs/DlgDirtyNotification.h"

#include "control/OptionsConfigCallback.h"
#include "core/OptionsConfig.h"

#include "platform/ui/Dialog.h"

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

class COptionsPage : public CDialog {
public:
    // The grey title strip above every page.
    static constexpr int kTitleId = 1022;

    // `titleString`: the string id of the page's name, shown in the title strip.
    COptionsPage(UINT templateId, int titleString);

    virtual void DisableControls() {}
    virtual void EnableControls() {}
    // Once, right after the page window was made: password characters and control styles.
    virtual void OnPageCreated() {}
    virtual std::string GetErrorText() const { return m_errorText; }
    // On failure: the error text and the field SetFocusFirst focuses are set.
    virtual bool ValidateDialog() { return true; }
    virtual void ShowValidationError();
    virtual void SaveToConfig(COptionsConfig & /*config*/) {}
    // Keeps the copy (not owned) and loads the controls from it.
    virtual void SetConfig(COptionsConfig *config);
    virtual void LoadFromConfig() {}
    // LoadFromConfig without the controls' change notifications marking the page dirty.
    void ReloadFromConfig();
    // Locked (DisableControls) while a session exists or is being made or ended: states 1 to 4.
    // Pages that do not follow the session override it with nothing.
    virtual void SetSessionState(int state);
    virtual void SetFocusFirst() {}
    virtual int GetDialogId() const = 0;
    virtual void SetConfigCallback(IOptionsConfigCallback *callback) { m_pCallback = callback; }
    // After the dialog applied the copy this page was saved into: what only an applied choice
    // may change outside the copy.
    virtual void OnApplied() {}

    // Notifies only when the flag changes.
    void SetDirty(bool dirty);
    bool IsDirty() const { return m_dirty; }
    void SetDirtyNotification(IDlgDirtyNotification *notification) { m_pDirtyNotification = notification; }
    void SetCredentialsRequired(bool required) { m_credentialsRequired = required; }
    bool IsCredentialsRequired() const { return m_credentialsRequired; }
    int GetSessionState() const { return m_sessionState; }
    void EnableItem(int id, bool enable);
    // EnableItem on each of the controls.
    void EnableItems(std::span<const int> ids, bool enable);
    void EnableItems(std::initializer_list<int> ids, bool enable)
    {
        EnableItems(std::span(ids.begin(), ids.size()), enable);
    }
    // A message to one of the page's controls.
    LRESULT SendItem(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    void OnOK() override {}
    void OnCancel() override {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;

protected:
    // "autoReconnect" of the copy: like the credentials request, it makes the sign-in fields
    // required.
    bool FieldsRequired() const;
    // Marks the page dirty on these notifications (control id, code) of its controls, unless
    // they come from the page filling its own controls.
    void DirtyOnCommands(const std::vector<std::pair<int, WORD>> &commands);
    // What a change handler calls: dirty, unless the page is filling its own controls.
    void MarkDirty();
    // Puts a cleaned text back into a field without the page becoming dirty.
    void SetTextQuietly(int id, const std::string &text);
    bool IsLoading() const { return m_loading; }
    // A session exists or is being made or ended (states 1 to 4): the pages that follow the session
    // are locked.
    bool IsSessionLocked() const { return m_sessionState >= 1 && m_sessionState <= 4; }

    CColorStatic m_title;
    COptionsConfig *m_pConfig = nullptr;
    bool m_dirty = false;
    bool m_credentialsRequired = false;
    IDlgDirtyNotification *m_pDirtyNotification = nullptr;
    std::string m_errorText;
    int m_sessionState = 0;
    IOptionsConfigCallback *m_pCallback = nullptr;

private:
    int m_titleString;
    bool m_loading = false;
};

// A page's template: a child dialog whose first item is the title strip, then `items`, all
// visible.
SDialogTemplate OptionsPageTemplate(UINT id, std::vector<SDialogItem> items);
