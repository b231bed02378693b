#pragma once
// The services dialog's generic part: a modeless dialog with a tree of services at the left and
// the page of the selected service at the right. Pages edit the process-wide CServiceConfig in
// place: leaving a page (while logged in) saves it, OK and Apply save the page shown and hand
// the changed services to IServiceConfigCallback::ModifyUserServices. Cancel puts back what the
// dialog's saves changed and nothing was sent of (CServiceRecordCopies).
//
// Threads: the dialog and its pages live on the user-interface thread. SetSessionState,
// UpdateServiceConfig and SetServerVersion may be called on any thread: they store the value at
// once and post the work (clearing the pages, reloading them, the version rule) to the dialog, so
// a refresh posted after a state change runs after its clearing.

#include "dialogs/DlgDirtyNotification.h"
#include "dialogs/ServiceCFAPage.h"
#include "dialogs/ServiceCFBPage.h"
#include "dialogs/ServiceCFNAPage.h"
#include "dialogs/ServiceACBPage.h"
#include "dialogs/ServiceCLIDBPage.h"
#include "dialogs/ServiceCWPage.h"
#include "dialogs/ServiceDNDPage.h"
#include "dialogs/ServiceECLIDPage.h"
#include "dialogs/ServiceRecordCopies.h"
#include "dialogs/ServicesACRPage.h"

#include "control/ServiceConfigCallback.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/TreeView.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CServiceDialog : public CDialog, public IDlgDirtyNotification {
public:
    static constexpr int kTreeId = 1016;
    static constexpr int kApplyId = 1014;
    static constexpr int kHelpId = 1015;
    static constexpr int kLoggedIn = 2;
    // The registered refresh message ("sm_cuiUpdateMessage").
    static UINT UpdateMessage();

    explicit CServiceDialog(UINT templateId);
    ~CServiceDialog() override;

    void SetServiceConfigCallback(IServiceConfigCallback *callback) { m_callback = callback; }
    // Only while logged in: keeps the configuration and posts a refresh of every page.
    void UpdateServiceConfig(CServiceConfig *config);
    CServiceConfig *GetServiceConfig() const { return m_config; }
    int GetSessionState() const { return m_sessionState; }
    // How many refreshes the dialog has handled.
    int RefreshCount() const { return m_refreshes; }
    void ShowDialog(int command);
    CServicePage *GetCurrentPage() const { return m_currentPage; }

    // Stores the state and posts the clearing of the pages.
    virtual void SetSessionState(int state);
    virtual void SelectService(int /*code*/) {}
    virtual void SetServerVersion(int /*code*/, const std::string & /*version*/) {}
    // `unused` is handed to no page; the main window passes 0.
    virtual void InitPages(int unused);

    // IDlgDirtyNotification: Apply is enabled while any page is dirty.
    void OnDirtyChanged() override;

    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange *dx) override;

protected:
    // A node with `page` (null for a group) as the last child of `parent`; the page's window is
    // made beside the tree the first time. Null when the tree refused the item.
    HTREEITEM AddPageNode(const std::string &text, CServicePage *page, HTREEITEM parent, int image);
    void RemovePage(CServicePage *page);
    CServicePage *PageOf(HTREEITEM item) const;
    // Whether a session change clears the page (a page may leave it to another).
    virtual bool ClearsOnSessionChange(CServicePage & /*page*/) const { return true; }
    // Before a refresh: a dialog adds to m_chosenBits the settings its pages chose at once.
    virtual void NoteChoices() {}

    CTreeCtrl m_tree;
    CImageList m_images;
    CServicePage *m_currentPage = nullptr;
    std::vector<CServicePage *> m_pages;
    HICON m_icon = nullptr;
    HTREEITEM m_incomingItem = nullptr;
    HTREEITEM m_outgoingItem = nullptr;
    HTREEITEM m_callControlItem = nullptr;
    // Settings written into the configuration at once (no bit), which neither OK, Apply nor
    // Cancel has settled yet: a refresh keeps their copies, so Cancel can put them back.
    std::uint32_t m_chosenBits = 0;

    CServiceCFAPage m_cfaPage;
    CServiceCFNAPage m_cfnaPage;
    CServiceCFBPage m_cfbPage;
    CServiceDNDPage m_dndPage;
    CServiceECLIDPage m_eclidPage;
    CServiceACBPage m_acbPage;
    CServiceCWPage m_cwPage;
    CServicesACRPage m_acrPage;
    CServiceCLIDBPage m_clidbPage;

private:
    LRESULT OnServiceConfigUpdate();
    void OnClearPages();
    // No page is changed any more (Apply disabled): its edit was saved, sent or given up.
    void SettlePages();
    LRESULT OnSelChanged(NMHDR *header);
    void OnTreeSetFocus();
    void OnApply();
    void OnHelp();
    // False (with the page's error shown and its control focused) when the shown page is invalid.
    bool CurrentPageIsValid();
    // The page's validation; a page that writes its record while it validates has its bits
    // remembered as a save's are.
    bool ValidatePage(CServicePage *page);
    // Saves the page while logged in with a configuration, remembering the bits its save set.
    void SavePage(CServicePage *page);
    // The changed services go out: true when there were none or they were handed over.
    bool SendChanges();
    void ShowPage(CServicePage *page, bool show);

    IServiceConfigCallback *m_callback = nullptr;
    std::atomic<CServiceConfig *> m_config{nullptr};
    std::atomic<int> m_sessionState{0};
    std::atomic<int> m_refreshes{0};
    bool m_focusRestorePending = false;
    // A selection the dialog makes itself, whose notification it has already acted on.
    bool m_reselecting = false;
    // The bits the pages' saves set since the configuration last agreed with the copies.
    std::uint32_t m_savedBits = 0;
    CServiceRecordCopies m_copies;
};
