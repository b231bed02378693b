/*
 * Runs an options page as a child of a host dialog on a UI thread of its own and checks how the
 * page treats its dirty flag, its configuration copy, keys, session states and message box. The
 * fixture builds both windows on that thread. Tests then act through the driver as a user would,
 * or through OnPage for direct calls, and compare the counters kept by page and host.
 */
#include "dialogs/OptionsPage.h"

#include "platform/ui/Controls.h"
#include "platform/ui/ScriptedMessageBoxPresenter.h"
#include "testing/ui/UiDriver.h"
#include "testing/ui/UiThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace options_page_test {

constexpr UINT kHostDialog = 950;
constexpr UINT kPageDialog = 951;
constexpr int kEditId = 1004;
constexpr int kCheckId = 1010;
constexpr int kTitleString = 10100;

const SDialogTemplate kHostTemplate{kHostDialog, "Host", WS_POPUP | WS_VISIBLE, {0, 0, 300, 240}, "MS Shell Dlg", 8, {}};

// A page with one edit and one check box that both mark it dirty, and a field the copy fills.
class CTestPage : public COptionsPage {
public:
    CTestPage() : COptionsPage(kPageDialog, kTitleString)
    {
        // Static, so that the address handed to the registration stays good after the constructor
        // returns.
        static const SDialogTemplate page = OptionsPageTemplate(
            kPageDialog, {{"Edit", kEditId, "", WS_TABSTOP | ES_AUTOHSCROLL, {10, 20, 100, 32}},
                          {"Button", kCheckId, "Check", WS_TABSTOP | BS_AUTOCHECKBOX, {10, 40, 100, 52}}});
        RegisterDialogTemplate(AfxGetResourceHandle(), &page);
        // A single-line edit sends EN_CHANGE for text set by code as well, so loading the copy
        // raises the same notification as typing.
        DirtyOnCommands({{kEditId, EN_CHANGE}, {kCheckId, BN_CLICKED}});
    }
    int GetDialogId() const override { return kPageDialog; }
    void LoadFromConfig() override
    {
        if (m_pConfig != nullptr)
            SetDlgItemText(kEditId, m_pConfig->GetDialogRulesConfig().GetDialOutPrefix());
    }
    // These overrides count instead of touching controls, which shows which of the two the base
    // class chose.
    void DisableControls() override { ++disabled; }
    void EnableControls() override { ++enabled; }
    int disabled = 0;
    int enabled = 0;
};

class CCountingDialog : public CDialog, public IDlgDirtyNotification {
public:
    CCountingDialog() : CDialog(kHostDialog) {}
    void OnDirtyChanged() override { ++notifications; }
    // Counts Escape, which reaches the dialog the page is part of, and stays open.
    void OnCancel() override { ++cancels; }
    int notifications = 0;
    std::atomic<int> cancels{0};
};

class OptionsPageTest : public ::testing::Test {
protected:
    OptionsPageTest()
    {
        RegisterDialogTemplate(AfxGetResourceHandle(), &kHostTemplate);
        // A window belongs to the thread that creates it, hence the creation in here. The host
        // comes first as the page's parent, and it starts listening last, so nothing that happens
        // during creation is counted.
        m_thread = std::make_unique<CUiThread>([this] {
            m_host.Create(kHostDialog);
            m_page.Create(kPageDialog, &m_host);
            m_page.ShowWindow(SW_SHOW);
            m_page.SetDirtyNotification(&m_host);
        });
        // DestroyWindow works only on the owning thread.
        m_thread->m_end = [this] {
            m_page.DestroyWindow();
            m_host.DestroyWindow();
        };
    }

    // The tests read results straight after this call, so they rely on the task having finished by
    // then.
    void OnPage(const std::function<void(CTestPage &)> &task)
    {
        m_driver.OnWindowThread(m_page.m_hWnd, [&] {
            task(m_page);
            return LRESULT(0);
        });
    }

    CScriptedMessageBoxPresenter m_boxes;
    CUiDriver m_driver;
    CCountingDialog m_host;
    CTestPage m_page;
    // Declared last and so destroyed first, while the dialogs that its end function uses still
    // exist.
    std::unique_ptr<CUiThread> m_thread;
};

TEST_F(OptionsPageTest, TheTitleStripShowsTheNameAfterABlank)
{
    EXPECT_EQ(m_driver.Text(m_driver.Control(m_host.m_hWnd, COptionsPage::kTitleId)), " CalVora Vistrel - Enterprise");
}

// Typing "12" sets the flag and gives the first notification; the click and SetDirty(true) change
// nothing. The first SetDirty(false) gives the second, and its repeat none.
TEST_F(OptionsPageTest, TheDialogHearsOnlyChangesOfTheDirtyFlag)
{
    ASSERT_TRUE(m_driver.Type(m_driver.Control(m_host.m_hWnd, kEditId), "12"));
    ASSERT_TRUE(m_driver.Click(m_driver.Control(m_host.m_hWnd, kCheckId)));
    OnPage([](CTestPage &page) {
        EXPECT_TRUE(page.IsDirty());
        page.SetDirty(true);
        page.SetDirty(false);
        page.SetDirty(false);
    });
    EXPECT_EQ(m_host.notifications, 2);
}

TEST_F(OptionsPageTest, LoadingFromTheCopyLeavesThePageClean)
{
    COptionsConfig copy;
    copy.GetDialogRulesConfig().SetDialOutPrefix("9");
    OnPage([&](CTestPage &page) { page.SetConfig(&copy); });
    EXPECT_EQ(m_driver.Text(m_driver.Control(m_host.m_hWnd, kEditId)), "9");
    OnPage([](CTestPage &page) { EXPECT_FALSE(page.IsDirty()); });
    // Zero also rules out a flag that was set during the load and then cleared again, which
    // IsDirty alone would not show.
    EXPECT_EQ(m_host.notifications, 0);
}

TEST_F(OptionsPageTest, EnterAndEscapeNeverHideThePage)
{
    HWND edit = m_driver.Control(m_host.m_hWnd, kEditId);
    ASSERT_TRUE(m_driver.Focus(edit));
    m_driver.PressKey(edit, VK_RETURN);
    m_driver.PressKey(edit, VK_ESCAPE);
    EXPECT_TRUE(m_driver.Visible(m_page.m_hWnd));
    EXPECT_EQ(m_host.cancels, 1);
}

TEST_F(OptionsPageTest, TheSessionStatesLockAndUnlockThePage)
{
    const struct {
        int state;
        bool locked;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, true}, {5, false}};
    for (const auto &entry : cases) {
        OnPage([&](CTestPage &page) {
            // Reset for each state, so the counts belong to one SetSessionState call. State 2
            // follows the locked state 1 and must still call DisableControls once.
            page.disabled = page.enabled = 0;
            page.SetSessionState(entry.state);
            EXPECT_EQ(page.GetSessionState(), entry.state);
            EXPECT_EQ(page.disabled, entry.locked ? 1 : 0) << entry.state;
            EXPECT_EQ(page.enabled, entry.locked ? 0 : 1) << entry.state;
        });
    }
}

TEST_F(OptionsPageTest, AValidationErrorIsAnErrorBoxUnderTheProductCaption)
{
    OnPage([](CTestPage &page) { page.ShowValidationError(); });
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].caption, "CalVora Vistrel - Enterprise");
    EXPECT_EQ(m_boxes.Shown()[0].type & MB_ICONMASK, MB_ICONERROR);
}

} // namespace options_page_test
