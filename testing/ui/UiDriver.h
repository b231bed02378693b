#pragma once
// The test driver of the headless dialogs: it finds dialogs (modal ones on any thread), acts on
// their controls as a user does and reads them back. Input is posted to the control's thread and
// awaited, so pre-translation and dialog keys see it as they would a user's; every read and
// direct action runs on the window's own thread. Acting on a hidden or disabled control (or one
// under a disabled parent) does nothing and returns false.
//
// While it lives, the driver is the dialog presenter: modal dialogs are shown and wait for the
// test, unless a script answers them (AnswerModal) or acts on them and answers (ScriptModal). It is
// the menu presenter too: a tracked popup menu takes the next scripted choice (ChooseMenuItem,
// DismissMenu), and is dismissed when there is none.

#include "platform/ui/Dialog.h"
#include "platform/ui/ListView.h"
#include "platform/ui/ScriptedMenuPresenter.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/TreeView.h"
#include "platform/ui/Paint.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CUiDriver : public IDialogPresenter {
public:
    CUiDriver();
    ~CUiDriver() override;
    CUiDriver(const CUiDriver &) = delete;
    CUiDriver &operator=(const CUiDriver &) = delete;

    // Modal scripts by template id.
    void AnswerModal(UINT templateId, int answer);
    // Once the dialog is up, `act` runs on its thread, then the dialog ends with `answer`.
    void ScriptModal(UINT templateId, std::function<void(HWND)> act, int answer);

    // A visible dialog of that template or caption, made on any thread; null after the time-out.
    HWND WaitForDialog(UINT templateId, DWORD milliseconds = 10000);
    HWND WaitForDialog(const std::string &caption, DWORD milliseconds = 10000);
    // The control with `id` anywhere inside `dialog` (its pages too); null if none.
    HWND Control(HWND dialog, int id);

    bool Click(HWND control);
    // Enter, Escape, Tab, arrows, F1, space... to the focused window of `window`'s thread.
    bool PressKey(HWND window, UINT key, bool shift = false);
    // Focuses the control and types the text at the selection of what then has the focus (the
    // control, or the edit of a combo box).
    bool Type(HWND control, const std::string &text);
    // Focuses the control, selects all of its text and types `text` over it.
    bool ReplaceText(HWND control, const std::string &text);
    bool Focus(HWND control);
    // The focus leaves every window of `window`'s thread (as when the user clicks elsewhere).
    bool ClearFocus(HWND window);
    bool PickComboEntry(HWND combo, int index);
    bool PickComboEntry(HWND combo, const std::string &text);
    // The combo box's failure switch (CB_QX_FAIL): while on, the box refuses `message`.
    void FailComboMessage(HWND combo, UINT message, bool fail);
    // The mouse rests on the control: WM_MOUSEMOVE, then WM_SETCURSOR.
    bool Hover(HWND control);
    // WM_CLOSE, as the window's close box.
    bool Close(HWND window);
    // Waits until the window's thread has handled everything posted to it so far.
    bool WaitForPosted(HWND window);

    // A click of `button` (WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN; double: WM_LBUTTONDBLCLK)
    // at `point` in `window`'s client coordinates: it reaches the window that holds the mouse
    // capture, else the deepest visible window there, in that window's client coordinates.
    bool ClickAt(HWND window, POINT point, UINT button = WM_LBUTTONDOWN);

    // Toolbars: a click on the button (on its main part when its arrow is a part of its own), a
    // click on its drop-down (its arrow part, or the whole button); false for a hidden or unknown
    // button, or one without a drop-down. The tooltip text shown while the mouse rests on the
    // button ("" for none; asked narrow when `narrow`).
    bool ClickToolbarButton(HWND toolbar, int id);
    bool ClickDropDown(HWND toolbar, int id);
    std::string HoverToolbarButton(HWND toolbar, int id, bool narrow = false);
    std::vector<SToolbarButton> ToolbarSnapshot(HWND toolbar);

    // Menus: the next tracked menus get these answers, in order.
    void ChooseMenuItem(UINT id);
    void ChooseMenuItem(const std::string &text);
    void DismissMenu();
    // Every menu tracked while the driver lives.
    std::vector<SShownMenu> ShownMenus() const;

    // WM_SETTINGCHANGE to every window, each on its own thread, parents before their children (as
    // the system tells the top-level windows and frames tell their descendants).
    void BroadcastSettingChange();

    // Report lists: a click on the cell's label, the cell's last paint, the tooltip text shown
    // while the mouse rests on the cell ("" for none; asked narrow when `narrow`).
    bool ClickCell(HWND list, int row, int column);
    bool DoubleClickCell(HWND list, int row, int column);
    bool RightClickCell(HWND list, int row, int column);
    std::string HoverCell(HWND list, int row, int column, bool narrow = false);
    bool CellPaint(HWND list, int row, int column, SCellPaint &paint);
    struct SListView {
        struct SColumn {
            std::string text;
            int width = 0;
            int format = 0;
        };
        struct SRow {
            std::vector<std::string> cells;
            std::vector<int> images;
            LPARAM data = 0;
            UINT state = 0;
        };
        std::vector<SColumn> columns;
        std::vector<SRow> rows;
        bool header = true;  // the column header shows
        int topRow = 0;
        int scrollX = 0;
    };
    SListView ListSnapshot(HWND list);

    // Trees: a click on the label of the item at `path` (texts from the root; collapsed
    // ancestors are expanded first, as a user opens them); false when there is no such item.
    bool SelectTreeItem(HWND tree, const std::vector<std::string> &path);
    struct STreeItem {
        int depth = 0;
        std::string text;
        LPARAM data = 0;
        int image = 0;
        int selectedImage = 0;
        bool expanded = false;
        bool selected = false;
    };
    // Every item, in pre-order.
    std::vector<STreeItem> TreeSnapshot(HWND tree);

    std::string Text(HWND window);
    // What an edit shows (password characters in place of the text).
    std::string ShownText(HWND edit);
    bool Visible(HWND window);
    bool Enabled(HWND window);
    // The focused window of `window`'s thread.
    HWND FocusOf(HWND window);
    int Check(HWND button);
    std::vector<std::string> ComboEntries(HWND combo);
    int ComboSelection(HWND combo);
    RECT Rect(HWND window);
    bool Topmost(HWND window);
    HWND Foreground();
    HICON WindowIcon(HWND window, bool big);
    HICON StaticIcon(HWND control);
    bool LastPaint(HWND window, SPaintRecord &paint);
    HCURSOR Cursor(HWND window);

    // Records the WM_COMMAND and WM_NOTIFY notifications `parent` gets from now on, as
    // (control id, code).
    void RecordNotifications(HWND parent);
    std::vector<std::pair<int, UINT>> Notifications(HWND parent);

    std::optional<int> BeforeModal(UINT templateId, const std::string &caption) override;
    void ModalShown(HWND dialog, UINT templateId) override;

    // Runs `task` on the window's thread.
    LRESULT OnWindowThread(HWND window, std::function<LRESULT()> task);

private:
    // Posts the messages to the window's thread and waits until they were handled.
    bool Deliver(HWND window, const std::vector<MSG> &messages);
    bool Ready(HWND control);
    HWND WaitFor(const std::function<bool(HWND)> &matches, DWORD milliseconds);

    bool ClickToolbarPart(HWND toolbar, int id, bool dropDown);

    CScriptedMenuPresenter m_menus;
    std::mutex m_lock;
    std::map<UINT, int> m_answers;
    std::map<UINT, std::pair<std::function<void(HWND)>, int>> m_scripts;
};
