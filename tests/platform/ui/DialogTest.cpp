/*
 * Drives dialogs built from in-memory templates as a user would, and checks data exchange,
 * notifications, focus, key routing and placement. The templates are registered first; then a
 * modal dialog usually runs on a worker that blocks in DoModal, while a modeless one is created by
 * a CUiThread and destroyed through its m_end callback. The test thread acts through CUiDriver,
 * either with simulated input or with OnWindowThread, which carries a callback over to the thread
 * that owns the window. What a worker's modal run returns is checked after that worker has been
 * waited for.
 */
#include "platform/ui/Button.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Focus.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/ScriptedMessageBoxPresenter.h"

#include "platform/sync/Waitable.h"
#include "testing/ui/UiDriver.h"
#include "testing/ui/UiThread.h"
#include "LoopThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

constexpr UINT kLoginDialog = 100;
constexpr UINT kOptionsDialog = 200;
constexpr UINT kOptionsPage = 201;
constexpr UINT kControlsDialog = 300;
constexpr UINT kUnknownDialog = 999;

// There is no WS_VISIBLE here, so a modeless dialog with this style stays hidden until the test
// shows it; kControls adds the bit for itself.
constexpr DWORD kPopup = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
constexpr DWORD kTab = WS_VISIBLE | WS_TABSTOP;

const SDialogTemplate kLogin{kLoginDialog, "Log in", kPopup, {0, 0, 200, 100}, "MS Shell Dlg", 8,
                             {{"Edit", 1001, "", kTab, {10, 10, 150, 22}},
                              {"Edit", 1002, "", kTab, {10, 30, 150, 42}},
                              {"Edit", 1003, "", kTab | ES_NUMBER, {10, 50, 150, 62}},
                              {"Button", IDOK, "OK", kTab | BS_DEFPUSHBUTTON, {10, 80, 60, 94}},
                              {"Button", IDCANCEL, "Cancel", kTab, {70, 80, 120, 94}}}};
const SDialogTemplate kOptions{kOptionsDialog, "Options", kPopup, {0, 0, 300, 200}, "MS Shell Dlg", 8,
                               {{"Edit", 2001, "", kTab, {10, 10, 150, 22}},
                                {"Button", IDOK, "OK", kTab | BS_DEFPUSHBUTTON, {10, 180, 60, 194}},
                                {"Button", IDCANCEL, "Cancel", kTab, {70, 180, 120, 194}}}};
// WS_EX_CONTROLPARENT lets Tab descend from the outer dialog into the page's controls. Edit 2012
// lacks WS_TABSTOP, so 2011 is the page's single stop.
const SDialogTemplate kPage{
    kOptionsPage,
    "",
    WS_CHILD,
    {100, 20, 290, 170},
    "MS Shell Dlg",
    8,
    {{"Edit", 2011, "", kTab, {5, 5, 100, 17}}, {"Edit", 2012, "", WS_VISIBLE, {5, 25, 100, 37}}},
    WS_EX_CONTROLPARENT};
// WS_GROUP on 3002 opens the radio group and WS_GROUP on 3004 closes it, so radio index 0 is 3002
// and index 1 is 3003. Moving either flag changes what DDX_Radio counts.
const SDialogTemplate kControls{kControlsDialog, "Controls", kPopup | WS_VISIBLE, {0, 0, 300, 200}, "MS Shell Dlg", 8,
                                {{"Button", 3001, "Check", kTab | BS_AUTOCHECKBOX, {5, 5, 80, 15}},
                                 {"Button", 3002, "One", kTab | WS_GROUP | BS_AUTORADIOBUTTON, {5, 20, 80, 30}},
                                 {"Button", 3003, "Two", WS_VISIBLE | BS_AUTORADIOBUTTON, {5, 35, 80, 45}},
                                 {"Edit", 3004, "", kTab | WS_GROUP, {5, 50, 80, 60}},
                                 {"Edit", 3005, "", kTab | ES_MULTILINE, {5, 65, 80, 95}},
                                 {"ComboBox", 3006, "", kTab | CBS_DROPDOWNLIST, {5, 100, 80, 160}},
                                 {"Static", 3007, "Link", WS_VISIBLE | SS_NOTIFY, {5, 165, 80, 175}},
                                 {"Button", 3008, "Push", kTab, {100, 5, 150, 15}}}};

