/*
 * Keeps a tree control's items in a map from handle to node, with their order in lists of handles,
 * and answers messages, mouse, keys and painting from it. Rows are not stored: VisibleItems
 * flattens the expanded part of the tree whenever a position is needed, so a change to the items
 * only has to invalidate the window. Caret changes by mouse, key or message all go through
 * SelectCaret, which notifies the parent. That handler may change the tree or destroy the window,
 * so node references must not be used after it. The CTreeCtrl methods pack their arguments into
 * item structs and send the same messages.
 */
#include "platform/ui/TreeView.h"

#include "platform/ui/ControlSupport.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DC.h"
#include "platform/ui/Focus.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/TextMetric.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace {

// Pixels of indent for each level.
constexpr int kIndent = 19;

// Nodes refer to each other by handle. Each stored item is listed in exactly one place, its
// parent's children or the roots, and Insert and Delete must keep map and lists in step.
struct SNode {
    std::string text;
    LPARAM data = 0;
    int image = 0;
    int selectedImage = 0;
    UINT state = 0;
    HTREEITEM parent = nullptr; // null: a root item
    std::vector<HTREEITEM> children;
};

struct STreeState {
    // A std::map keeps references to a node valid while other nodes are added or erased.
    std::map<HTREEITEM, SNode> nodes;
    std::vector<HTREEITEM> roots;
    // Counts up and is not reset when items are deleted, so a stale handle is not found instead of
    // naming a newer item. Starting at 1 keeps 0 free for "no item".
    std::uintptr_t nextHandle = 1;
    HTREEITEM caret = nullptr;
    HIMAGELIST imageList = nullptr;
    int itemHeight = -1; // -1: from the font
    std::size_t top = 0; // the visible item shown in the first row (scrolled past the ones before)
};

STreeState *StateOf(HWND tree) { return ControlState<STreeState>(tree); }

// The check for handles that come from outside; null means no such item. Code that uses nodes.at()
// relies on a handle already checked or taken from the tree's own lists.
SNode *Find(STreeState &state, HTREEITEM item)
{
    auto found = state.nodes.find(item);
    return found == state.nodes.end() ? nullptr : &found->second;
}

// The list that holds the children of `parent`, or the roots for null. The parent must exist,
// since at() throws otherwise.
std::vector<HTREEITEM> &Siblings(STreeState &state, HTREEITEM parent)
{
    return parent ? state.nodes.at(parent).children : state.roots;
}

// The visible items from the top: pre-order, into the children of expanded items only.
std::vector<HTREEITEM> VisibleItems(const STreeState &state)
{
    std::vector<HTREEITEM> visible;
    // The stack is filled in reverse so that the first item is popped first. With roots A and B,
    // and A expanded over A1, it holds B, A; popping A pushes A1, and the result is A, A1, B.
    std::vector<HTREEITEM> pending(state.roots.rbegin(), state.roots.rend());
    while (!pending.empty()) {
        const HTREEITEM item = pending.back();
        pending.pop_back();
        visible.push_back(item);
        const SNode &node = state.nodes.at(item);
        if (node.state & TVIS_EXPANDED)
            pending.insert(pending.end(), node.children.rbegin(), node.children.rend());
    }
    return visible;
}

int Depth(const STreeState &state, HTREEITEM item)
{
    int depth = 0;
    for (HTREEITEM parent = state.nodes.at(item).parent; parent; parent = state.nodes.at(parent).parent)
        ++depth;
    return depth;
}

int ItemHeight(HWND tree, const STreeState &state)
{
    // A height of 0 or less means none was set, so the row is measured from the font and the
    // images.
    if (state.itemHeight > 0)
        return state.itemHeight;
    int imageWidth = 0;
    int imageHeight = 0;
    ImageList_GetIconSize(state.imageList, &imageWidth, &imageHeight);
    const LONG line = LineHeight(LogFontOf(reinterpret_cast<HFONT>(SendMessage(tree, WM_GETFONT, 0, 0))));
    // The taller of text and image decides: a 13-pixel line with 16-pixel images gives 18. With
    // sizes that are not negative the result is at least 2, which matters because RowsShown and
    // HitTest divide by it.
    return std::max<int>(line, imageHeight) + 2;
}

