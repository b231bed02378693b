/*
 * Supplies what the service pages share: the configuration pointer, the dirty flag, the title and
 * the handling of failed validation. A failing check only records the error text and the control;
 * ShowValidationError then shows the text and RestoreFocus moves the focus, each when called.
 */
#include "dialogs/ServicePage.h"

#include "core/ResourceLoader.h"
#include "core/Utils.h"

#include "platform/ui/DataExchange.h"

namespace {

constexpr int kCaptionString = 10100;
constexpr int kTruncatedString = 265;

} // namespace

CServicePage::CServicePage(UINT templateId) : CDialog(templateId) {}

void CServicePage::ShowValidationError()
{
    ::MessageBox(m_hWnd, m_errorText.c_str(), ResourceLoader::GetString(kCaptionString).c_str(), MB_OK | MB_ICONERROR);
}

void CServicePage::SetConfig(CServiceConfig *config)
{
    // The flag is reset directly, not through SetDirty, so OnDirtyChanged is not called here.
    m_config = config;
    m_dirty = 0;
}

void CServicePage::ClearAndDisable()
{
    ClearControls();
    DisableControls();
}

void CServicePage::RestoreFocus()
{
    if (m_refocus == nullptr)
        return;
    // Unlike a bare SetFocus, this message also keeps the dialog's default button right. The
    // handle is then dropped, so the focus moves once per failure.
    SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_refocus), TRUE);
    m_refocus = nullptr;
}

void CServicePage::DoDataExchange(CDataExchange *dx) { DDX_Control(dx, kTitleId, m_title); }

void CServicePage::SetDirty(int dirty)
{
    // Listeners hear only of real changes, not of every keystroke.
    if (dirty == m_dirty)
        return;
    m_dirty = dirty;
    if (m_dirtyNotification != nullptr)
        m_dirtyNotification->OnDirtyChanged();
}

void CServicePage::LoadOnMessage(std::function<void()> load)
{
    OnMessage(WM_LOADCONFIG, [load = std::move(load)](WPARAM, LPARAM) {
        load();
        return LRESULT(0);
    });
}

void CServicePage::ShowTitle(int titleId) { m_title.SetWindowText(" " + ResourceLoader::GetString(titleId)); }

void CServicePage::FailValidation(int controlId, const std::string &errorText)
{
    m_refocus = ::GetDlgItem(m_hWnd, controlId);
    m_errorText = errorText;
}

bool CServicePage::CleanPhoneNumber(int editId, int emptyString, std::string &cleaned)
{
    const std::string typed = GetDlgItemText(editId);
    // The caller's string is overwritten even when the check fails.
    cleaned = FilterPhoneNumber(typed);
    if (cleaned.empty()) {
        FailValidation(editId, ResourceLoader::GetString(emptyString));
        return false;
    }
    // Restored afterwards, since the caller may already have raised it.
    const bool updating = m_updating;
    m_updating = true;
    SetDlgItemText(editId, cleaned);
    m_updating = updating;
    if (cleaned.size() < typed.size()) {
        FailValidation(editId, ResourceLoader::GetString(kTruncatedString));
        return false;
    }
    return true;
}
