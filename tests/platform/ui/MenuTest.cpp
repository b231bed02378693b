/*
 * Tests popup menus: what a tracked menu returns, which command its owner receives, and how items
 * are read, changed and removed. The owner window lives on its own user-interface thread, while
 * the menu is built on the test thread. A test first scripts the user's choice in the driver, then
 * tracks the menu on the owner's thread, and last collects the commands that were posted to the
 * owner.
 */
#include "platform/image/Image.h"
#include "platform/ui/Menu.h"

#include "testing/ui/UiDriver.h"
#include "testing/ui/UiThread.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>

namespace menu_test {

// The toolbar that owns the menus: records the commands it gets.
class COwner : public CWnd {
public:
    COwner()
    {
        OnMessage(WM_COMMAND, [this](WPARAM wParam, LPARAM lParam) {
            // Commands are added on the owner's thread and taken on the test thread.
            std::lock_guard lock(m_lock);
            m_commands.push_back({wParam, lParam});
            return LRESULT(0);
        });
    }
    std::vector<std::pair<WPARAM, LPARAM>> Take()
    {
        std::lock_guard lock(m_lock);
        // Leaves the list empty, so each call returns just the commands that came since the last
        // one.
        return std::exchange(m_commands, {});
    }
    std::mutex m_lock;
    std::vector<std::pair<WPARAM, LPARAM>> m_commands;
};

// An Anywhere menu as the services toolbar builds it: locations, one active, one with an image,
// a disabled one, a separator and "Configure...".
class MenuTest : public ::testing::Test {
protected:
    MenuTest()
    {
        m_thread = std::make_unique<CUiThread>([this] { m_owner.CreateEx(0, "Toolbar", WS_POPUP | WS_VISIBLE, RECT{0, 0, 600, 22}, nullptr, 0); });
        // The window is destroyed by the thread that created it, as windows require.
        m_thread->m_end = [this] { m_owner.DestroyWindow(); };
        m_icon.Attach(CreateBitmapRecord(16, 16, 32));
        EXPECT_TRUE(m_menu.CreatePopupMenu());
        MENUINFO info;
        info.fMask = MIM_STYLE;
        info.dwStyle = MNS_CHECKORBMP;
        EXPECT_TRUE(m_menu.SetMenuInfo(&info));
        EXPECT_TRUE(m_menu.AppendMenu(MF_STRING, 3020, "5550100 Office"));
        EXPECT_TRUE(m_menu.AppendMenu(MF_STRING | MF_CHECKED, 3021, "5550101 Mobile"));
        EXPECT_TRUE(m_menu.AppendMenu(MF_STRING, 3022, "5550102 Home"));
        EXPECT_TRUE(m_menu.AppendMenu(MF_STRING | MF_GRAYED, 3023, "5550103 Car"));
        EXPECT_TRUE(m_menu.AppendMenu(MF_SEPARATOR));
        EXPECT_TRUE(m_menu.AppendMenu(MF_STRING, 3030, "Configure..."));
        MENUITEMINFO image;
        // The mask limits the change to the bitmap; the item's text and state stay as they were
        // appended.
        image.fMask = MIIM_BITMAP;
        image.hbmpItem = static_cast<HBITMAP>(m_icon.m_hObject);
        EXPECT_TRUE(m_menu.SetMenuItemInfo(3022, &image));
    }
    // Ends the thread, and with it the owner's window, while the owner, the menu and the icon
    // still exist.
    ~MenuTest() override { m_thread.reset(); }

    // Tracks the menu on the owner's thread, as the drop-down handler does.
    BOOL Track(UINT flags = TPM_LEFTBUTTON)
    {
        // The result can be a command id as well as a truth value, depending on the flags, so it
        // is passed on as a number.
        return static_cast<BOOL>(m_driver.OnWindowThread(m_owner.m_hWnd, [&] {
            return LRESULT(m_menu.TrackPopupMenu(flags, 164, 22, &m_owner));
        }));
    }
    // The commands the owner got, once everything posted to it is handled.
    std::vector<std::pair<WPARAM, LPARAM>> Commands()
    {
        // The chosen command is posted, not sent, so it may still be in the queue when tracking
        // returns. Taking the list without this wait could miss it.
        m_driver.WaitForPosted(m_owner.m_hWnd);
        return m_owner.Take();
    }