// How many whole rows the client area shows (at least one).
std::size_t RowsShown(HWND tree, const STreeState &state)
{
    RECT client;
    GetClientRect(tree, &client);
    // A client area 100 pixels high with 18-pixel rows shows 5; the cut-off sixth is not counted.
    // The minimum of 1 covers a window lower than one row.
    return static_cast<std::size_t>(std::max<int>(1, (client.bottom - client.top) / ItemHeight(tree, state)));
}

// The first row's item index: never scrolled further than the last item needs, so that deleting
// or collapsing items scrolls back as the control does.
std::size_t FirstShown(HWND tree, const STreeState &state, std::size_t visibleCount)
{
    const std::size_t rows = RowsShown(tree, state);
    // With 12 visible items and 5 rows the limit is 7, so a stored top of 9 reads as 7. The
    // comparison keeps the unsigned subtraction from wrapping when everything fits. As there is at
    // least one row, the result is a valid index whenever an item is visible.
    return std::min(state.top, visibleCount > rows ? visibleCount - rows : 0);
}

// Scrolls the least that brings `item` (with its parents expanded) into the rows shown.
BOOL EnsureVisible(HWND tree, STreeState &state, HTREEITEM item)
{
    if (!Find(state, item))
        return FALSE;
    // The parents have to be expanded before the list is built, or the item would be missing from
    // it and `at` would be the list's size.
    for (HTREEITEM parent = state.nodes.at(item).parent; parent; parent = state.nodes.at(parent).parent)
        state.nodes.at(parent).state |= TVIS_EXPANDED;
    const std::vector<HTREEITEM> visible = VisibleItems(state);
    const auto at = static_cast<std::size_t>(std::find(visible.begin(), visible.end(), item) - visible.begin());
    const std::size_t rows = RowsShown(tree, state);
    const std::size_t first = FirstShown(tree, state, visible.size());
    // With first = 3 and 5 rows, items 3 to 7 are shown. Item 1 gives top 1, item 9 gives 9 + 1 -
    // 5 = 5, and item 6 leaves 3. Storing `first` also replaces a top that had gone past the
    // limit.
    state.top = at < first ? at : (at >= first + rows ? at + 1 - rows : first);
    InvalidateRect(tree, nullptr, TRUE);
    return TRUE;
}

// The item's row, or only its image and text, in client coordinates (outside the client area
// when scrolled away); false when it is not visible.
bool ItemRect(HWND tree, const STreeState &state, HTREEITEM item, bool textOnly, RECT &rect)
{
    const std::vector<HTREEITEM> visible = VisibleItems(state);
    const auto at = std::find(visible.begin(), visible.end(), item);
    if (at == visible.end())
        return false;
    const int height = ItemHeight(tree, state);
    // Subtracted as int, because an item scrolled past the top has a negative row: index 2 with
    // first row 5 gives -3.
    const auto row = static_cast<int>(at - visible.begin()) - static_cast<int>(FirstShown(tree, state, visible.size()));
    const int top = row * height;
    // Left and right of the client area stay as they are for a whole row; only the text form
    // narrows them below.
    GetClientRect(tree, &rect);
    rect.top = top;
    rect.bottom = top + height;
    if (!textOnly)
        return true;
    // TVS_LINESATROOT moves everything one level to the right, so even a root item is then
    // indented.
    const int levels = Depth(state, item) + ((StyleOf(tree) & TVS_LINESATROOT) ? 1 : 0);
    int imageWidth = 0;
    int imageHeight = 0;
    ImageList_GetIconSize(state.imageList, &imageWidth, &imageHeight);
    // The left edge lies after the image and its 3-pixel gap. At depth 2 with lines at the root
    // and 16-pixel images that is 3 * 19 + 19 = 76. HitTest and Paint subtract the same offset to
    // find the image, so the three must change together.
    rect.left = levels * kIndent + (state.imageList ? imageWidth + 3 : 0);
    const LOGFONT font = LogFontOf(reinterpret_cast<HFONT>(SendMessage(tree, WM_GETFONT, 0, 0)));
    rect.right = rect.left + TextExtent(font, state.nodes.at(item).text).cx + 4;
    return true;
}

