/*
 * Gives the options pages their common template, title, session lock and dirty tracking. SetConfig
 * keeps the copy and loads the controls from it straight away. CFlagScope raises m_loading while
 * the page fills its own controls, and MarkDirty does nothing during that time; SetDirty does not
 * look at the flag.
 */
#include "dialogs/OptionsPage.h"

#include "core/ResourceLoader.h"

#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"

namespace {

constexpr int kCaptionString = 10100;

// Sets a flag for the life of the object.
class CFlagScope {
public:
    // Remembers the old value so that scopes can nest: a SetTextQuietly during ReloadFromConfig
    // puts back true, not false, and the rest of the load stays quiet.
    explicit CFlagScope(bool &flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~CFlagScope() { m_flag = m_old; }
    CFlagScope(const CFlagScope &) = delete;
    CFlagScope &operator=(const CFlagScope &) = delete;

private:
    bool &m_flag;
    bool m_old;
};

} // namespace

SDialogTemplate OptionsPageTemplate(UINT id, std::vector<SDialogItem> items)
{
    SDialogTemplate page{id, "", WS_CHILD | DS_CONTROL | DS_SETFONT, {0, 0, 290, 225}, "MS Shell Dlg", 8, {}};
    page.items.push_back({"Static", COptionsPage::kTitleId, "", WS_VISIBLE | SS_LEFT, {0, 0, 290, 14}});
    for (SDialogItem &item : items) {
        // Added here so that the pages' item lists need not repeat it; a control without it would
        // stay hidden.
        item.style |= WS_VISIBLE;
        page.items.push_back(std::move(item));
    }
    return page;
}

COptionsPage::COptionsPage(UINT templateId, int titleString) : CDialog(templateId), m_titleString(titleString) {}

BOOL COptionsPage::OnInitDialog()
{
    CFlagScope loading(m_loading);
    CDialog::OnInitDialog();
    m_title.SetWindowText(" " + ResourceLoader::GetString(m_titleString));
    return TRUE;
}

void COptionsPage::DoDataExchange(CDataExchange *dx) { DDX_Control(dx, kTitleId, m_title); }

void COptionsPage::ShowValidationError()
{
    ::MessageBox(m_hWnd, m_errorText.c_str(), ResourceLoader::GetString(kCaptionString).c_str(), MB_OK | MB_ICONERROR);
}

void COptionsPage::SetConfig(COptionsConfig *config)
{
    m_pConfig = config;
    ReloadFromConfig();
}

void COptionsPage::ReloadFromConfig()
{
    CFlagScope loading(m_loading);
    LoadFromConfig();
}

void COptionsPage::SetSessionState(int state)
{
    // Stored even without a window, so that a later load can still ask IsSessionLocked.
    m_sessionState = state;
    if (m_hWnd == nullptr)
        return;
    if (IsSessionLocked())
        DisableControls();
    else
        EnableControls();
}

void COptionsPage::SetDirty(bool dirty)
{
    if (dirty == m_dirty)
        return;
    // Set before the call, so that a listener asking IsDirty sees the new value.
    m_dirty = dirty;
    if (m_pDirtyNotification != nullptr)
        m_pDirtyNotification->OnDirtyChanged();
}

void COptionsPage::EnableItem(int id, bool enable)
{
    // An id without a control on this page is passed over.
    if (CWnd *item = GetDlgItem(id))
        item->EnableWindow(enable);
}

void COptionsPage::EnableItems(std::span<const int> ids, bool enable)
{
    for (int id : ids)
        EnableItem(id, enable);
}

LRESULT COptionsPage::SendItem(int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessage(::GetDlgItem(m_hWnd, id), message, wParam, lParam);
}

bool COptionsPage::FieldsRequired() const
{
    return m_credentialsRequired || (m_pConfig != nullptr && m_pConfig->GetGeneralConfig().GetAutoReconnect());
}

void COptionsPage::DirtyOnCommands(const std::vector<std::pair<int, WORD>> &commands)
{
    for (const auto &[id, code] : commands)
        OnCommand(id, [this] { MarkDirty(); }, code);
}

void COptionsPage::MarkDirty()
{
    if (!m_loading)
        SetDirty(true);
}

void COptionsPage::SetTextQuietly(int id, const std::string &text)
{
    // EN_CHANGE arrives while SetDlgItemText is still running, so the scope covers it.
    CFlagScope loading(m_loading);
    SetDlgItemText(id, text);
}