void RegisterTestTemplates()
{
    for (const SDialogTemplate *dialogTemplate : {&kLogin, &kOptions, &kPage, &kControls})
        RegisterDialogTemplate(AfxGetResourceHandle(), dialogTemplate);
}

class CLoginDialog : public CDialog {
public:
    explicit CLoginDialog(CWnd *owner = nullptr) : CDialog(kLoginDialog, owner) {}
    void DoDataExchange(CDataExchange *dx) override
    {
        DDX_Text(dx, 1001, m_user);
        DDX_Text(dx, 1002, m_count);
        DDX_Text(dx, 1003, m_digits);
        // Has to come straight after the DDX_Text of the same control, since it applies to the
        // control exchanged last. On load it also sets the edit's text limit, so typing stops at
        // seven characters before any save.
        DDV_MaxChars(dx, m_digits, 7);
    }
    CString m_user;
    int m_count = 5;
    CString m_digits;
};

// An edit that takes every key itself, as an in-place cell editor does.
class CAllKeysEdit : public CWnd {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Dialog key handling asks the focused control with this message which keys it wants.
        // Claiming all of them keeps Escape from being turned into a cancel; other messages go to
        // the base unchanged.
        return message == WM_GETDLGCODE ? DLGC_WANTALLKEYS : CWnd::WindowProc(message, wParam, lParam);
    }
};

// A page of the options dialog: Enter and Escape handled by it change nothing but a count.
class COptionsPage : public CDialog {
public:
    COptionsPage() : CDialog(kOptionsPage) {}
    BOOL OnInitDialog() override
    {
        // The edit exists only once the page's window has been built, so this can't be done in the
        // constructor. The wrapper is a member because it must live as long as the window it is
        // attached to.
        m_allKeys.SubclassDlgItem(2012, this);
        return CDialog::OnInitDialog();
    }
    void OnOK() override { ++m_okCount; }
    void OnCancel() override {}
    // Atomic because the dialog's thread increments it while the test thread reads it with the
    // dialog still running.
    std::atomic<int> m_okCount{0};
    CAllKeysEdit m_allKeys;
};

class COptionsDialog : public CDialog {
public:
    COptionsDialog() : CDialog(kOptionsDialog) {}
    BOOL OnInitDialog() override
    {
        // Being made after the template's controls, the page is last in the Tab order. Its
        // template has no WS_VISIBLE, hence the SW_SHOW, which sets the page's own flag even while
        // the outer dialog is still hidden.
        m_page.Create(kOptionsPage, this);
        m_page.ShowWindow(SW_SHOW);
        return CDialog::OnInitDialog();
    }
    void OnOK() override
    {
        ++m_okCount;
        CDialog::OnOK();
    }
    COptionsPage m_page;
    std::atomic<int> m_okCount{0};
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterTestTemplates(); }
    CUiDriver m_driver;
};

} // namespace