TVHITTESTINFO HitTest(HWND tree, const STreeState &state, POINT point)
{
    TVHITTESTINFO hit;
    hit.pt = point;
    hit.flags = TVHT_NOWHERE;
    const int height = ItemHeight(tree, state);
    const std::vector<HTREEITEM> visible = VisibleItems(state);
    // Has to come before the division, which rounds toward zero: y = -5 with 18-pixel rows would
    // give row 0 and hit the first item.
    if (point.y < 0)
        return hit;
    // y = 40 with 18-pixel rows is the third row shown, so 2 is added to the first shown index.
    const std::size_t row = FirstShown(tree, state, visible.size()) + static_cast<std::size_t>(point.y / height);
    if (row >= visible.size())
        return hit;
    hit.hItem = visible[row];
    RECT text;
    // The result needs no check, as the item was just taken from the visible list.
    ItemRect(tree, state, hit.hItem, true, text);
    int imageWidth = 0;
    int imageHeight = 0;
    ImageList_GetIconSize(state.imageList, &imageWidth, &imageHeight);
    const int imageLeft = text.left - (state.imageList ? imageWidth + 3 : 0);
    // Tested from right to left, so each branch only needs its own left edge. Without an image
    // list, whatever lies left of the text is indent.
    if (point.x >= text.right)
        hit.flags = TVHT_ONITEMRIGHT;
    else if (point.x >= text.left)
        hit.flags = TVHT_ONITEMLABEL;
    else if (point.x >= imageLeft && state.imageList)
        hit.flags = TVHT_ONITEMICON;
    else
        hit.flags = TVHT_ONITEMINDENT;
    return hit;
}

// For a null item only the mask and the handle are filled in, which is how a change from or to no
// caret is reported.
TVITEM Describe(const STreeState &state, HTREEITEM item)
{
    TVITEM described;
    described.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    described.hItem = item;
    if (item) {
        const SNode &node = state.nodes.at(item);
        described.state = node.state;
        described.lParam = node.data;
    }
    return described;
}

// Makes `item` the caret (null: none) and tells the parent. The notification is sent after the
// change, so a handler that selects another item leaves that one selected.
BOOL SelectCaret(HWND tree, STreeState &state, HTREEITEM item, UINT action)
{
    if (item && !Find(state, item))
        return FALSE;
    // Selecting the caret again succeeds without a notification and without scrolling to it.
    if (item == state.caret)
        return TRUE;
    NMTREEVIEW change;
    change.hdr.code = TVN_SELCHANGED;
    change.action = action;
    // Described before the flag is cleared, so the handler sees the old item as it was while
    // selected.
    change.itemOld = Describe(state, state.caret);
    if (SNode *old = Find(state, state.caret))
        old->state &= ~TVIS_SELECTED;
    state.caret = item;
    if (item) {
        state.nodes.at(item).state |= TVIS_SELECTED;
        // Also expands the item's parents, so selecting an item inside a collapsed branch opens
        // that branch.
        EnsureVisible(tree, state, item);
    }
    // Taken after the flag is set and the item is brought into view, so it carries the new state.
    change.itemNew = Describe(state, item);
    InvalidateRect(tree, nullptr, TRUE);
    // Comes last: the handler may select, delete or destroy, and nothing here touches the state
    // afterwards.
    NotifyParent(tree, change.hdr);
    return TRUE;
}

