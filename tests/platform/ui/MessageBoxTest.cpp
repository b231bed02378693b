/*
 * Tests message boxes without a person to answer them. With no presenter installed, a box returns
 * its default button; a scripted presenter, while it exists, records the boxes and answers from
 * its queue. It can also hold a box open until another thread closes it, which lets the last test
 * look at a thread that is blocked in a box.
 */
#include "LoopThread.h"

#include "platform/ui/ScriptedMessageBoxPresenter.h"
#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>

using ui_testing::CreateHandlerWindow;
using ui_testing::Handler;

TEST(MessageBoxTest, TheDefaultAnswerIsTheDefaultButton)
{
    struct SCase {
        UINT type;
        int answer;
    };
    // The default-button flag picks by position: the third button of Yes, No, Cancel gives
    // IDCANCEL.
    const SCase cases[] = {
        {MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL, IDOK},
        {MB_RETRYCANCEL | MB_ICONEXCLAMATION, IDRETRY},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON3, IDOK}, // no third button: the first
        {MB_ABORTRETRYIGNORE, IDABORT},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MessageBoxDefaultAnswer(c.type), c.answer) << std::hex << c.type;
        EXPECT_EQ(MessageBox(nullptr, "text", "caption", c.type), c.answer)
            << "unscripted: " << std::hex << c.type;
    }
}

TEST(MessageBoxTest, TheScriptedPresenterRecordsBoxesAndAnswersFromItsScript)
{
    Handler handler;
    HWND owner = CreateHandlerWindow(&handler);
    {
        // The inner scope bounds the presenter's life; the box shown after it gets the default
        // answer again, here the second button, No.
        CScriptedMessageBoxPresenter presenter;
        presenter.QueueAnswer(IDCANCEL);
        EXPECT_EQ(MessageBox(owner, "The service is unavailable.", "CalVora Vistrel - Enterprise",
                             MB_RETRYCANCEL | MB_ICONEXCLAMATION | MB_SYSTEMMODAL),
                  IDCANCEL);
        EXPECT_EQ(MessageBox(nullptr, "second", nullptr, MB_RETRYCANCEL), IDRETRY) << "script used up";
        const auto shown = presenter.Shown();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].owner, owner);
        EXPECT_EQ(shown[0].text, "The service is unavailable.");
        EXPECT_EQ(shown[0].caption, "CalVora Vistrel - Enterprise");
        // The type also carries button and modality bits, so the icon is masked out first.
        EXPECT_EQ(shown[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
        EXPECT_EQ(shown[0].threadId, GetCurrentThreadId());
    }
    EXPECT_EQ(MessageBox(nullptr, "after", "", MB_YESNO | MB_DEFBUTTON2), IDNO) << "default presenter again";
    DestroyWindow(owner);
}

// A box held open blocks only its own thread, which still serves messages sent to it.
TEST(MessageBoxTest, AHeldBoxBlocksItsThreadUntilClosedAndItsThreadServesSentMessages)
{
    CScriptedMessageBoxPresenter presenter;
    presenter.HoldBoxes(true);
    std::atomic<int> served = 0;
    Handler handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_USER)
            return std::nullopt;
        ++served;
        return 0;
    };
    HWND window = CreateHandlerWindow(&handler);
    std::atomic<int> answer = 0;
    HANDLE sender = nullptr;
    // The test thread is about to block in MessageBox, so this helper does the rest: it waits for
    // the box, has a further thread send to the window, and closes the box.
    HANDLE boxThread = StartThread([&] {
        ASSERT_TRUE(presenter.WaitForOpenBox(5000));
        sender = StartThread([&] { SendMessage(window, WM_USER, 0, 0); });
        // Closing waits for the handler, which proves that the message was served while the box
        // was open.
        while (served == 0)
            Sleep(1);
        presenter.CloseBox(IDRETRY);
    });
    answer = MessageBox(window, "A timeout has occurred whilst logging in to the server.", "caption",
                        MB_RETRYCANCEL);
    EXPECT_EQ(answer.load(), IDRETRY);
    EXPECT_EQ(served.load(), 1);
    // This wait must come before the sender handle is used, because the helper thread is the one
    // that fills it in.
    EXPECT_EQ(WaitForSingleObject(boxThread, testing_support::ScaledMs(5000)), WAIT_OBJECT_0);
    WaitForSingleObject(sender, testing_support::ScaledMs(5000));
    CloseHandle(sender);
    CloseHandle(boxThread);
    EXPECT_EQ(presenter.OpenCount(), 0u);
    DestroyWindow(window);
}
