#include "dialogs/ServiceDialog.h"

#include "dialogs/ToolDialog.h"

#include "core/ServiceConfig.h"

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/RegisteredMessages.h"

namespace {

// Posted by SetSessionState: the pages are cleared on the dialog's thread.
constexpr UINT kClearPagesMessage = WM_USER + 201;

std::uint32_t ModifiedMask(CServiceConfig &config)
{
    CSingleLock lock(&config.GetLock());
    return config.GetModifiedMask();
}

} // namespace

UINT CServiceDialog::UpdateMessage()
{
    static const UINT message = RegisterWindowMessage("sm_cuiUpdateMessage");
    return message;
}

CServiceDialog::CServiceDialog(UINT templateId) : CDialog(templateId)
{
    OnMessage(UpdateMessage(), [this](WPARAM, LPARAM) { return OnServiceConfigUpdate(); });
    OnMessage(kClearPagesMessage, [this](WPARAM, LPARAM) {
        OnClearPages();
        return LRESULT(0);
    });
    OnNotify(kTreeId, TVN_SELCHANGED, [this](NMHDR *header) { return OnSelChanged(header); });
    OnNotify(kTreeId, NM_SETFOCUS, [this](NMHDR *) {
        OnTreeSetFocus();
        return LRESULT(0);
    });
    OnCommand(kApplyId, [this] { OnApply(); });
    OnCommand(kHelpId, [this] { OnHelp(); });
    OnMessage(WM_HELP, [this](WPARAM, LPARAM) {
        OnHelp();
        return LRESULT(TRUE);
    });
    OnMessage(WM_DESTROY, [this](WPARAM, LPARAM) {
        m_images.DeleteImageList();
        return LRESULT(0);
    });
}

CServiceDialog::~CServiceDialog() = default;

void CServiceDialog::DoDataExchange(CDataExchange *dx) { DDX_Control(dx, kTreeId, m_tree); }

void CServiceDialog::UpdateServiceConfig(CServiceConfig *config)
{
    if (m_sessionState != kLoggedIn)
        return;
    m_config = config;
    PostMessage(UpdateMessage());
}

void CServiceDialog::SetSessionState(int state)
{
    m_sessionState = state;
    PostMessage(kClearPagesMessage);
}

void CServiceDialog::ShowDialog(int command) { ShowToolDialog(*this, command); }

void CServiceDialog::InitPages(int /*unused*/) { OnDirtyChanged(); }

void CServiceDialog::OnDirtyChanged()
{
    const bool dirty = std::any_of(m_pages.begin(), m_pages.end(), [](CServicePage *page) { return page->IsDirty() != 0; });
    ::EnableWindow(::GetDlgItem(m_hWnd, kApplyId), dirty);
}

HTREEITEM CServiceDialog::AddPageNode(const std::string &text, CServicePage *page, HTREEITEM parent, int image)
{
    const HTREEITEM item = m_tree.InsertItem(text, image, image, parent == nullptr ? TVI_ROOT : parent);
    if (item == nullptr)
        return nullptr;
    m_tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(page));
    if (page == nullptr)
        return item;
    if (page->m_hWnd == nullptr) {
        page->Create(static_cast<UINT>(page->GetDialogId()), this);
        RECT tree;
        m_tree.GetWindowRect(&tree);
        ScreenToClient(&tree);
        RECT client;
        GetClientRect(&client);
        const RECT place{tree.right + 8, tree.top, client.right, tree.bottom};
        page->MoveWindow(&place);
        page->SetDirtyNotification(this);
    }
    if (std::find(m_pages.begin(), m_pages.end(), page) == m_pages.end())
        m_pages.push_back(page);
    if (parent != nullptr)
        m_tree.Expand(parent, TVE_EXPAND);
    return item;
}

void CServiceDialog::RemovePage(CServicePage *page)
{
    m_pages.erase(std::remove(m_pages.begin(), m_pages.end(), page), m_pages.end());
}

CServicePage *CServiceDialog::PageOf(HTREEITEM item) const
{
    return item == nullptr ? nullptr : reinterpret_cast<CServicePage *>(m_tree.GetItemData(item));
}

LRESULT CServiceDialog::OnServiceConfigUpdate()
{
    NoteChoices();
    CServiceConfig *config = m_config;
    // New data reaches only the pages the user has not changed: a changed page keeps its edit
    // and its mark until OK, Apply or Cancel settles it.
    for (CServicePage *page : m_pages)
        page->Refresh(config);
    OnDirtyChanged();
    if (config != nullptr) {
        // Edits saved but not yet sent keep the copy from before them.
        m_savedBits &= ModifiedMask(*config);
        m_copies.Take(*config, m_savedBits | m_chosenBits);
    }
    // Counted once done: a page may serve messages sent to the dialog's thread while it waits
    // for the configuration's lock.
    ++m_refreshes;
    return 0;
}

void CServiceDialog::OnClearPages()
{
    // The session's edits end with it: the pages load afresh at the next refresh.
    for (CServicePage *page : m_pages) {
        page->SetDirty(0);
        if (ClearsOnSessionChange(*page))
            page->ClearAndDisable();
    }
}

void CServiceDialog::SettlePages()
{
    for (CServicePage *page : m_pages)
        page->SetDirty(0);
}

