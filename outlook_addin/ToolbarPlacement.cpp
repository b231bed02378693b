/*
 * Keeps two kinds of toolbar state by two routes: shown or hidden goes straight to the registry,
 * while geometry goes through the settings object. Registry trouble is not reported to the caller;
 * a bar counts as shown when its state cannot be read. Geometry calls work on the live bar, so
 * their errors come from Office.
 */
#include "outlook_addin/ToolbarPlacement.h"

#include "outlook_addin/AddinTrace.h"

#include "platform/registry/Registry.h"

namespace {

constexpr DWORD kShown = 0xFFFFFFFF;
constexpr DWORD kHidden = 0;

// Opens the key or creates it, so even a first read leaves an empty key behind. A non-null result
// must be closed by the caller.
HKEY OpenUserKey(const std::string &path)
{
    HKEY key = nullptr;
    return RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                           nullptr) == ERROR_SUCCESS
               ? key
               : nullptr;
}

} // namespace

std::string CToolbarPlacement::HistoryKeyPath() const
{
    return m_settings.GetUserSettingsKeyPath() + "\\History";
}

bool CToolbarPlacement::GetToolbarVisibility(const char *valueName) const
{
    const HKEY key = OpenUserKey(HistoryKeyPath());
    if (!key)
        return true;
    // The size goes in as the buffer's 4 bytes and comes back as the stored length. A longer value
    // fails the query and a shorter one fails the size test, so both count as shown.
    DWORD value = 0, type = 0, size = sizeof value;
    const LSTATUS status =
        RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE *>(&value), &size);
    RegCloseKey(key);
    return status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value || value == kShown;
}

void CToolbarPlacement::SetToolbarVisibility(const char *valueName, bool visible) const
{
    const HKEY key = OpenUserKey(HistoryKeyPath());
    // The choice is dropped silently here, and a later read decides by whatever is stored then.
    if (!key)
        return;
    const DWORD value = visible ? kShown : kHidden;
    RegSetValueExA(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
    RegCloseKey(key);
}

void CToolbarPlacement::PositionToolbar(CommandBar *bar, EOLToolbarKind kind) const
{
    TraceBegin("CkiRoOLAddin::PositionToolbar");
    const int left = m_settings.LoadOLToolbarLeft(kind);
    const int top = m_settings.LoadOLToolbarTop(kind);
    const int width = m_settings.LoadOLToolbarWidth(kind);
    const int height = m_settings.LoadOLToolbarHeight(kind);
    const int position = m_settings.LoadOLToolbarPosition(kind);
    const int row = m_settings.LoadOLToolbarRowIndex(kind);
    // One missing value discards the whole place: a stored Left of 200 is ignored if the row is
    // absent. Width and Height are left out of the test because a docked bar can be placed without
    // them.
    if (left == -1 || top == -1 || position == -1 || row == -1) {
        bar->PutLeft(0);
        bar->PutPosition(msoBarTop);
        bar->PutRowIndex(-1); // the last row
    } else {
        // The position first: a docked bar ignores Left and Top, so a floating bar put there
        // while still docked would land elsewhere.
        bar->PutPosition(position);
        bar->PutLeft(left);
        bar->PutTop(top);
        // A floating bar has no row: Office refuses one.
        if (position != msoBarFloating)
            bar->PutRowIndex(row);
        else if (width != -1 && height != -1) {
            bar->PutWidth(width);
            bar->PutHeight(height);
        }
    }
    TraceEnd("CkiRoOLAddin::PositionToolbar");
}

void CToolbarPlacement::SaveToolbarPosition(CommandBar *bar, EOLToolbarKind kind) const
{
    TraceBegin("CkiRoOLAddin::SaveToolbarPosition");
    // All six values are read before the first is saved, so a read that raises leaves the earlier
    // stored geometry whole instead of mixing old and new values.
    const LONG left = bar->GetLeft();
    const LONG top = bar->GetTop();
    const LONG width = bar->GetWidth();
    const LONG height = bar->GetHeight();
    const LONG position = bar->GetPosition();
    const LONG row = bar->GetRowIndex();
    m_settings.SaveOLToolbarLeft(kind, left);
    m_settings.SaveOLToolbarTop(kind, top);
    m_settings.SaveOLToolbarWidth(kind, width);
    m_settings.SaveOLToolbarHeight(kind, height);
    m_settings.SaveOLToolbarPosition(kind, position);
    m_settings.SaveOLToolbarRowIndex(kind, row);
    TraceEnd("CkiRoOLAddin::SaveToolbarPosition");
}
