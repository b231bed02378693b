/*
 * Runs a dialog with a tree control on a UI thread of its own and checks selection notices, key
 * movement, deletion and scrolling. The tests act on the tree through the driver's input or
 * through OnTree, which carries a task to the tree's window thread and brings back its result.
 * Each selection change reaches the dialog's notify handler, which appends it to a list; ChangesOf
 * clears that list before an action and copies it afterwards. The tests touch the list and the
 * go-back flag only on the window's thread, so neither has a lock. Item handles are stored once,
 * while the dialog initialises, and the tests then read them directly.
 */
#include "platform/ui/Dialog.h"
#include "platform/ui/TreeView.h"

#include "testing/ui/UiDriver.h"
#include "testing/ui/UiThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace {

constexpr UINT kTreeDialog = 400;
constexpr int kTreeId = 401;

const SDialogTemplate kTreeTemplate{kTreeDialog, "Services", WS_POPUP | WS_VISIBLE, {0, 0, 300, 200}, "MS Shell Dlg", 8,
                                    {{"SysTreeView32", kTreeId, "", WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_LINESATROOT,
                                      {5, 5, 120, 190}}}};

// One TVN_SELCHANGED as the handler saw it. The defaulted comparison lets a test compare a whole
// vector at once, so an extra, missing or reordered notice fails as surely as a wrong handle.
struct SChange {
    HTREEITEM from;
    HTREEITEM to;
    UINT action;
    bool operator==(const SChange &) const = default;
};

// A services dialog's tree: groups of pages, each page's item data its page number. The dialog
// records every selection change; it can be told to go back to the item it left.
class CTreeDialog : public CDialog {
public:
    CTreeDialog() : CDialog(kTreeDialog)
    {
        OnNotify(kTreeId, TVN_SELCHANGED, [this](NMHDR *header) {
            const auto *change = reinterpret_cast<NMTREEVIEW *>(header);
            // Recorded before any going back: the nested SelectItem below sends its own notice,
            // which must land after this one in the list.
            m_changes.push_back({change->itemOld.hItem, change->itemNew.hItem, change->action});
            // The first selection has no old item, so there is nothing to return to and the flag
            // stays set for a later change.
            if (m_goBack && change->itemOld.hItem) {
                // Must be cleared before SelectItem, which comes back into this handler with old
                // and new swapped. Still set, it would make the two items select each other
                // without end.
                m_goBack = false;
                m_tree.SelectItem(change->itemOld.hItem);
            }
            return LRESULT(0);
        });
    }
    BOOL OnInitDialog() override
    {
        // Comes first because m_tree has no window to insert into until it is attached to the
        // dialog's control.
        m_tree.SubclassDlgItem(kTreeId, this);
        m_forwarding = m_tree.InsertItem("Call Forwarding");
        m_always = m_tree.InsertItem("Always", m_forwarding);
        m_busy = m_tree.InsertItem("Busy", m_forwarding);
        m_noAnswer = m_tree.InsertItem("No Answer", m_forwarding);
        m_remote = m_tree.InsertItem("Remote Office");
        m_ring = m_tree.InsertItem("Simultaneous Ring");
        m_voice = m_tree.InsertItem("Voice Messaging");
        m_greeting = m_tree.InsertItem("Greeting Only", m_voice);
        // The only child of Remote Office. It is not in the loop below, so it is the one item
        // given no page number.
        m_tree.InsertItem("Anywhere", m_remote, TVI_FIRST);
        // Numbers run from 1 in list order: Call Forwarding 1, Always 2, Busy 3, up to Greeting
        // Only 8.
        for (HTREEITEM item : {m_forwarding, m_always, m_busy, m_noAnswer, m_remote, m_ring, m_voice, m_greeting})
            m_tree.SetItemData(item, ++m_pages);
        return CDialog::OnInitDialog();
    }
    CTreeCtrl m_tree;
    HTREEITEM m_forwarding{}, m_always{}, m_busy{}, m_noAnswer{}, m_remote{}, m_ring{}, m_voice{}, m_greeting{};
    std::vector<SChange> m_changes;
    bool m_goBack = false;
    int m_pages = 0;
};

class TreeViewTest : public ::testing::Test {
protected:
    TreeViewTest()
    {
        RegisterDialogTemplate(AfxGetResourceHandle(), &kTreeTemplate);
        // The template has to be registered before Create looks it up. m_tree is read straight
        // after this, so the dialog must exist by the time the CUiThread constructor returns.
        m_thread = std::make_unique<CUiThread>([this] { m_dialog.Create(kTreeDialog); });
        m_thread->m_end = [this] { m_dialog.DestroyWindow(); };
        m_tree = m_dialog.m_tree.m_hWnd;
    }
    // Runs `act` on the dialog's thread and gives the selection changes it caused.
    std::vector<SChange> ChangesOf(const std::function<void()> &act)
    {
        // Drops what earlier steps of the test recorded, such as a SelectItem done as preparation.
        m_driver.OnWindowThread(m_tree, [this] {
            m_dialog.m_changes.clear();
            return LRESULT(0);
        });
        // Called on the test's own thread; the driver or OnTree inside it does the crossing to the
        // window's thread.
        act();
        std::vector<SChange> changes;
        m_driver.OnWindowThread(m_tree, [&] {
            changes = m_dialog.m_changes;
            return LRESULT(0);
        });
        return changes;
    }
    // The result travels as an LRESULT, so callers asking for an item cast the handle to it inside
    // the task and back outside.
    LRESULT OnTree(const std::function<LRESULT(CTreeCtrl &)> &task)
    {
        return m_driver.OnWindowThread(m_tree, [&] { return task(m_dialog.m_tree); });
    }