void CServiceDialog::ShowPage(CServicePage *page, bool show)
{
    if (page != nullptr)
        page->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CServiceDialog::SavePage(CServicePage *page)
{
    CServiceConfig *config = m_config;
    if (page == nullptr || config == nullptr || m_sessionState != kLoggedIn)
        return;
    const std::uint32_t before = ModifiedMask(*config);
    page->SaveToConfig(config);
    m_savedBits |= ModifiedMask(*config) & ~before;
}

bool CServiceDialog::ValidatePage(CServicePage *page)
{
    CServiceConfig *config = m_config;
    const std::uint32_t before = config == nullptr ? 0 : ModifiedMask(*config);
    const bool valid = page->ValidateDialog();
    if (config != nullptr)
        m_savedBits |= ModifiedMask(*config) & ~before;
    return valid;
}

LRESULT CServiceDialog::OnSelChanged(NMHDR *header)
{
    if (m_reselecting)
        return 0;
    const auto *change = reinterpret_cast<NMTREEVIEW *>(header);
    const HTREEITEM oldItem = change->itemOld.hItem;
    const HTREEITEM newItem = change->itemNew.hItem;
    if (newItem == nullptr)
        return 0;
    CServicePage *oldPage = PageOf(oldItem);
    CServicePage *newPage = PageOf(newItem);
    const auto select = [this](HTREEITEM item) {
        m_reselecting = true;
        m_tree.SelectItem(item);
        m_reselecting = false;
    };
    if (m_sessionState == kLoggedIn && oldPage != nullptr && !ValidatePage(oldPage)) {
        select(oldItem);
        ShowPage(newPage, false);
        ShowPage(oldPage, true);
        oldPage->ShowValidationError();
        m_focusRestorePending = true;
        return 0;
    }
    const auto moveTo = [&](CServicePage *page) {
        ShowPage(page, true);
        m_currentPage = page;
        if (oldPage != nullptr && oldPage != page) {
            SavePage(oldPage);
            ShowPage(oldPage, false);
        }
    };
    if (newPage != nullptr) {
        moveTo(newPage);
        return 0;
    }
    // A group shows its first service; moving up onto it from that first service goes on to the
    // last service of the group before.
    HTREEITEM target = m_tree.GetChildItem(newItem);
    if (target != nullptr && target == oldItem) {
        const HTREEITEM previous = m_tree.GetPrevSiblingItem(newItem);
        HTREEITEM last = previous == nullptr ? nullptr : m_tree.GetChildItem(previous);
        for (HTREEITEM next = last; next != nullptr; next = m_tree.GetNextSiblingItem(next))
            last = next;
        if (last != nullptr)
            target = last;
    }
    if (CServicePage *targetPage = PageOf(target)) {
        moveTo(targetPage);
        select(target);
    } else if (oldItem != nullptr) {
        select(oldItem);
    }
    return 0;
}

void CServiceDialog::OnTreeSetFocus()
{
    if (m_focusRestorePending) {
        if (CServicePage *page = PageOf(m_tree.GetSelectedItem())) {
            page->SetFocus();
            page->RestoreFocus();
        }
    }
    m_focusRestorePending = false;
}

bool CServiceDialog::CurrentPageIsValid()
{
    if (m_currentPage == nullptr || m_sessionState != kLoggedIn || ValidatePage(m_currentPage))
        return true;
    m_currentPage->ShowValidationError();
    m_currentPage->SetFocus();
    m_currentPage->RestoreFocus();
    return false;
}

bool CServiceDialog::SendChanges()
{
    CServiceConfig *config = m_config;
    if (config == nullptr || ModifiedMask(*config) == 0)
        return true;
    return m_callback != nullptr && m_callback->ModifyUserServices(config);
}

void CServiceDialog::OnOK()
{
    if (!CurrentPageIsValid())
        return;
    SavePage(m_currentPage);
    SendChanges();
    if (CServiceConfig *config = m_config) {
        m_copies.Take(*config);
        m_savedBits = 0;
    }
    m_chosenBits = 0;
    // Every edit is settled: the configuration handed back below reloads every page.
    SettlePages();
    if (m_callback != nullptr) {
        m_callback->ApplyServiceConfig();
        m_callback->OnServicesDialogHidden();
    }
    CDialog::OnOK();
}

void CServiceDialog::OnApply()
{
    if (!CurrentPageIsValid())
        return;
    SettlePages();
    SavePage(m_currentPage);
    CServiceConfig *config = m_config;
    // A send that failed keeps its changes for the next one. Once they went, every page loads
    // what was sent, so that a page keeping changes of its own (Anywhere's locations) has none
    // pending any more and leaving it sends nothing again.
    if (SendChanges() && config != nullptr) {
        {
            CSingleLock lock(&config->GetLock());
            config->SetModifiedMask(0);
        }
        if (m_sessionState == kLoggedIn)
            for (CServicePage *page : m_pages)
                page->SetConfig(config);
    }
    if (config != nullptr) {
        m_copies.Take(*config);
        m_savedBits = 0;
    }
    m_chosenBits = 0;
}

void CServiceDialog::OnCancel()
{
    // What the pages saved or chose but nothing sent goes back to the settings the server gave.
    if (CServiceConfig *config = m_config)
        m_copies.Restore(*config, m_savedBits | m_chosenBits);
    m_savedBits = 0;
    m_chosenBits = 0;
    SettlePages();
    if (m_callback != nullptr) {
        m_callback->ApplyServiceConfig();
        m_callback->OnServicesDialogHidden();
    }
    CDialog::OnCancel();
}

void CServiceDialog::OnHelp()
{
    if (m_callback != nullptr)
        m_callback->ShowHelp();
}