    CUiDriver m_driver;
    COwner m_owner;
    CGdiObject m_icon;
    CMenu m_menu;
    std::unique_ptr<CUiThread> m_thread;
};

using SCommands = std::vector<std::pair<WPARAM, LPARAM>>;


TEST_F(MenuTest, AScriptedChoiceReachesTheOwnerAsACommandAndTheShownMenuIsRecorded)
{
    // The choice has to be scripted first, because Track does not return until the menu is closed.
    m_driver.ChooseMenuItem(3022);
    EXPECT_TRUE(Track());
    // A menu command carries its id in the low word, 0 in the high word and no window in lParam.
    EXPECT_EQ(Commands(), (SCommands{{MAKELONG(3022, 0), 0}}));

    const std::vector<SShownMenu> shown = m_driver.ShownMenus();
    ASSERT_EQ(shown.size(), 1u);
    const SShownMenu &menu = shown.front();
    EXPECT_EQ(menu.owner, m_owner.m_hWnd);
    EXPECT_EQ(menu.position.x, 164);
    EXPECT_EQ(menu.position.y, 22);
    EXPECT_EQ(menu.style, MNS_CHECKORBMP);
    struct SExpected {
        UINT id;
        const char *text;
        bool separator;
        UINT state;
        bool bitmap;
    };
    // The separator shows up as its own flag with id 0 and an empty text, and its state stays 0.
    const SExpected expected[] = {{3020, "5550100 Office", false, 0, false},       {3021, "5550101 Mobile", false, MF_CHECKED, false},
                                  {3022, "5550102 Home", false, 0, true},          {3023, "5550103 Car", false, MF_GRAYED, false},
                                  {0, "", true, 0, false},                         {3030, "Configure...", false, 0, false}};
    ASSERT_EQ(menu.items.size(), std::size(expected));
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(menu.items[i].id, expected[i].id);
        EXPECT_EQ(menu.items[i].text, expected[i].text);
        EXPECT_EQ(menu.items[i].separator, expected[i].separator);
        EXPECT_EQ(menu.items[i].state, expected[i].state);
        EXPECT_EQ(menu.items[i].bitmap, expected[i].bitmap ? m_icon.m_hObject : nullptr);
    }
}

TEST_F(MenuTest, OnlyAnEnabledItemCanBeChosenAndTheResultSaysWhatHappened)
{
    // The result is what tracking returned; the commands are what reached the owner. The two
    // differ when the caller asks for the id as the result: 3021 comes back and nothing is posted.
    // A scripted choice that cannot be made ends like a dismissal.
    struct SCase {
        const char *what;
        std::function<void()> script;
        UINT flags;
        BOOL result;
        SCommands commands;
    };
    const SCase cases[] = {
        {"by text", [this] { m_driver.ChooseMenuItem("Configure..."); }, TPM_LEFTBUTTON, TRUE, {{MAKELONG(3030, 0), 0}}},
        {"dismissed", [this] { m_driver.DismissMenu(); }, TPM_LEFTBUTTON, FALSE, {}},
        {"nothing scripted: dismissed", [] {}, TPM_LEFTBUTTON, FALSE, {}},
        {"a disabled item", [this] { m_driver.ChooseMenuItem(3023); }, TPM_LEFTBUTTON, FALSE, {}},
        {"an item not in the menu", [this] { m_driver.ChooseMenuItem(4711); }, TPM_LEFTBUTTON, FALSE, {}},
        {"a text not in the menu", [this] { m_driver.ChooseMenuItem("5550104 Boat"); }, TPM_LEFTBUTTON, FALSE, {}},
        {"asked as the result", [this] { m_driver.ChooseMenuItem(3021); }, TPM_LEFTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, 3021, {}},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each script runs just before its own tracking, and the commands are emptied after it, so
        // no case sees what another left behind.
        c.script();
        EXPECT_EQ(Track(c.flags), c.result);
        EXPECT_EQ(Commands(), c.commands);
    }
}

TEST_F(MenuTest, UnattendedTrackingDismissesTheMenuAndSendsNothing)
{
    // With the driver's presenter removed, nothing records the menu either, hence the empty list
    // below.
    SetMenuPresenter(nullptr); // nobody there
    EXPECT_EQ(Track(), FALSE);
    EXPECT_EQ(Commands(), SCommands{});
    EXPECT_TRUE(m_driver.ShownMenus().empty());
    EXPECT_EQ(m_driver.OnWindowThread(m_owner.m_hWnd, [] { return LRESULT(TrackPopupMenu(nullptr, 0, 0, 0, 0, nullptr, nullptr)); }), FALSE);
}

