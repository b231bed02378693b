#pragma once
// The base of every page of the services dialog: a child dialog that shows one service record of
// the process-wide CServiceConfig, loads it (SetConfig), checks it (ValidateDialog) and writes a
// changed record back with its bit in the modified-services mask (SaveToConfig).
//
// While a page fills its controls it sets its updating flag, so that its change handlers do not
// mark it dirty. A failed validation names the control to focus again; RestoreFocus goes there.
// Enter and Escape on a page do nothing: only the dialog's own buttons close it.
//
// Threads: the dialog's thread only. A page holds the configuration's lock only while it reads or
// writes a record, never while a box is open.

#include "dialogs/ColorStatic.h"
#include "dialogs/DlgDirtyNotification.h"

#include "core/ServiceConfig.h"

#include "platform/ui/Dialog.h"

#include <cstdint>
#include <functional>
#include <string>

// Writes `record` over the configuration's record `stored` unless IsEqual finds them equal: the
// stored record keeps its state letter and `bit` joins the modified-services mask.
template <class Record>
void StoreServiceRecord(CServiceConfig &config, Record &stored, Record record, std::uint32_t bit)
{
    CSingleLock lock(&config.GetLock());
    if (stored.IsEqual(record))
        return;
    record.SetState(stored.GetState());
    stored = record;
    config.SetModified(bit);
}

class CServicePage : public CDialog {
public:
    // The page's load message on the pages that load by message.
    static constexpr UINT WM_LOADCONFIG = WM_USER + 101;
    static constexpr int kTitleId = 1022;

    explicit CServicePage(UINT templateId);

    virtual void DisableControls() {}
    virtual void EnableControls() {}
    virtual std::string GetDefaultText() { return "DEFAULT"; }
    // False with the error text and the control to refocus set.
    virtual bool ValidateDialog() { return true; }
    // The error text in a box with the error icon.
    virtual void ShowValidationError();
    // Keeps the configuration and clears the dirty flag without telling the dialog; a page then
    // loads its record.
    virtual void SetConfig(CServiceConfig *config);
    virtual void SaveToConfig(CServiceConfig * /*config*/) {}
    virtual void ClearAndDisable();
    virtual void ClearControls() {}
    virtual void RestoreFocus();
    virtual int GetDialogId() = 0;

    void OnOK() override {}
    void OnCancel() override {}
    void DoDataExchange(CDataExchange *dx) override;

    // New data as a refresh hands it over: SetConfig, unless the user has changed the page,
    // which keeps its edit and its mark.
    void Refresh(CServiceConfig *config)
    {
        if (!IsDirty())
            SetConfig(config);
    }
    // Tells the dialog only when the flag changes.
    void SetDirty(int dirty);
    // What a change handler does: the page becomes dirty unless it is filling its controls.
    void MarkChanged()
    {
        if (!m_updating)
            SetDirty(1);
    }
    int IsDirty() const { return m_dirty; }
    void SetDirtyNotification(IDlgDirtyNotification *notification) { m_dirtyNotification = notification; }
    const std::string &GetErrorText() const { return m_errorText; }

protected:
    // Runs `load` when the page is sent WM_LOADCONFIG: a load asked for on another thread then
    // runs on the page's own.
    void LoadOnMessage(std::function<void()> load);
    // The title strip shows a blank, then the title of string `titleId`.
    void ShowTitle(int titleId);
    void FailValidation(int controlId, const std::string &errorText);
    // Cleans the number in the edit `editId` (FilterPhoneNumber). Nothing left fails with string
    // `emptyString`, the edit keeping what was typed; otherwise the edit shows the cleaned number
    // (no change of the user's) and the page fails with the truncation message when anything
    // went. `cleaned` receives the cleaned number.
    bool CleanPhoneNumber(int editId, int emptyString, std::string &cleaned);
    // True while the page has a window to act on.
    bool HasWindow() const { return m_hWnd != nullptr; }
    // The width of the control's client area (the columns of a page's list share it out).
    static int ClientWidth(const CWnd &control)
    {
        RECT client;
        control.GetClientRect(&client);
        return client.right - client.left;
    }
    // What `read` takes from the configuration under its lock; nothing before a configuration.
    template <class Shown, class Read> Shown ReadConfig(Read read) const
    {
        if (m_config == nullptr)
            return {};
        CSingleLock lock(&m_config->GetLock());
        return read(*m_config);
    }

    CColorStatic m_title;
    CServiceConfig *m_config = nullptr;
    int m_dirty = 0;
    bool m_updating = false;
    IDlgDirtyNotification *m_dirtyNotification = nullptr;
    HWND m_refocus = nullptr;
    std::string m_errorText;
};