    CUiDriver m_driver;
    CTreeDialog m_dialog;
    // Declared after m_dialog and so destroyed before it: the thread's start and end functions
    // both use the dialog.
    std::unique_ptr<CUiThread> m_thread;
    HWND m_tree = nullptr;
};

} // namespace

TEST_F(TreeViewTest, EveryCaretChangeNotifiesOnceWithItsItemsAndCause)
{
    CTreeDialog &d = m_dialog;
    // Busy lies in a collapsed group, yet one change is expected: opening the group on the way
    // must not select it. The old item is null as nothing was selected before.
    EXPECT_EQ(ChangesOf([&] { EXPECT_TRUE(m_driver.SelectTreeItem(m_tree, {"Call Forwarding", "Busy"})); }),
              (std::vector<SChange>{{nullptr, d.m_busy, TVC_BYMOUSE}}));
    EXPECT_EQ(m_driver.FocusOf(m_tree), m_tree);
    EXPECT_EQ(ChangesOf([&] { m_driver.PressKey(m_tree, VK_DOWN); }),
              (std::vector<SChange>{{d.m_busy, d.m_noAnswer, TVC_BYKEYBOARD}}));
    EXPECT_EQ(ChangesOf([&] { m_driver.PressKey(m_tree, VK_UP); }),
              (std::vector<SChange>{{d.m_noAnswer, d.m_busy, TVC_BYKEYBOARD}}));
    EXPECT_EQ(ChangesOf([&] { OnTree([&](CTreeCtrl &tree) { return LRESULT(tree.SelectItem(d.m_ring)); }); }),
              (std::vector<SChange>{{d.m_busy, d.m_ring, TVC_UNKNOWN}}));
    // Choosing the item that is already selected changes nothing, so neither this call nor the
    // click after it may notify.
    EXPECT_TRUE(ChangesOf([&] { OnTree([&](CTreeCtrl &tree) { return LRESULT(tree.SelectItem(d.m_ring)); }); }).empty());
    EXPECT_TRUE(ChangesOf([&] { m_driver.SelectTreeItem(m_tree, {"Simultaneous Ring"}); }).empty());

    const auto items = m_driver.TreeSnapshot(m_tree);
    // The eight numbered items and Anywhere, listed parent before children: Call Forwarding is 0,
    // its pages 1 to 3, Remote Office 4, Anywhere 5, Simultaneous Ring 6.
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items[1].text, "Always");
    EXPECT_EQ(items[1].depth, 1);
    EXPECT_EQ(items[1].data, 2);
    EXPECT_TRUE(items[0].expanded);
    EXPECT_EQ(items[5].text, "Anywhere"); // inserted first under Remote Office
    EXPECT_TRUE(items[6].selected);
}

TEST_F(TreeViewTest, AHandlerThatGoesBackLeavesTheOldItemSelectedAfterBothNotifications)
{
    CTreeDialog &d = m_dialog;
    // Gives the next change an old item to go back to. The flag is still off, so this selection
    // stays.
    OnTree([&](CTreeCtrl &tree) { return LRESULT(tree.SelectItem(d.m_remote)); });
    m_driver.OnWindowThread(m_tree, [&] {
        d.m_goBack = true;
        return LRESULT(0);
    });
    EXPECT_EQ(ChangesOf([&] { m_driver.SelectTreeItem(m_tree, {"Voice Messaging"}); }),
              (std::vector<SChange>{{d.m_remote, d.m_voice, TVC_BYMOUSE}, {d.m_voice, d.m_remote, TVC_UNKNOWN}}));
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(OnTree([](CTreeCtrl &tree) { return reinterpret_cast<LRESULT>(tree.GetSelectedItem()); })),
              d.m_remote);
    // The handler's SelectItem runs inside the selection of Voice Messaging. When that outer one
    // finishes it must not mark its item selected again.
    EXPECT_EQ(OnTree([&](CTreeCtrl &tree) { return LRESULT(tree.GetItemState(d.m_voice, TVIS_SELECTED)); }), 0);
}

