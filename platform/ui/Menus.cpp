/*
 * Keeps menus as records in one process-wide table, keyed by handle and guarded by one mutex. Item
 * functions reach their record through WithMenu, which looks up the handle and runs a lambda under
 * the lock, and mostly pick the item with Find. Tracking works on a copy instead: TrackPopupMenuEx
 * takes a Snapshot, releases the lock, asks the installed presenter for an id, checks that id with
 * Choosable against the same copy, and then returns it or posts it to the owner.
 */
#include "platform/ui/Menus.h"

#include "platform/sync/Waitable.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/Window.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace {

// A default item is an enabled, unchecked text item with id 0; InsertMenuItemA relies on this for
// the fields that the caller's fMask leaves out.
struct SItem {
    UINT id = 0;
    std::string text;
    UINT type = MFT_STRING; // MFT_STRING or MFT_SEPARATOR
    UINT state = 0;         // MF_CHECKED, MF_GRAYED, MF_DISABLED
    HBITMAP bitmap = nullptr;
    DWORD_PTR data = 0;
};

struct SMenu {
    std::vector<SItem> items;
    DWORD style = 0;
};

// The live menus. Handles are numbers that are never reused.
struct SMenus {
    std::mutex lock;
    std::map<std::uintptr_t, SMenu> menus;
    // Incremented before use, so the first handle is 0x7E0001 and a null handle never matches a
    // menu.
    std::uintptr_t next = 0x7E0000;
};

SMenus &Menus()
{
    // Never deleted, so a static object that destroys its menu at program exit still finds the
    // table.
    static auto *menus = new SMenus;
    return *menus;
}

// Runs `access` on the menu under the lock; `fallback` (last error set) for a handle that is not a
// live menu.
template <class Result, class Access> Result WithMenu(HMENU handle, Result fallback, Access access)
{
    // Held until `access` returns. The mutex is not recursive, so an `access` that called another
    // menu function would deadlock.
    std::lock_guard lock(Menus().lock);
    auto it = Menus().menus.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == Menus().menus.end()) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return fallback;
    }
    return access(it->second);
}

// The item that `item` names by position or by command, or null.
SItem *Find(SMenu &menu, UINT item, bool byPosition)
{
    // The result points into the vector: use it only under the lock and before items are added or
    // removed.
    if (byPosition)
        return item < menu.items.size() ? &menu.items[item] : nullptr;
    // Separators are passed over even when their id matches, so looking for command 0 does not
    // stop at a separator with id 0. Of several items with the same id, the first wins.
    for (SItem &candidate : menu.items)
        if (candidate.type != MFT_SEPARATOR && candidate.id == item)
            return &candidate;
    return nullptr;
}

bool ValidInfo(const MENUITEMINFOA *info) { return info && info->cbSize == sizeof(MENUITEMINFOA); }

// Changes just the fields that fMask names, so SetMenuItemInfoA leaves the others as they were.
// The type must be set before the text, because the text step looks at the item's new type.
void Apply(SItem &item, const MENUITEMINFOA &info)
{
    if (info.fMask & MIIM_ID)
        item.id = info.wID;
    if (info.fMask & (MIIM_FTYPE | MIIM_TYPE))
        item.type = (info.fType & MFT_SEPARATOR) ? MFT_SEPARATOR : MFT_STRING;
    // A separator gets an empty text even if one is passed, and a null pointer clears the text.
    if (info.fMask & (MIIM_STRING | MIIM_TYPE))
        item.text = info.dwTypeData && item.type != MFT_SEPARATOR ? info.dwTypeData : "";
    // MFS_GRAYED is both disabling bits (0x0001 and 0x0002), so the mask is 0x000B: an fState of
    // 0x1009 is stored as 0x0009.
    if (info.fMask & MIIM_STATE)
        item.state = info.fState & (MFS_CHECKED | MFS_GRAYED);
    if (info.fMask & MIIM_BITMAP)
        item.bitmap = info.hbmpItem;
    if (info.fMask & MIIM_DATA)
        item.data = info.dwItemData;
}

// The separator bit is not kept in the state but derived from the type: a separator with state 0
// gives 0x0800.
UINT StateFlags(const SItem &item) { return item.state | (item.type == MFT_SEPARATOR ? MF_SEPARATOR : 0); }

class CDefaultMenuPresenter : public IMenuPresenter {
public:
    UINT Present(const SShownMenu &menu) override
    {
        std::string items;
        // Two commands around a separator come out as " [12 Open] | [13 Close]".
        for (const SShownMenuItem &item : menu.items)
            items += item.separator ? " |" : " [" + std::to_string(item.id) + " " + item.text + "]";
        std::fprintf(stderr, "[menu] unattended, dismissed:%s\n", items.c_str());
        return 0;
    }
};