TEST_F(DialogTest, AModalDialogOnAWorkerIsTypedIntoAndConfirmedFromTheTestThread)
{
    std::unique_ptr<CWnd> owner;
    CUiThread ownerThread([&] {
        owner = std::make_unique<CWnd>();
        owner->CreateEx(0, "Owner", WS_VISIBLE, RECT{0, 0, 100, 100}, nullptr, 0);
    });
    // A window can be destroyed only by the thread that created it, so the owner is released
    // through the thread's end callback and not by the test body. The pointer is declared before
    // the thread object and therefore outlives it.
    ownerThread.m_end = [&] { owner.reset(); };
    CLoginDialog dialog(owner.get());
    INT_PTR result = 0;
    HANDLE worker = StartThread([&] { result = dialog.DoModal(); });

    const HWND hwnd = m_driver.WaitForDialog(kLoginDialog);
    ASSERT_NE(hwnd, nullptr);
    // The dialog exists before its loop has disabled the owner and taken the foreground.
    EXPECT_TRUE(ui_testing::Eventually([&] { return !m_driver.Enabled(owner->m_hWnd); }));
    EXPECT_TRUE(ui_testing::Eventually([&] { return m_driver.Foreground() == hwnd; }));
    // The 5 is the initial m_count, put into the edit by the load half of DoDataExchange.
    EXPECT_EQ(m_driver.Text(m_driver.Control(hwnd, 1002)), "5");
    EXPECT_TRUE(m_driver.Type(m_driver.Control(hwnd, 1001), "agent\xC3\xA9"));
    EXPECT_TRUE(m_driver.ReplaceText(m_driver.Control(hwnd, 1002), "42"));
    // CLoginDialog has no OnOK of its own, so the base handler saves the edits into the members
    // and ends the dialog with IDOK.
    EXPECT_TRUE(m_driver.Click(m_driver.Control(hwnd, IDOK)));
    // The result and the dialog's members are plain variables written by the worker; waiting for
    // its end is what makes reading them below well defined.
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(std::string(dialog.m_user), "agent\xC3\xA9");
    EXPECT_EQ(dialog.m_count, 42);
    EXPECT_TRUE(m_driver.Enabled(owner->m_hWnd));

    // Another run ends with IDCANCEL when a third thread posts WM_CLOSE.
    worker = StartThread([&] { result = dialog.DoModal(); });
    const HWND again = m_driver.WaitForDialog(kLoginDialog);
    ASSERT_NE(again, nullptr);
    HANDLE closer = StartThread([again] { PostMessage(again, WM_CLOSE, 0, 0); });
    WaitForSingleObject(worker, INFINITE);
    WaitForSingleObject(closer, INFINITE);
    CloseHandle(worker);
    CloseHandle(closer);
    EXPECT_EQ(result, IDCANCEL);
}

TEST(DialogPresenterTest, UnattendedModalDialogsEndWithCancelAndUnknownTemplatesWithMinusOne)
{
    RegisterTestTemplates();
    CLoginDialog dialog;
    // No driver has been constructed and no answer given, so the dialog must end by itself; a
    // DoModal that waited for input would hang the test here.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    CDialog unknown(kUnknownDialog);
    // Template 999 is not among those registered, so no window can be made and DoModal reports -1,
    // which is distinct from any button id used here.
    EXPECT_EQ(unknown.DoModal(), -1);

    CUiDriver driver;
    driver.AnswerModal(kLoginDialog, IDOK);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The script fills the edit while the window exists. IDYES belongs to no button of this
    // template, so getting it back shows that the result came from the script.
    driver.ScriptModal(kOptionsDialog, [](HWND hwnd) { SetWindowText(GetDlgItem(hwnd, 2001), "scripted"); }, IDYES);
    COptionsDialog options;
    EXPECT_EQ(options.DoModal(), IDYES);
}