TEST_F(MenuTest, ItemsAreReadCheckedEnabledAndRemovedByCommandOrPosition)
{
    EXPECT_EQ(m_menu.GetMenuItemCount(), 6u);
    EXPECT_EQ(m_menu.GetMenuItemID(2), 3022u);
    // Position 9 lies beyond the six items, 0 to 5.
    EXPECT_EQ(m_menu.GetMenuItemID(9), static_cast<UINT>(-1));
    CString text;
    EXPECT_EQ(m_menu.GetMenuString(3021, text, MF_BYCOMMAND), 14);
    EXPECT_EQ(std::string(text), "5550101 Mobile");
    EXPECT_EQ(m_menu.GetMenuString(5, text, MF_BYPOSITION), 12);
    EXPECT_EQ(std::string(text), "Configure...");
    char cut[8];
    // Eight bytes hold seven characters and the terminator, so the text is cut after "5550100";
    // the result counts the characters without the terminator.
    EXPECT_EQ(GetMenuString(m_menu, 3020, cut, sizeof cut, MF_BYCOMMAND), 7);
    EXPECT_STREQ(cut, "5550100");

    struct SState {
        UINT item;
        UINT flags;
        UINT state;
    };
    // The error value has all bits set, so it must be ruled out before single state flags are
    // tested: 4711 is no command here, and position 6 is one past the last.
    for (const SState c : {SState{3021, MF_BYCOMMAND, MF_CHECKED}, SState{3023, MF_BYCOMMAND, MF_GRAYED},
                           SState{4, MF_BYPOSITION, MF_SEPARATOR}, SState{3020, MF_BYCOMMAND, 0},
                           SState{4711, MF_BYCOMMAND, static_cast<UINT>(-1)}, SState{6, MF_BYPOSITION, static_cast<UINT>(-1)}})
        EXPECT_EQ(m_menu.GetMenuState(c.item, c.flags), c.state) << c.item;

    // What the Anywhere menu does with a chosen location: its check goes at once.
    EXPECT_EQ(m_menu.CheckMenuItem(3021, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    // The result is the state before the call, so checking an unchecked item reports MF_UNCHECKED;
    // the next line reads the new state.
    EXPECT_EQ(m_menu.CheckMenuItem(3020, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(m_menu.GetMenuState(3020, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(m_menu.CheckMenuItem(4711, MF_BYCOMMAND | MF_CHECKED), static_cast<UINT>(-1));
    // Enabling works the same way: the first call reports the old grayed state, the second the
    // enabled state that the first one set.
    EXPECT_EQ(m_menu.EnableMenuItem(3023, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(m_menu.EnableMenuItem(3023, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(static_cast<int>(m_menu.EnableMenuItem(4711, MF_BYCOMMAND)), -1);

    MENUITEMINFO inserted;
    inserted.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE;
    inserted.wID = 3019;
    inserted.dwTypeData = const_cast<LPSTR>("5550099 Lab");
    inserted.fState = MFS_CHECKED;
    EXPECT_TRUE(m_menu.InsertMenuItem(3020, &inserted)) << "before the item with that command";
    // The new item took position 0 and pushed 3020 to position 1.
    EXPECT_EQ(m_menu.GetMenuItemID(0), 3019u);
    MENUITEMINFO read;
    read.fMask = MIIM_STATE | MIIM_ID;
    // TRUE makes the first argument a position, not a command.
    EXPECT_TRUE(m_menu.GetMenuItemInfo(0, &read, TRUE));
    EXPECT_EQ(read.fState, MFS_CHECKED);
    inserted.cbSize = 12;
    EXPECT_FALSE(m_menu.SetMenuItemInfo(3019, &inserted)) << "a record of another size";

    // Clearing the Anywhere menu: its locations by command, then "Configure...".
    const UINT count = m_menu.GetMenuItemCount();
    // The count is taken before the loop because removals shrink it. With seven items the ids run
    // from 3020 to 3027: four are found, and the calls for the others change nothing.
    for (UINT id = 3020; id <= 3020 + count; ++id)
        m_menu.RemoveMenu(id, MF_BYCOMMAND);
    EXPECT_TRUE(m_menu.DeleteMenu(3030, MF_BYCOMMAND));
    EXPECT_FALSE(m_menu.RemoveMenu(3030, MF_BYCOMMAND));
    EXPECT_EQ(m_menu.GetMenuItemCount(), 2u) << "what lies outside the range stays: 3019 and the separator";
    // After 3019 at position 0 comes the separator, which has no command of its own and is
    // therefore removed by position.
    EXPECT_TRUE(m_menu.RemoveMenu(1, MF_BYPOSITION));
    EXPECT_EQ(m_menu.GetMenuItemCount(), 1u);

    // The raw handle is copied so that it can still be tried once the menu is destroyed.
    const HMENU handle = m_menu.m_hMenu;
    EXPECT_TRUE(m_menu.DestroyMenu());
    EXPECT_FALSE(IsMenu(handle));
    EXPECT_EQ(GetMenuItemCount(handle), -1);
    EXPECT_FALSE(AppendMenu(handle, MF_STRING, 1, "gone"));
    const HMENU fresh = CreatePopupMenu();
    EXPECT_NE(fresh, handle) << "a handle is never reused";
    DestroyMenu(fresh);
}

} // namespace menu_test