// Copies only the fields named in the mask; the others keep their values. Insert uses it on a node
// not yet in the map, TVM_SETITEM on a stored one.
void Apply(STreeState &state, SNode &node, HTREEITEM item, const TVITEM &from)
{
    if (from.mask & TVIF_TEXT)
        node.text = from.pszText ? from.pszText : "";
    if (from.mask & TVIF_PARAM)
        node.data = from.lParam;
    if (from.mask & TVIF_IMAGE)
        node.image = from.iImage;
    if (from.mask & TVIF_SELECTEDIMAGE)
        node.selectedImage = from.iSelectedImage;
    if (from.mask & TVIF_STATE) {
        // The caret moves through selection only; the expanded state is kept as given.
        const UINT mask = from.stateMask & ~TVIS_SELECTED;
        // Replaces only the bits in the mask. A stateMask of TVIS_EXPANDED with state 0 collapses
        // the item and leaves its other bits alone.
        node.state = (node.state & ~mask) | (from.state & mask);
        if ((from.stateMask & TVIS_SELECTED) && (from.state & TVIS_SELECTED) && state.caret != item)
            node.state |= TVIS_SELECTED;
    }
}

LRESULT Insert(HWND tree, STreeState &state, const TVINSERTSTRUCT &insert)
{
    const HTREEITEM parent = insert.hParent == TVI_ROOT ? nullptr : insert.hParent;
    // An unknown parent is refused before a handle is used up or anything is stored.
    if (parent && !Find(state, parent))
        return 0;
    const auto handle = reinterpret_cast<HTREEITEM>(state.nextHandle++);
    SNode node;
    node.parent = parent;
    Apply(state, node, handle, insert.item);
    // A new item does not start selected, even when the caller passes TVIS_SELECTED.
    node.state &= ~TVIS_SELECTED;
    state.nodes.emplace(handle, std::move(node));
    std::vector<HTREEITEM> &siblings = Siblings(state, parent);
    // The end is the default, so a null hInsertAfter, or a handle that is not among these
    // siblings, appends the item.
    auto at = siblings.end();
    if (insert.hInsertAfter == TVI_FIRST)
        at = siblings.begin();
    else if (insert.hInsertAfter != TVI_LAST && insert.hInsertAfter)
        if (auto after = std::find(siblings.begin(), siblings.end(), insert.hInsertAfter); after != siblings.end())
            at = after + 1;
    siblings.insert(at, handle);
    InvalidateRect(tree, nullptr, TRUE);
    return reinterpret_cast<LRESULT>(handle);
}

// Removes the item and everything below it from the map only. The caller has to take the item out
// of its parent's list or the roots.
void Erase(STreeState &state, HTREEITEM item)
{
    // The children go first, because their handles are found only in this node.
    for (HTREEITEM child : std::vector<HTREEITEM>(state.nodes.at(item).children))
        Erase(state, child);
    // Deleting the caret leaves the tree without one; no other item is chosen and no notification
    // is sent.
    if (state.caret == item)
        state.caret = nullptr;
    state.nodes.erase(item);
}

LRESULT Delete(HWND tree, STreeState &state, HTREEITEM item)
{
    // Null counts as the root here, so it deletes all items.
    if (item == TVI_ROOT || !item) {
        for (HTREEITEM root : std::vector<HTREEITEM>(state.roots))
            Erase(state, root);
        state.roots.clear();
    } else {
        SNode *node = Find(state, item);
        if (!node)
            return FALSE;
        // Unlinked before Erase, since the parent is read from the node that Erase destroys.
        std::erase(Siblings(state, node->parent), item);
        Erase(state, item);
    }
    InvalidateRect(tree, nullptr, TRUE);
    return TRUE;
}

HTREEITEM Sibling(STreeState &state, HTREEITEM item, int step)
{
    const std::vector<HTREEITEM> &siblings = Siblings(state, state.nodes.at(item).parent);
    // The index is signed, so stepping back from the first sibling gives -1, which the range test
    // turns into null.
    const auto at = std::find(siblings.begin(), siblings.end(), item) - siblings.begin() + step;
    return at >= 0 && at < static_cast<std::ptrdiff_t>(siblings.size()) ? siblings[static_cast<std::size_t>(at)] : nullptr;
}

