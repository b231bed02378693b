/*
 * Keeps the column titles of a header control as a vector in the window's state and edits it by
 * message. Insert and set both go through Apply, which changes just the fields named in the mask.
 * Each change also invalidates the window.
 */
#include "platform/ui/Header.h"

#include "platform/ui/ControlSupport.h"

#include <algorithm>
#include <cstring>

namespace {

struct SHeaderState {
    std::vector<SHeaderItem> items;
};

void Apply(const HDITEM &from, SHeaderItem &to)
{
    // Null text with HDI_TEXT set clears the title; without the flag the old title stays.
    if (from.mask & HDI_TEXT)
        to.text = from.pszText ? from.pszText : "";
    if (from.mask & HDI_WIDTH)
        to.width = std::max(0, from.cxy);
    if (from.mask & HDI_FORMAT)
        to.format = from.fmt;
    if (from.mask & HDI_LPARAM)
        to.data = from.lParam;
}

} // namespace

std::vector<SHeaderItem> HeaderItems(HWND header)
{
    // The result is a copy, so later changes to the header do not show in it.
    const SHeaderState *state = header ? ControlState<SHeaderState>(header) : nullptr;
    return state ? state->items : std::vector<SHeaderItem>{};
}

LRESULT HeaderWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    SHeaderState *state = ControlState<SHeaderState>(hwnd);
    if (!state)
        return 0;
    auto &items = state->items;
    const auto index = static_cast<std::size_t>(wParam);
    auto *item = reinterpret_cast<HDITEM *>(lParam);
    switch (message) {
    case HDM_GETITEMCOUNT:
        return static_cast<LRESULT>(items.size());
    case HDM_INSERTITEM: {
        if (!item)
            return -1;
        SHeaderItem added;
        Apply(*item, added);
        // An index past the end appends: with 3 items, 10 becomes 3. A negative one turns into a
        // huge unsigned number and appends too. The index really used is returned.
        const std::size_t at = std::min(index, items.size());
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), added);
        InvalidateRect(hwnd, nullptr, TRUE);
        return static_cast<LRESULT>(at);
    }
    case HDM_DELETEITEM:
        if (index >= items.size())
            return FALSE;
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case HDM_GETITEM:
        if (!item || index >= items.size())
            return FALSE;
        // The mask governs the text alone; width, format and data are always filled in.
        if (item->mask & HDI_TEXT)
            CopyTextTo(items[index].text, item->pszText, item->cchTextMax);
        item->cxy = items[index].width;
        item->fmt = items[index].format;
        item->lParam = items[index].data;
        return TRUE;
    case HDM_SETITEM:
        if (!item || index >= items.size())
            return FALSE;
        Apply(*item, items[index]);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}
