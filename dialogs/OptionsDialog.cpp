/*
 * Keeps one m_config that the pages are pointed at, and decides when their controls are written to
 * it and read from it. SetConfig and the other calls that reach the pages walk m_pages, so
 * AddPageNode has to fill that list first. OK and Apply share ValidateOrShow and SaveDirtyPages
 * and stop if either fails. Pages are told of an apply only after the callback accepted the copy.
 */
#include "dialogs/OptionsDialog.h"

#include "dialogs/ToolDialog.h"

#include "platform/image/Image.h"

#include "platform/ui/DataExchange.h"

COptionsDialog::COptionsDialog(UINT templateId) : CDialog(templateId)
{
    OnNotify(kTreeId, TVN_SELCHANGED, [this](NMHDR *header) { return OnSelChanged(header); });
    OnCommand(kApplyId, [this] { OnApply(); });
    OnCommand(kHelpId, [this] { OnHelp(); });
    OnMessage(WM_HELP, [this](WPARAM, LPARAM) {
        OnHelp();
        return LRESULT(TRUE);
    });
}

COptionsDialog::~COptionsDialog()
{
    // The dialog owns m_icon, so it must not be a shared icon, which DestroyIcon may not be given.
    if (m_icon != nullptr)
        DestroyIcon(m_icon);
}

void COptionsDialog::DoDataExchange(CDataExchange *dx) { DDX_Control(dx, kTreeId, m_tree); }

void COptionsDialog::InitPages(const COptionsConfig & /*options*/) {}

HTREEITEM COptionsDialog::AddPageNode(const std::string &text, COptionsPage *page, HTREEITEM parent)
{
    const HTREEITEM item = m_tree.InsertItem(text, parent, TVI_LAST);
    // The node carries a bare pointer that PageOf casts back; the page must outlive its node.
    m_tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(page));
    RECT tree{};
    m_tree.GetWindowRect(&tree);
    // GetWindowRect gives screen coordinates, while a child window is placed in its parent's
    // client coordinates.
    ScreenToClient(&tree);
    RECT client{};
    GetClientRect(&client);
    page->Create(page->GetDialogId(), this);
    // The page starts 8 pixels right of the tree and is as tall as it. With the tree at 10 to 150
    // across and a client width of 500, the page spans 158 to 500.
    const RECT place{tree.right + 8, tree.top, client.right, tree.bottom};
    page->MoveWindow(&place);
    m_pages.push_back(page);
    page->OnPageCreated();
    // Connected once the page is in m_pages, so that OnDirtyChanged finds its flag there.
    page->SetDirtyNotification(this);
    // Expanding works only on a node that has children, so it follows the insertion.
    if (parent != TVI_ROOT)
        m_tree.Expand(parent, TVE_EXPAND);
    return item;
}

COptionsPage *COptionsDialog::PageOf(HTREEITEM item) const
{
    return item == nullptr ? nullptr : reinterpret_cast<COptionsPage *>(m_tree.GetItemData(item));
}

HTREEITEM COptionsDialog::FindPageItem(HTREEITEM item, const COptionsPage *page) const
{
    for (; item != nullptr; item = m_tree.GetNextSiblingItem(item)) {
        if (PageOf(item) == page)
            return item;
        // Children are searched before the next sibling: for A with child B, followed by C, the
        // order is A, B, C.
        if (HTREEITEM child = FindPageItem(m_tree.GetChildItem(item), page))
            return child;
    }
    return nullptr;
}

void COptionsDialog::SetConfig(COptionsConfig options)
{
    m_config = std::move(options);
    for (COptionsPage *page : m_pages)
        page->SetConfig(&m_config);
    // Flags are cleared after loading, because filling an edit field can itself raise the change
    // notice that marks a page dirty.
    for (COptionsPage *page : m_pages)
        page->SetDirty(false);
    OnDirtyChanged();
}

void COptionsDialog::ReloadConfig(const std::function<void(COptionsConfig &)> &change)
{
    // The shown page may hold edits the copy lacks; the others were saved when they were left.
    // Saving first also lets the change see those edits.
    if (COptionsPage *shown = PageOf(m_tree.GetSelectedItem()))
        shown->SaveToConfig(m_config);
    change(m_config);
    std::vector<bool> dirty;
    // Flags are noted before the reload, which may disturb them, and put back by index, so m_pages
    // must not change in between.
    for (const COptionsPage *page : m_pages)
        dirty.push_back(page->IsDirty());
    for (COptionsPage *page : m_pages)
        page->SetConfig(&m_config);
    for (std::size_t index = 0; index < m_pages.size(); ++index)
        m_pages[index]->SetDirty(dirty[index]);
    OnDirtyChanged();
}

void COptionsDialog::SetSessionState(int state)
{
    // A state sent this early is not stored either, so GetSessionState still gives the former
    // value.
    if (m_hWnd == nullptr)
        return;
    m_sessionState = state;
    for (COptionsPage *page : m_pages)
        page->SetSessionState(state);
}