HTREEITEM Visible(STreeState &state, HTREEITEM item, int step)
{
    const std::vector<HTREEITEM> visible = VisibleItems(state);
    const auto at = std::find(visible.begin(), visible.end(), item) - visible.begin();
    // An item under a collapsed parent is not in the list. Without this return its index would be
    // the list's size, and a step of -1 would wrongly give the last visible item.
    if (at == static_cast<std::ptrdiff_t>(visible.size()))
        return nullptr;
    const auto target = at + step;
    return target >= 0 && target < static_cast<std::ptrdiff_t>(visible.size()) ? visible[static_cast<std::size_t>(target)] : nullptr;
}

LRESULT NextItem(HWND tree, STreeState &state, UINT code, HTREEITEM item)
{
    // This query, the root and the caret ignore `item`, so they are answered before the handle is
    // looked up and work with a null one.
    if (code == TVGN_FIRSTVISIBLE) {
        const std::vector<HTREEITEM> visible = VisibleItems(state);
        return reinterpret_cast<LRESULT>(visible.empty() ? nullptr : visible[FirstShown(tree, state, visible.size())]);
    }
    if (code == TVGN_ROOT)
        return reinterpret_cast<LRESULT>(state.roots.empty() ? nullptr : state.roots.front());
    if (code == TVGN_CARET)
        return reinterpret_cast<LRESULT>(state.caret);
    // The first child of the root, or of null, is the first root item; neither has a node to look
    // up.
    if (code == TVGN_CHILD && (item == TVI_ROOT || !item))
        return reinterpret_cast<LRESULT>(state.roots.empty() ? nullptr : state.roots.front());
    SNode *node = Find(state, item);
    if (!node)
        return 0;
    switch (code) {
    case TVGN_CHILD:
        return reinterpret_cast<LRESULT>(node->children.empty() ? nullptr : node->children.front());
    case TVGN_PARENT:
        return reinterpret_cast<LRESULT>(node->parent);
    case TVGN_NEXT:
    case TVGN_PREVIOUS:
        return reinterpret_cast<LRESULT>(Sibling(state, item, code == TVGN_NEXT ? 1 : -1));
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE:
        return reinterpret_cast<LRESULT>(Visible(state, item, code == TVGN_NEXTVISIBLE ? 1 : -1));
    default:
        return 0;
    }
}

BOOL Expand(HWND tree, STreeState &state, UINT code, HTREEITEM item)
{
    SNode *node = Find(state, item);
    if (!node)
        return FALSE;
    // Toggle expands only a collapsed item. A code that is neither TVE_EXPAND nor TVE_TOGGLE
    // collapses.
    const bool expand = code == TVE_EXPAND || (code == TVE_TOGGLE && !(node->state & TVIS_EXPANDED));
    node->state = expand ? (node->state | TVIS_EXPANDED) : (node->state & ~TVIS_EXPANDED);
    InvalidateRect(tree, nullptr, TRUE);
    return TRUE;
}

// Up and Down move over the visible items; Left collapses or goes up, Right expands or goes down.
void Key(HWND tree, STreeState &state, WPARAM key)
{
    const HTREEITEM caret = state.caret;
    // Without a caret, Up and Down both select the first root, and other keys do nothing.
    if (!caret) {
        if (!state.roots.empty() && (key == VK_UP || key == VK_DOWN))
            SelectCaret(tree, state, state.roots.front(), TVC_BYKEYBOARD);
        return;
    }
    SNode &node = state.nodes.at(caret);
    HTREEITEM target = nullptr;
    // At the first or last visible item this gives null, so the caret stays.
    if (key == VK_UP || key == VK_DOWN)
        target = Visible(state, caret, key == VK_UP ? -1 : 1);
    else if (key == VK_LEFT && (node.state & TVIS_EXPANDED) && !node.children.empty())
        Expand(tree, state, TVE_COLLAPSE, caret);
    else if (key == VK_LEFT)
        target = node.parent;
    else if (key == VK_RIGHT && !node.children.empty() && !(node.state & TVIS_EXPANDED))
        Expand(tree, state, TVE_EXPAND, caret);
    else if (key == VK_RIGHT && !node.children.empty())
        target = node.children.front();
    // Done after the last use of `node`, as the parent's handler may delete that item.
    if (target)
        SelectCaret(tree, state, target, TVC_BYKEYBOARD);
}