TEST_F(DialogTest, NotificationsComeFromUsersAndNotFromTheProgram)
{
    CDialog dialog(kControlsDialog);
    CUiThread thread([&] { dialog.Create(kControlsDialog); });
    thread.m_end = [&] { dialog.DestroyWindow(); };
    // Reading the handle here relies on the CUiThread constructor having run the creating callback
    // before it returns.
    const HWND hwnd = dialog.m_hWnd;
    m_driver.RecordNotifications(hwnd);
    auto control = [&](int id) { return m_driver.Control(hwnd, id); };
    m_driver.OnWindowThread(hwnd, [&] {
        SendMessage(control(3006), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a"));
        SendMessage(control(3006), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("b"));
        return LRESULT(0);
    });
    // Builds an action for the table below. The inner lambda copies its captures, because the
    // parameters are gone once this call returns and the action runs later.
    auto send = [&](int id, UINT message, WPARAM wParam, LPARAM lParam) {
        return [=, this] {
            m_driver.OnWindowThread(hwnd, [=] { return SendMessage(control(id), message, wParam, lParam); });
        };
    };
    struct SCase {
        const char *what;
        std::function<void()> act;
        std::vector<std::pair<int, UINT>> notifications;
    };
    // The order matters, as the cases share one dialog. BM_SETCHECK checks the box that the later
    // click clears, and CB_SETCURSEL selects entry 1, "b", so that picking "a" is a real change. A
    // single-line edit reports WM_SETTEXT with EN_CHANGE while a multi-line one stays silent.
    const SCase cases[] = {
        {"BM_SETCHECK", send(3001, BM_SETCHECK, BST_CHECKED, 0), {}},
        {"BM_CLICK", send(3008, BM_CLICK, 0, 0), {{3008, BN_CLICKED}}},
        {"a click on a check box", [&] { m_driver.Click(control(3001)); }, {{3001, BN_CLICKED}}},
        {"typing", [&] { m_driver.Type(control(3004), "x"); }, {{3004, EN_CHANGE}}},
        {"WM_SETTEXT, single line", send(3004, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("y")), {{3004, EN_CHANGE}}},
        {"WM_SETTEXT, multi-line", send(3005, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("z")), {}},
        {"CB_SETCURSEL", send(3006, CB_SETCURSEL, 1, 0), {}},
        {"a pick", [&] { m_driver.PickComboEntry(control(3006), "a"); }, {{3006, CBN_SELCHANGE}}},
        {"a click on a notifying static", [&] { m_driver.Click(control(3007)); }, {{3007, STN_CLICKED}}},
        {"a click on a radio button", [&] { m_driver.Click(control(3003)); }, {{3003, BN_CLICKED}}},
    };
    for (const SCase &entry : cases) {
        SCOPED_TRACE(entry.what);
        // The record keeps growing over the cases, so just the entries past the old size belong to
        // this one.
        const std::size_t before = m_driver.Notifications(hwnd).size();
        entry.act();
        auto all = m_driver.Notifications(hwnd);
        std::vector<std::pair<int, UINT>> added(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        // Clicks and typing also move the focus in and out of the edits. Those notifications
        // depend on where the previous case left it, so they are dropped before comparing.
        std::erase_if(added, [](const auto &notification) {
            return notification.second == EN_KILLFOCUS || notification.second == EN_SETFOCUS;
        });
        EXPECT_EQ(added, entry.notifications);
    }
    EXPECT_EQ(m_driver.Check(control(3001)), BST_UNCHECKED); // checked by the program, cleared by the click
    EXPECT_EQ(m_driver.Check(control(3003)), BST_CHECKED);
    EXPECT_EQ(m_driver.Text(control(3006)), "a");
}

TEST_F(DialogTest, DataExchangeLoadsQuietlyAndSavesWithValidation)
{
    CLoginDialog dialog;
    CUiThread thread([&] { dialog.Create(kLoginDialog); });
    thread.m_end = [&] { dialog.DestroyWindow(); };
    const HWND hwnd = dialog.m_hWnd;
    CScriptedMessageBoxPresenter boxes;
    // UpdateData touches the controls and may move the focus, so it runs on the window's thread;
    // its BOOL travels back as an LRESULT.
    auto save = [&] { return m_driver.OnWindowThread(hwnd, [&] { return LRESULT(dialog.UpdateData(TRUE)); }) != 0; };
    dialog.ShowWindow(SW_SHOW);

    // An empty edit saves as 0 without a message box, unlike text that isn't a number.
    EXPECT_TRUE(m_driver.ReplaceText(m_driver.Control(hwnd, 1002), ""));
    EXPECT_TRUE(save());
    EXPECT_EQ(dialog.m_count, 0);
    EXPECT_TRUE(boxes.Shown().empty());

    EXPECT_TRUE(m_driver.ReplaceText(m_driver.Control(hwnd, 1002), "12a"));
    // Puts the focus elsewhere first, so that finding it on 1002 afterwards proves that the failed
    // save moved it there.
    m_driver.Focus(m_driver.Control(hwnd, 1001));
    EXPECT_FALSE(save());
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(m_driver.FocusOf(hwnd), m_driver.Control(hwnd, 1002));

    // An ES_NUMBER edit limited to 7 refuses an eighth digit and a letter.
    const HWND digits = m_driver.Control(hwnd, 1003);
    EXPECT_TRUE(m_driver.Type(digits, "1234567"));
    // Type still returns true although both characters are refused, so the text has to be read
    // back to see the effect.
    EXPECT_TRUE(m_driver.Type(digits, "8a"));
    EXPECT_EQ(m_driver.Text(digits), "1234567");
}

TEST_F(DialogTest, ComboAndRadioExchangeGiveMinusOneForNothing)
{
    CDialog dialog(kControlsDialog);
    CUiThread thread([&] { dialog.Create(kControlsDialog); });
    thread.m_end = [&] { dialog.DestroyWindow(); };
    int index = 3;
    int radio = 1;
    m_driver.OnWindowThread(dialog.m_hWnd, [&] {
        SendMessage(::GetDlgItem(dialog.m_hWnd, 3006), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("only"));
        CDataExchange load(&dialog, FALSE);
        // Index 3 is out of range for a list with one entry, which leaves nothing selected; the
        // save below then turns the 3 into -1.
        DDX_CBIndex(&load, 3006, index);
        DDX_Radio(&load, 3002, radio);
        CDataExchange save(&dialog, TRUE);
        DDX_CBIndex(&save, 3006, index);
        // Loading -1 unchecks the whole group, undoing the earlier load that had checked 3003 with
        // index 1.
        radio = -1;
        CDataExchange clear(&dialog, FALSE);
        DDX_Radio(&clear, 3002, radio);
        // 7 is a value the save can't produce for two buttons, so the final -1 must have been
        // written by it.
        radio = 7;
        DDX_Radio(&save, 3002, radio);
        return LRESULT(0);
    });
    EXPECT_EQ(index, -1);
    EXPECT_EQ(radio, -1);
}

TEST_F(DialogTest, EnterInAPageReachesThePageAndEscapeEndsTheOuterDialog)
{
    COptionsDialog dialog;
    INT_PTR result = 0;
    HANDLE worker = StartThread([&] { result = dialog.DoModal(); });
    const HWND hwnd = m_driver.WaitForDialog(kOptionsDialog);
    ASSERT_NE(hwnd, nullptr);
    const HWND pageEdit = m_driver.Control(hwnd, 2011);
    ASSERT_TRUE(m_driver.Focus(pageEdit));
    // The key is sent for the outer dialog but follows the focus into the page, whose OnOK counts
    // it. The outer count stays 0 and the dialog stays open.
    EXPECT_TRUE(m_driver.PressKey(hwnd, VK_RETURN));
    EXPECT_EQ(dialog.m_page.m_okCount, 1);
    EXPECT_EQ(dialog.m_okCount, 0);
    EXPECT_TRUE(m_driver.Visible(hwnd));

    // Tab goes round the outer controls and the page's, which come last (the page was made last).
    ASSERT_TRUE(m_driver.Focus(m_driver.Control(hwnd, 2001)));
    // With true, Tab goes backwards: from 2001, the first stop, it wraps to 2011, the last one.
    // The next two forward steps wrap to 2001 and then reach OK.
    EXPECT_TRUE(m_driver.PressKey(hwnd, VK_TAB, true));
    EXPECT_EQ(m_driver.FocusOf(hwnd), pageEdit);
    EXPECT_TRUE(m_driver.PressKey(hwnd, VK_TAB));
    EXPECT_EQ(m_driver.FocusOf(hwnd), m_driver.Control(hwnd, 2001));
    EXPECT_TRUE(m_driver.PressKey(hwnd, VK_TAB));
    EXPECT_EQ(m_driver.FocusOf(hwnd), m_driver.Control(hwnd, IDOK));

    EXPECT_TRUE(m_driver.PressKey(hwnd, VK_ESCAPE));
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(DialogTest, EscapeEndsTheOuterDialogWhereverTheFocusIsUnlessTheControlTakesTheKey)
{
    const struct {
        const char *where;
        int focus;
        bool ends;
    } cases[] = {
        {"the outer dialog's edit", 2001, true},
        // The page's own empty OnCancel only keeps the page from hiding itself.
        {"the page's edit", 2011, true},
        // A control that wants every key (an in-place editor) keeps Escape.
        {"a control that wants every key", 2012, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        // A fresh dialog and worker for each case, since each run ends its dialog.
        COptionsDialog dialog;
        std::atomic<INT_PTR> result{0};
        HANDLE worker = StartThread([&] { result = dialog.DoModal(); });
        const HWND hwnd = m_driver.WaitForDialog(kOptionsDialog);
        ASSERT_NE(hwnd, nullptr);
        ASSERT_TRUE(m_driver.Focus(m_driver.Control(hwnd, c.focus)));
        EXPECT_TRUE(m_driver.PressKey(hwnd, VK_ESCAPE));
        EXPECT_EQ(m_driver.Visible(hwnd), !c.ends);
        // Here the dialog has survived the first Escape. It must be ended from an ordinary edit,
        // or the endless wait below would never return.
        if (!c.ends) {
            ASSERT_TRUE(m_driver.Focus(m_driver.Control(hwnd, 2001)));
            EXPECT_TRUE(m_driver.PressKey(hwnd, VK_ESCAPE));
        }
        WaitForSingleObject(worker, INFINITE);
        CloseHandle(worker);
        EXPECT_EQ(result, IDCANCEL);
    }
}

TEST_F(DialogTest, APageOfAHiddenDialogIsHiddenAndChildRectanglesAreOnTheScreen)
{
    COptionsDialog dialog;
    CUiThread thread([&] { dialog.Create(kOptionsDialog); });
    thread.m_end = [&] { dialog.DestroyWindow(); };
    // The page has its own visible flag set, but a child counts as visible only if its parents are
    // too. Clicks on its controls fail for the same reason.
    EXPECT_FALSE(m_driver.Visible(dialog.m_page.m_hWnd));
    EXPECT_FALSE(m_driver.Click(m_driver.Control(dialog.m_hWnd, 2011)));
    m_driver.OnWindowThread(dialog.m_hWnd, [&] {
        // SWP_NOSIZE makes the two zero sizes ignored, so this moves, raises and shows the dialog
        // without resizing it.
        dialog.SetWindowPos(HWND_TOPMOST, 100, 50, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        return LRESULT(0);
    });
    EXPECT_TRUE(m_driver.Visible(dialog.m_page.m_hWnd));
    EXPECT_TRUE(m_driver.Topmost(dialog.m_hWnd));
    const RECT page = m_driver.Rect(dialog.m_page.m_hWnd);
    const RECT edit = m_driver.Rect(m_driver.Control(dialog.m_hWnd, 2011));
    // Dialog units of the 8-point font: 6 pixels per 4 across, 14 per 8 down.
    EXPECT_EQ(page.left, 100 + 100 * 6 / 4);
    EXPECT_EQ(page.top, 50 + 20 * 14 / 8);
    EXPECT_EQ(edit.left, page.left + 5 * 6 / 4);
    m_driver.OnWindowThread(dialog.m_hWnd, [&] {
        dialog.EnableWindow(FALSE);
        return LRESULT(0);
    });
    // The edit itself was not disabled; a disabled parent is enough to block input to it.
    EXPECT_FALSE(m_driver.Click(m_driver.Control(dialog.m_hWnd, 2011)));
}
