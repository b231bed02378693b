#pragma once
// The services dialog of this product: the generic services dialog with the tree of its services
// in groups ("Incoming Calls", "Outgoing Calls", "Call Control"), each service shown only when
// the account has it. Created hidden by the main window at start-up; a client's request for a
// service's page selects it (SelectService).
//
// Threads: as CServiceDialog; SetServerVersion only stores and posts.

#include "dialogs/ServiceDialog.h"
#include "dialogs/ServiceICLIDPage.h"
#include "dialogs/ServiceROPage.h"
#include "dialogs/ServiceTPXPage.h"
#include "dialogs/ServiceAnyWherePage.h"
#include "dialogs/ServiceSimRingPage.h"
#include "dialogs/ServiceVMGreetingOnly.h"
#include "dialogs/ServiceVMPage.h"

#include <mutex>
#include <string>

class CServicesVstEntDialog : public CServiceDialog {
public:
    static constexpr UINT IDD = 173;
    // Posted by SetServerVersion for the server's version.
    static constexpr UINT kServerVersionMessage = WM_USER + 200;

    CServicesVstEntDialog();
    ~CServicesVstEntDialog() override;

    BOOL Create(CWnd *parent);
    BOOL OnInitDialog() override;
    // The pages, then the tree of the services the account has.
    void InitPages(int unused) override;
    // Keeps the text; the server's version (`code` 2) is applied on the dialog's thread.
    void SetServerVersion(int code, const std::string &version) override;
    std::string GetServerVersion() const;
    // Selects the page of a service code; other codes do nothing.
    void SelectService(int code) override;

    // One service: its page code, its position in the service flags, its bit in the
    // modified-services mask and its page.
    struct SService {
        int code;
        std::size_t position;
        std::uint32_t bit;
        CServicePage &(*page)(CServicesVstEntDialog &);
    };
    static const std::vector<SService> &Services();

protected:
    bool ClearsOnSessionChange(CServicePage &page) const override;
    // A profile the user picked in the selector is chosen at once.
    void NoteChoices() override;

private:
    struct SNode;
    static const std::vector<SNode> &Nodes();
    void BuildTree();
    void SetWindowIcon();
    // The greeting-only mailbox node follows the server's version (message 1224).
    void OnServerVersion();

    CServiceTPXPage m_tpxPage;
    CServiceICLIDPage m_iclidPage;
    CServiceSimRingPage m_simRingPage;
    CServiceROPage m_roPage;
    CServiceAnyWherePage m_anyWherePage;
    CServiceVMPage m_vmPage;
    CServiceVMGreetingOnly m_vmGreetingOnlyPage;
    mutable std::mutex m_versionLock;
    std::string m_serverVersion; // guarded by m_versionLock
    HTREEITEM m_messagingItem = nullptr;
    HTREEITEM m_greetingOnlyItem = nullptr;
    // The voice messaging availability when the tree was built.
    char m_vmAvailability = 'H';
};