void COptionsDialog::SetCredentialsRequired(bool required)
{
    m_credentialsRequired = required;
    for (COptionsPage *page : m_pages)
        page->SetCredentialsRequired(required);
}

void COptionsDialog::ShowDialog(int command) { ShowToolDialog(*this, command); }

void COptionsDialog::OnDirtyChanged()
{
    bool dirty = false;
    for (const COptionsPage *page : m_pages)
        dirty = dirty || page->IsDirty();
    // The button is looked up on each call and may be absent, for instance before the window
    // exists.
    if (CWnd *apply = GetDlgItem(kApplyId))
        apply->EnableWindow(dirty);
}

LRESULT COptionsDialog::OnSelChanged(NMHDR *header)
{
    if (header == nullptr)
        return 0;
    const auto *change = reinterpret_cast<NMTREEVIEW *>(header);
    if (change->itemNew.hItem == nullptr)
        return 0;
    // Edits travel from page to page through the copy; nothing is validated here.
    if (COptionsPage *old = PageOf(change->itemOld.hItem)) {
        old->ShowWindow(SW_HIDE);
        old->SaveToConfig(m_config);
    }
    if (COptionsPage *page = PageOf(change->itemNew.hItem)) {
        // Reloaded after the old page was saved, so it picks up that page's edits, and before it
        // is shown, so old values never appear.
        page->ReloadFromConfig();
        page->ShowWindow(SW_SHOW);
    }
    return 0;
}

COptionsPage *COptionsDialog::ValidatePages()
{
    if (COptionsPage *current = PageOf(m_tree.GetSelectedItem())) {
        if (!current->ValidateDialog())
            return current;
        // The selected page's values stay in the copy even if another page fails below.
        current->SaveToConfig(m_config);
    }
    for (COptionsPage *page : m_pages)
        if (!page->ValidateDialog())
            return page;
    return nullptr;
}

void COptionsDialog::ShowPageError(COptionsPage *page)
{
    // Read before SelectItem, which makes the failing page the selected one.
    const HTREEITEM previous = m_tree.GetSelectedItem();
    m_tree.SelectItem(FindPageItem(m_tree.GetRootItem(), page));
    if (COptionsPage *shown = PageOf(previous); shown != nullptr && shown != page)
        shown->ShowWindow(SW_HIDE);
    page->ShowWindow(SW_SHOW);
    page->ShowValidationError();
    // Focus is set after the message, so that the user returns to the field at fault.
    page->SetFocusFirst();
}

bool COptionsDialog::ValidateOrShow()
{
    COptionsPage *failing = ValidatePages();
    if (failing != nullptr)
        ShowPageError(failing);
    return failing == nullptr;
}

bool COptionsDialog::SaveDirtyPages()
{
    std::vector<COptionsPage *> saved;
    for (COptionsPage *page : m_pages) {
        if (!page->IsDirty())
            continue;
        page->SaveToConfig(m_config);
        saved.push_back(page);
    }
    // With no dirty page the callback is not called and the result is still success, so OK can go
    // on to close.
    if (saved.empty() || m_pCallback == nullptr)
        return true;
    // A password changed on the server while this dialog was open is in the controller's options
    // only: the copy still holds the old one. The Account page is locked while logged in, the
    // only time a change can happen, so unless it was edited the controller's password is the
    // one to keep.
    if (m_pChangePasswordPage != nullptr && !m_accountPage.IsDirty())
        m_config.GetAccountsConfig().SetPassword(m_pChangePasswordPage->GetAccountPassword());
    if (!m_pCallback->ApplyOptions(&m_config))
        return false;
    for (COptionsPage *page : saved)
        page->OnApplied();
    return true;
}

void COptionsDialog::OnOK()
{
    if (!ValidateOrShow() || !SaveDirtyPages())
        return;
    // Reconnecting does not depend on an edit: a request for credentials or the automatic
    // reconnect option is enough, even if no page was dirty.
    if (m_credentialsRequired || m_config.GetGeneralConfig().GetAutoReconnect()) {
        SetCredentialsRequired(false);
        if (m_pCallback != nullptr)
            m_pCallback->Reconnect();
    }
    if (m_pCallback != nullptr)
        m_pCallback->OnOptionsDialogHidden();
    CDialog::OnOK();
}

void COptionsDialog::OnApply()
{
    if (!ValidateOrShow() || !SaveDirtyPages())
        return;
    // Reached only after success, so a failed save leaves the pages dirty and Apply can be tried
    // again.
    for (COptionsPage *page : m_pages)
        page->SetDirty(false);
}

void COptionsDialog::OnCancel()
{
    // The copy is not rolled back: edits that page changes carried into it stay until SetConfig
    // replaces it.
    SetCredentialsRequired(false);
    if (m_pCallback != nullptr)
        m_pCallback->OnOptionsDialogHidden();
    CDialog::OnCancel();
}

void COptionsDialog::OnHelp()
{
    if (m_pCallback != nullptr)
        m_pCallback->ShowHelp();
}