CDefaultMenuPresenter g_defaultPresenter;
// Atomic because one thread may replace the presenter while another is about to track a menu. The
// pointer does not own the presenter.
std::atomic<IMenuPresenter *> g_presenter{&g_defaultPresenter};

// What the menu shows now, for the presenter; false for a menu that is not live.
bool Snapshot(HMENU handle, SShownMenu &shown)
{
    // The items are copied, so the presenter can read them after the lock is released, even if the
    // menu is changed or destroyed meanwhile.
    return WithMenu(handle, false, [&](SMenu &menu) {
        shown.menu = handle;
        shown.style = menu.style;
        for (const SItem &item : menu.items)
            shown.items.push_back(SShownMenuItem{item.id, item.text, item.type == MFT_SEPARATOR, item.state, item.bitmap});
        return true;
    });
}

// A user can choose only an enabled item that is not a separator.
bool Choosable(const SShownMenu &shown, UINT id)
{
    // MFS_GRAYED holds both bits, so either MF_GRAYED or MF_DISABLED rules an item out. The search
    // goes on past a disabled item: with a duplicated id, one enabled item is enough.
    for (const SShownMenuItem &item : shown.items)
        if (!item.separator && item.id == id && !(item.state & MFS_GRAYED))
            return true;
    return false;
}

} // namespace

HMENU CreatePopupMenu()
{
    std::lock_guard lock(Menus().lock);
    const std::uintptr_t handle = ++Menus().next;
    Menus().menus.emplace(handle, SMenu{});
    return reinterpret_cast<HMENU>(handle);
}

BOOL DestroyMenu(HMENU menu)
{
    std::lock_guard lock(Menus().lock);
    // erase gives the number of records removed, 0 or 1, so destroying the same handle twice fails
    // the second time.
    if (Menus().menus.erase(reinterpret_cast<std::uintptr_t>(menu)))
        return TRUE;
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
}

BOOL IsMenu(HMENU menu)
{
    std::lock_guard lock(Menus().lock);
    return Menus().menus.count(reinterpret_cast<std::uintptr_t>(menu)) ? TRUE : FALSE;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text)
{
    return WithMenu(menu, FALSE, [&](SMenu &record) {
        SItem item;
        item.id = static_cast<UINT>(id);
        item.type = (flags & MF_SEPARATOR) ? MFT_SEPARATOR : MFT_STRING;
        item.text = text && item.type != MFT_SEPARATOR ? text : "";
        item.state = flags & (MF_CHECKED | MF_GRAYED | MF_DISABLED);
        record.items.push_back(std::move(item));
        return TRUE;
    });
}

BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOA *info)
{
    // Checked before the handle is looked up, so a bad structure gives ERROR_INVALID_PARAMETER
    // even for a dead menu.
    if (!ValidInfo(info)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return WithMenu(menu, FALSE, [&](SMenu &record) {
        // The end is also where the item goes when no command has the id `item`.
        std::size_t at = record.items.size();
        if (byPosition) {
            // With three items, position 1 inserts before the second and position 7 becomes 3, the
            // end.
            at = std::min<std::size_t>(item, record.items.size());
        } else if (const SItem *before = Find(record, item, false)) {
            // The distance from the start of the vector is the index of the found item.
            at = static_cast<std::size_t>(before - record.items.data());
        }
        SItem added;
        Apply(added, *info);
        record.items.insert(record.items.begin() + static_cast<std::ptrdiff_t>(at), std::move(added));
        return TRUE;
    });
}

BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOA *info)
{
    if (!ValidInfo(info)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return WithMenu(menu, FALSE, [&](SMenu &record) {
        SItem *found = Find(record, item, byPosition != FALSE);
        // A missing item in a live menu fails without setting the last error; only a dead menu or
        // a bad structure sets it.
        if (!found)
            return FALSE;
        Apply(*found, *info);
        return TRUE;
    });
}

BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOA *info)
{
    if (!ValidInfo(info)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return WithMenu(menu, FALSE, [&](SMenu &record) {
        const SItem *found = Find(record, item, byPosition != FALSE);
        if (!found)
            return FALSE;
        if (info->fMask & MIIM_ID)
            info->wID = found->id;
        if (info->fMask & (MIIM_FTYPE | MIIM_TYPE))
            info->fType = found->type;
        if (info->fMask & MIIM_STATE)
            info->fState = found->state;
        if (info->fMask & MIIM_BITMAP)
            info->hbmpItem = found->bitmap;
        if (info->fMask & MIIM_DATA)
            info->dwItemData = found->data;
        // Without a buffer, or with a cch of 0, the caller gets the whole text length in cch and
        // no text.
        if (info->fMask & (MIIM_STRING | MIIM_TYPE)) {
            if (info->dwTypeData && info->cch > 0)
                info->cch = static_cast<UINT>(CopyWholeCharacters(found->text, info->dwTypeData, info->cch + 1));
            else
                info->cch = static_cast<UINT>(found->text.size());
        }
        return TRUE;
    });
}

BOOL SetMenuInfo(HMENU menu, const MENUINFO *info)
{
    if (!info || info->cbSize != sizeof(MENUINFO))
        return FALSE;
    return WithMenu(menu, FALSE, [&](SMenu &record) {
        if (info->fMask & MIM_STYLE)
            record.style = info->dwStyle;
        return TRUE;
    });
}

BOOL GetMenuInfo(HMENU menu, MENUINFO *info)
{
    if (!info || info->cbSize != sizeof(MENUINFO))
        return FALSE;
    return WithMenu(menu, FALSE, [&](SMenu &record) {
        if (info->fMask & MIM_STYLE)
            info->dwStyle = record.style;
        return TRUE;
    });
}

int GetMenuItemCount(HMENU menu)
{
    return WithMenu(menu, -1, [](SMenu &record) { return static_cast<int>(record.items.size()); });
}

UINT GetMenuItemID(HMENU menu, int position)
{
    return WithMenu(menu, static_cast<UINT>(-1), [&](SMenu &record) {
        return position >= 0 && static_cast<std::size_t>(position) < record.items.size()
                   ? record.items[static_cast<std::size_t>(position)].id
                   : static_cast<UINT>(-1);
    });
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags)
{
    return WithMenu(menu, 0, [&](SMenu &record) {
        // MF_BYCOMMAND is 0 and cannot be tested for, so a lookup without MF_BYPOSITION is by
        // command.
        const SItem *found = Find(record, item, (flags & MF_BYPOSITION) != 0);
        if (!found)
            return 0;
        if (!buffer || size <= 0)
            return static_cast<int>(found->text.size());
        return static_cast<int>(CopyWholeCharacters(found->text, buffer, static_cast<std::size_t>(size)));
    });
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    return WithMenu(menu, static_cast<UINT>(-1), [&](SMenu &record) {
        const SItem *found = Find(record, item, (flags & MF_BYPOSITION) != 0);
        // The -1 has every bit set, so callers must compare with it before testing single flags.
        return found ? StateFlags(*found) : static_cast<UINT>(-1);
    });
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check)
{
    return WithMenu(menu, static_cast<DWORD>(-1), [&](SMenu &record) {
        SItem *found = Find(record, item, (check & MF_BYPOSITION) != 0);
        if (!found)
            return static_cast<DWORD>(-1);
        const DWORD before = found->state & MF_CHECKED;
        // Only the check bit changes: state 0x0009 with MF_UNCHECKED becomes 0x0001, and the call
        // returns 0x0008.
        found->state = (check & MF_CHECKED) ? (found->state | MF_CHECKED) : (found->state & ~MF_CHECKED);
        return before;
    });
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable)
{
    return WithMenu(menu, -1, [&](SMenu &record) {
        SItem *found = Find(record, item, (enable & MF_BYPOSITION) != 0);
        if (!found)
            return -1;
        const BOOL before = static_cast<BOOL>(found->state & (MF_GRAYED | MF_DISABLED));
        // Both disabling bits are replaced together, and MF_ENABLED, being 0, clears them: state
        // 0x000B becomes 0x0008 and the call returns 3. A previous state of 0 is a valid answer,
        // which is why a missing item gives -1.
        found->state = (found->state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
        return before;
    });
}

BOOL RemoveMenu(HMENU menu, UINT item, UINT flags)
{
    return WithMenu(menu, FALSE, [&](SMenu &record) {
        const SItem *found = Find(record, item, (flags & MF_BYPOSITION) != 0);
        if (!found)
            return FALSE;
        // Later items move down one position, so a caller removing several by position should
        // start from the last.
        record.items.erase(record.items.begin() + (found - record.items.data()));
        return TRUE;
    });
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) { return RemoveMenu(menu, item, flags); }

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS *)
{
    SShownMenu shown;
    if (!IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!Snapshot(menu, shown))
        return FALSE;
    shown.owner = owner;
    shown.position = POINT{x, y};
    shown.flags = flags;
    shown.threadId = GetCurrentThreadId();
    // Runs without the table lock, so the presenter may block or call menu functions itself.
    UINT chosen = g_presenter.load()->Present(shown);
    // Judged by what was shown, not by the menu's present state.
    if (chosen && !Choosable(shown, chosen))
        chosen = 0;
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(chosen);
    if (!chosen)
        return FALSE;
    // Only posted, so the owner handles the command later in its loop. The message carries the low
    // 16 bits of the id: 0x12345 arrives as 0x2345, while TPM_RETURNCMD returns the id uncut.
    PostMessage(owner, WM_COMMAND, MAKELONG(static_cast<WORD>(chosen), 0), 0);
    return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT *)
{
    return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

void SetMenuPresenter(IMenuPresenter *presenter)
{
    // Null is never stored, so tracking can call the loaded pointer without a test.
    g_presenter.store(presenter ? presenter : &g_defaultPresenter);
}