void Press(HWND tree, STreeState &state, LPARAM lParam)
{
    // Signed, as with a captured mouse the point can lie left of or above the client area.
    const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    const TVHITTESTINFO hit = HitTest(tree, state, point);
    if (GetFocus() != tree)
        SetFocus(tree);
    // A point in the indent or to the right of the text also has an item, but its flags don't
    // count as on the item, so it selects nothing.
    if (hit.hItem && (hit.flags & TVHT_ONITEM))
        SelectCaret(tree, state, hit.hItem, TVC_BYMOUSE);
    // The selection handler may have destroyed the window. The click is reported after the
    // selection, so its handler finds the new caret, and it is sent for a press on empty space
    // too.
    if (IsWindow(tree)) {
        NMHDR click;
        click.code = NM_CLICK;
        NotifyParent(tree, click);
    }
}

void Paint(HWND tree, STreeState &state)
{
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(tree, &paint);
    if (!dc)
        return;
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(tree, WM_GETFONT, 0, 0)));
    FillRect(dc, &paint.rcPaint, GetSysColorBrush(COLOR_WINDOW));
    int imageWidth = 0;
    int imageHeight = 0;
    ImageList_GetIconSize(state.imageList, &imageWidth, &imageHeight);
    // Rows scrolled away are drawn as well; their rectangles lie above or below the client area,
    // where drawing is clipped.
    for (HTREEITEM item : VisibleItems(state)) {
        RECT text;
        ItemRect(tree, state, item, true, text);
        const SNode &node = state.nodes.at(item);
        // The caret item shows its selected image, the others their normal one.
        if (state.imageList)
            ImageList_Draw(state.imageList, item == state.caret ? node.selectedImage : node.image, dc,
                           text.left - imageWidth - 3, text.top, ILD_TRANSPARENT);
        // DT_NOPREFIX keeps an ampersand in the text as a character instead of an underline mark.
        DrawText(dc, node.text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    EndPaint(tree, &paint);
}

} // namespace

