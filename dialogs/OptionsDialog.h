#pragma once
// The generic options dialog: a modeless dialog with a tree of page names at the left and one
// child page per node at the right. It edits its own copy of the options; OK and Apply validate
// every page, save the dirty ones into the copy and hand the copy to the main window through
// IOptionsConfigCallback; Cancel drops nothing and saves nothing. OK and Cancel hide it; an OK or
// Apply whose save fails (the main window has told the user) keeps the dialog and its edits. The
// concrete dialog builds the tree, each node one row of its node table. A page change saves the
// page left into the copy and reloads the page shown from it, so edits travel between pages
// through the copy. A page's template is a table (OptionsPageTemplate, OptionsPage.h).
//
// A module that shows the dialog lists the global property QX_OPTIONS_DIALOG_RESOURCES
// (dialogs/CMakeLists.txt) in its resources. Tests drive it through the real main window
// (tests/dialogs/OptionsDialogFixture.h).
//
// Threads: the user-interface thread only; the main window sends it what other threads ask.

#include "dialogs/DlgDirtyNotification.h"
#include "dialogs/OptionsAboutPage.h"
#include "dialogs/OptionsAccountPage.h"
#include "dialogs/OptionsChangePasswordPage.h"
#include "dialogs/OptionsConnectionPage.h"
#include "dialogs/OptionsDialingRulesPage.h"
#include "dialogs/OptionsGeneralPage.h"
#include "dialogs/OptionsUpdatePage.h"

#include "control/OptionsConfigCallback.h"
#include "core/OptionsConfig.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/TreeView.h"

#include <functional>
#include <vector>

class COptionsDialog : public CDialog, public IDlgDirtyNotification {
public:
    static constexpr int kApplyId = 1001;
    static constexpr int kHelpId = 1018;
    static constexpr int kTreeId = 1019;

    explicit COptionsDialog(UINT templateId);
    ~COptionsDialog() override;

    virtual void SelectPage(int /*page*/) {}
    // `options` is not used: the pages are loaded by SetConfig before the dialog is shown.
    virtual void InitPages(const COptionsConfig &options);
    // The first page that fails its validation (the selected one first, which is saved into the
    // copy when it passes), or null.
    virtual COptionsPage *ValidatePages();
    // Selects and shows the failing page, shows its message and focuses its field.
    virtual void ShowPageError(COptionsPage *page);

    void SetOptionsConfigCallback(IOptionsConfigCallback *callback) { m_pCallback = callback; }
    // The controller's password change dialog (not owned), before InitPages: the Account page
    // opens it, and an apply takes the password it changed.
    void SetChangePasswordPage(COptionsChangePasswordPage *page) { m_pChangePasswordPage = page; }
    COptionsChangePasswordPage *GetChangePasswordPage() const { return m_pChangePasswordPage; }
    // Replaces the copy: every page is reloaded from it and is clean again (Apply disabled).
    void SetConfig(COptionsConfig options);
    const COptionsConfig &GetConfig() const { return m_config; }
    // Nothing before the window exists.
    void SetSessionState(int state);
    int GetSessionState() const { return m_sessionState; }
    void SetCredentialsRequired(bool required);
    bool IsCredentialsRequired() const { return m_credentialsRequired; }
    void ShowDialog(int command);
    // Saves the dirty pages into the copy and, when there was one, applies the copy; false when
    // the apply's save failed.
    bool SaveDirtyPages();
    // Apply follows the pages' dirty flags.
    void OnDirtyChanged() override;

    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange *dx) override;

protected:
    // Puts the page into the tree under `parent` and creates its window at the right of the tree.
    HTREEITEM AddPageNode(const std::string &text, COptionsPage *page, HTREEITEM parent);
    // The item whose data is `page`, searched depth first from `item`; null when none.
    HTREEITEM FindPageItem(HTREEITEM item, const COptionsPage *page) const;
    COptionsPage *PageOf(HTREEITEM item) const;
    // A switch that changes which pages apply: the page shown is saved into the copy, `change`
    // is made to it, and every page is loaded from it again, keeping its dirty flag, so that no
    // edit of the user's is lost or left out of the next apply.
    void ReloadConfig(const std::function<void(COptionsConfig &)> &change);

    CTreeCtrl m_tree;
    // Constructed in this order, destroyed in reverse.
    COptionsAboutPage m_aboutPage;
    COptionsDialingRulesPage m_dialingRulesPage;
    COptionsConnectionPage m_connectionPage;
    COptionsAccountPage m_accountPage;
    COptionsGeneralPage m_generalPage;
    COptionsUpdatePage m_updatePage;
    HTREEITEM m_firstItem = nullptr;
    bool m_credentialsRequired = false;
    HICON m_icon = nullptr;
    IOptionsConfigCallback *m_pCallback = nullptr;
    COptionsChangePasswordPage *m_pChangePasswordPage = nullptr;
    COptionsConfig m_config;
    std::vector<COptionsPage *> m_pages; // in tree order

private:
    LRESULT OnSelChanged(NMHDR *header);
    void OnApply();
    void OnHelp();
    // Every page valid: the current one is selected with its message box otherwise.
    bool ValidateOrShow();

    int m_sessionState = 0;
};