TEST_F(TreeViewTest, KeysWalkTheVisibleItemsAndADeletedItemIsRefused)
{
    CTreeDialog &d = m_dialog;
    auto next = [&](HTREEITEM item) {
        return reinterpret_cast<HTREEITEM>(OnTree([&](CTreeCtrl &tree) { return reinterpret_cast<LRESULT>(tree.GetNextVisibleItem(item)); }));
    };
    EXPECT_EQ(next(d.m_forwarding), d.m_remote); // collapsed: its pages are skipped
    OnTree([&](CTreeCtrl &tree) { return LRESULT(tree.SelectItem(d.m_forwarding)); });
    m_driver.Focus(m_tree);
    m_driver.PressKey(m_tree, VK_RIGHT); // expands
    EXPECT_EQ(next(d.m_forwarding), d.m_always);
    m_driver.PressKey(m_tree, VK_RIGHT); // goes down
    m_driver.PressKey(m_tree, VK_LEFT);  // goes up
    m_driver.PressKey(m_tree, VK_LEFT);  // collapses
    EXPECT_EQ(next(d.m_forwarding), d.m_remote);
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(OnTree([](CTreeCtrl &tree) { return reinterpret_cast<LRESULT>(tree.GetSelectedItem()); })),
              d.m_forwarding);

    // Takes the three pages along with the group: 9 items less 4 leaves 5.
    EXPECT_TRUE(OnTree([&](CTreeCtrl &tree) { return LRESULT(tree.DeleteItem(d.m_forwarding)); }));
    EXPECT_EQ(OnTree([](CTreeCtrl &tree) { return LRESULT(tree.GetCount()); }), 5);
    // One handle was deleted by name and the other through its parent. Both must be recognised as
    // gone by each call, not followed to an item.
    for (HTREEITEM gone : {d.m_forwarding, d.m_busy}) {
        EXPECT_FALSE(OnTree([&](CTreeCtrl &tree) { return LRESULT(tree.SelectItem(gone)); }));
        EXPECT_FALSE(OnTree([&](CTreeCtrl &tree) { return LRESULT(tree.SetItemText(gone, "x")); }));
        EXPECT_EQ(next(gone), nullptr);
    }
    // The selected item was the one deleted, and the refused SelectItem calls must not have put
    // another in its place.
    EXPECT_EQ(OnTree([](CTreeCtrl &tree) { return reinterpret_cast<LRESULT>(tree.GetSelectedItem()); }), 0);
}

TEST_F(TreeViewTest, ItemsBeyondTheRowsShownAreScrolledToAndTheScrollFollowsDeletes)
{
    CTreeDialog &d = m_dialog;
    // Far more rows than the tree shows: forty numbers under one page, expanded.
    std::vector<HTREEITEM> numbers;
    // The task fills the test's own vector from the window's thread; it is read only after OnTree
    // has returned.
    OnTree([&](CTreeCtrl &tree) {
        for (int n = 0; n < 40; ++n)
            numbers.push_back(tree.InsertItem(("Number " + std::to_string(n)).c_str(), d.m_ring));
        return LRESULT(tree.Expand(d.m_ring, TVE_EXPAND));
    });
    const auto firstShown = [&] {
        return reinterpret_cast<HTREEITEM>(OnTree([](CTreeCtrl &tree) { return reinterpret_cast<LRESULT>(tree.GetFirstVisibleItem()); }));
    };
    const auto selected = [&] {
        return reinterpret_cast<HTREEITEM>(OnTree([](CTreeCtrl &tree) { return reinterpret_cast<LRESULT>(tree.GetSelectedItem()); }));
    };
    // Expanding a group further down must leave the top row where it was.
    EXPECT_EQ(firstShown(), d.m_forwarding);

    // The driver scrolls to the last number as a user does, and its click selects it.
    ASSERT_TRUE(m_driver.SelectTreeItem(m_tree, {"Simultaneous Ring", "Number 39"}));
    EXPECT_EQ(selected(), numbers.back());
    EXPECT_NE(firstShown(), d.m_forwarding);
    RECT row{}, client{};
    OnTree([&](CTreeCtrl &tree) {
        tree.GetClientRect(&client);
        // FALSE asks for the whole row instead of the text's rectangle. With the client area it
        // shows that the row is fully in view, not cut off at the bottom.
        return LRESULT(tree.GetItemRect(numbers.back(), &row, FALSE));
    });
    EXPECT_GE(row.top, 0);
    EXPECT_LE(row.bottom, client.bottom);

    // Selecting the first item scrolls back up; so does deleting the rows scrolled to.
    OnTree([&](CTreeCtrl &tree) { return LRESULT(tree.SelectItem(d.m_forwarding)); });
    EXPECT_EQ(firstShown(), d.m_forwarding);
    ASSERT_TRUE(m_driver.SelectTreeItem(m_tree, {"Simultaneous Ring", "Number 39"}));
    // Removes the group with its forty numbers, the selected one included. Only three collapsed
    // groups remain, which fit, so a scroll position kept from before would leave the top row
    // wrong.
    OnTree([&](CTreeCtrl &tree) { return LRESULT(tree.DeleteItem(d.m_ring)); });
    EXPECT_EQ(firstShown(), d.m_forwarding);
}