LRESULT TreeViewWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    STreeState *state = StateOf(hwnd);
    if (!state)
        return 0;
    // Meaningful only for TVM_GETITEM and TVM_SETITEM; the other messages read lParam as a handle,
    // a different struct or a position.
    auto *item = reinterpret_cast<TVITEM *>(lParam);
    switch (message) {
    case TVM_INSERTITEM:
        return lParam ? Insert(hwnd, *state, *reinterpret_cast<const TVINSERTSTRUCT *>(lParam)) : 0;
    case TVM_DELETEITEM:
        return Delete(hwnd, *state, reinterpret_cast<HTREEITEM>(lParam));
    case TVM_EXPAND:
        return Expand(hwnd, *state, static_cast<UINT>(wParam), reinterpret_cast<HTREEITEM>(lParam));
    case TVM_GETNEXTITEM:
        return NextItem(hwnd, *state, static_cast<UINT>(wParam), reinterpret_cast<HTREEITEM>(lParam));
    case TVM_ENSUREVISIBLE:
        return EnsureVisible(hwnd, *state, reinterpret_cast<HTREEITEM>(lParam));
    case TVM_SELECTITEM:
        // Only the caret can be selected; other codes are refused.
        return wParam == TVGN_CARET ? SelectCaret(hwnd, *state, reinterpret_cast<HTREEITEM>(lParam), TVC_UNKNOWN) : FALSE;
    case TVM_GETITEM: {
        SNode *node = item ? Find(*state, item->hItem) : nullptr;
        if (!node)
            return FALSE;
        // The text is the one field that depends on the mask, as it needs the caller's buffer; the
        // fields below are filled in regardless.
        if (item->mask & TVIF_TEXT)
            CopyTextTo(node->text, item->pszText, item->cchTextMax);
        item->lParam = node->data;
        item->iImage = node->image;
        item->iSelectedImage = node->selectedImage;
        // A stateMask of 0 asks for all state bits.
        item->state = node->state & (item->stateMask ? item->stateMask : ~0u);
        item->cChildren = node->children.empty() ? 0 : 1;
        return TRUE;
    }
    case TVM_SETITEM: {
        SNode *node = item ? Find(*state, item->hItem) : nullptr;
        if (!node)
            return FALSE;
        Apply(*state, *node, item->hItem, *item);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case TVM_GETCOUNT:
        return static_cast<LRESULT>(state->nodes.size());
    case TVM_SETIMAGELIST:
        InvalidateRect(hwnd, nullptr, TRUE);
        // Hands back the previous list and destroys neither, so both stay the caller's to manage.
        return reinterpret_cast<LRESULT>(std::exchange(state->imageList, reinterpret_cast<HIMAGELIST>(lParam)));
    case TVM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(state->imageList);
    case TVM_SETITEMHEIGHT: {
        // Measured before the change, because the message returns the former height, including one
        // taken from the font.
        const int before = ItemHeight(hwnd, *state);
        // Through short, so that a wParam of 0xFFFF becomes -1 and brings back the height from the
        // font.
        state->itemHeight = static_cast<int>(static_cast<short>(wParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return before;
    }
    case TVM_GETITEMHEIGHT:
        return ItemHeight(hwnd, *state);
    case TVM_GETITEMRECT: {
        auto *rect = reinterpret_cast<RECT *>(lParam);
        if (!rect)
            return FALSE;
        HTREEITEM target;
        // The rectangle is both input and output: the handle sits in its first bytes and has to be
        // copied out before ItemRect writes there.
        std::memcpy(&target, rect, sizeof target);
        return Find(*state, target) && ItemRect(hwnd, *state, target, wParam != 0, *rect) ? TRUE : FALSE;
    }
    case TVM_HITTEST: {
        auto *info = reinterpret_cast<TVHITTESTINFO *>(lParam);
        if (!info)
            return 0;
        *info = HitTest(hwnd, *state, info->pt);
        // The struct still names the item for a point in the indent or right of the text, while
        // the returned handle is null there.
        return reinterpret_cast<LRESULT>(info->flags & TVHT_ONITEM ? info->hItem : nullptr);
    }
    case WM_LBUTTONDOWN:
        Press(hwnd, *state, lParam);
        return 0;
    case WM_KEYDOWN:
        Key(hwnd, *state, wParam);
        return 0;
    case WM_GETDLGCODE:
        // Asks a dialog to pass on the arrow keys, which it would otherwise use to move between
        // controls, so that Key receives them.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        NotifyParentOfFocus(hwnd, message);
        return 0;
    case WM_PAINT:
        Paint(hwnd, *state);
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

namespace {

// Both text overloads end here; `mask` says which image fields count beside the text. The string
// is only borrowed for the call, since Apply copies it into the node.
HTREEITEM InsertInto(CTreeCtrl &tree, const std::string &text, UINT mask, int image, int selectedImage,
                     HTREEITEM parent, HTREEITEM after)
{
    TVINSERTSTRUCT insert;
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | mask;
    insert.item.pszText = const_cast<LPSTR>(text.c_str());
    insert.item.iImage = image;
    insert.item.iSelectedImage = selectedImage;
    return tree.InsertItem(&insert);
}

} // namespace

HTREEITEM CTreeCtrl::InsertItem(const std::string &text, HTREEITEM parent, HTREEITEM after)
{
    // With a mask of 0 the image numbers passed are ignored, and the node keeps its defaults.
    return InsertInto(*this, text, 0, 0, 0, parent, after);
}

HTREEITEM CTreeCtrl::InsertItem(const std::string &text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after)
{
    return InsertInto(*this, text, TVIF_IMAGE | TVIF_SELECTEDIMAGE, image, selectedImage, parent, after);
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const
{
    TVITEM query;
    query.mask = TVIF_TEXT;
    query.hItem = item;
    // Tries buffers of 256, 1024, 4096 and so on, since the message doesn't report that a text was
    // cut.
    for (int size = 256;; size *= 4) {
        std::string text(static_cast<std::size_t>(size), '\0');
        query.pszText = text.data();
        query.cchTextMax = size;
        if (!GetItem(&query))
            return CString();
        const std::size_t length = std::strlen(text.c_str());
        // A text that fills the buffer may have been cut, so one spare character is required: with
        // 256, a length of 254 is accepted and 255 is read again with 1024.
        if (length + 1 < static_cast<std::size_t>(size)) {
            text.resize(length);
            return CString(text);
        }
    }
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, const std::string &text)
{
    TVITEM change;
    change.mask = TVIF_TEXT;
    change.hItem = item;
    change.pszText = const_cast<LPSTR>(text.c_str());
    return SetItem(&change);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const
{
    TVITEM query;
    query.mask = TVIF_PARAM;
    query.hItem = item;
    // 0 means either no such item or an item whose data is 0.
    return GetItem(&query) ? static_cast<DWORD_PTR>(query.lParam) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data)
{
    TVITEM change;
    change.mask = TVIF_PARAM;
    change.hItem = item;
    change.lParam = static_cast<LPARAM>(data);
    return SetItem(&change);
}

UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const
{
    TVITEM query;
    query.mask = TVIF_STATE;
    query.hItem = item;
    query.stateMask = mask;
    // Masked again, because a stateMask of 0 makes the message return all bits; a mask of 0 thus
    // gives 0 here.
    return GetItem(&query) ? query.state & mask : 0;
}

// Changes only the bits in `mask`, so a bit set in `state` but missing from `mask` has no effect.
BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask)
{
    TVITEM change;
    change.mask = TVIF_STATE;
    change.hItem = item;
    change.state = state;
    change.stateMask = mask;
    return SetItem(&change);
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int &image, int &selectedImage) const
{
    TVITEM query;
    query.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    query.hItem = item;
    // On failure the caller's two variables keep their values.
    if (!GetItem(&query))
        return FALSE;
    image = query.iImage;
    selectedImage = query.iSelectedImage;
    return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage)
{
    TVITEM change;
    change.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    change.hItem = item;
    change.iImage = image;
    change.iSelectedImage = selectedImage;
    return SetItem(&change);
}

// Returns the list used before; a null `list` takes the images away.
HIMAGELIST CTreeCtrl::SetImageList(CImageList *list, int which)
{
    return reinterpret_cast<HIMAGELIST>(
        SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr)));
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, RECT *rect, BOOL textOnly) const
{
    if (!rect)
        return FALSE;
    // The item goes in at the rectangle's start, as the platform's tree takes it.
    std::memcpy(static_cast<void *>(rect), &item, sizeof item);
    // When this returns FALSE, the start of the caller's rectangle still holds the handle, so its
    // content must not be used.
    return static_cast<BOOL>(::SendMessage(m_hWnd, TVM_GETITEMRECT, static_cast<WPARAM>(textOnly), reinterpret_cast<LPARAM>(rect)));
}

HTREEITEM CTreeCtrl::HitTest(POINT point, UINT *flags) const
{
    TVHITTESTINFO info;
    info.pt = point;
    const auto item = reinterpret_cast<HTREEITEM>(::SendMessage(m_hWnd, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
    // The flags are given even when the returned item is null, which tells empty space from an
    // item's indent.
    if (flags)
        *flags = info.flags;
    return item;
}
