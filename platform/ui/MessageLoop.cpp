/*
 * Connects the message functions to the per-thread queues. A window handle is resolved to its
 * owner's queue through the window table, then the message, sent call or timer goes to that queue.
 * RunMessageLoop takes messages from the calling thread's queue, offers each to the pre-translate
 * hook, and lets DispatchMessage run the timer procedure, posted task or window procedure.
 */
#include "platform/ui/MessageLoop.h"

#include "platform/sync/Waitable.h"
#include "platform/ui/PostedMessageRecorder.h"
#include "platform/ui/ThreadMessageQueue.h"
#include "platform/ui/TimerClock.h"
#include "platform/ui/WindowTable.h"

#include <memory>

namespace {

// The queue of the thread that owns `hwnd`; null (last error set) when there is no such window.
std::shared_ptr<CThreadMessageQueue> OwnerQueue(HWND hwnd)
{
    auto record = CWindowTable::Instance().Find(hwnd);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // The shared pointer keeps the queue alive for the caller even if the window goes in the
    // meantime.
    return record->queue;
}

// The queue whose timers `hwnd` uses: its owner's, or the caller's for thread timers.
std::shared_ptr<CThreadMessageQueue> TimerQueue(HWND hwnd)
{
    return hwnd ? OwnerQueue(hwnd) : CThreadMessageQueue::Current();
}

} // namespace

BOOL GetMessage(MSG *message, HWND hwnd, UINT first, UINT last)
{
    if (!message) {
        SetLastError(ERROR_INVALID_PARAMETER);
        // Neither TRUE nor FALSE, so loops must test for `> 0`, as RunMessageLoop does.
        return -1;
    }
    return CThreadMessageQueue::Current()->Get(*message, hwnd, first, last) ? TRUE : FALSE;
}

BOOL PeekMessage(MSG *message, HWND hwnd, UINT first, UINT last, UINT options)
{
    if (!message) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return CThreadMessageQueue::Current()->Peek(*message, hwnd, first, last, options) ? TRUE : FALSE;
}

LRESULT DispatchMessage(const MSG *message)
{
    if (!message)
        return 0;
    if (message->message == WM_TIMER && message->lParam) {
        // Only the procedure of a live timer is called, never a number someone posted.
        auto proc = reinterpret_cast<TIMERPROC>(message->lParam);
        auto queue = TimerQueue(message->hwnd);
        // A timer killed after its message was queued fails this test, and its procedure is not
        // called.
        if (queue && queue->IsTimerProc(message->hwnd, message->wParam, proc))
            proc(message->hwnd, WM_TIMER, message->wParam, static_cast<DWORD>(GetTimerClock().Now()));
        return 0;
    }
    if (!message->hwnd) {
        if (message->message == WM_QX_POSTEDTASK && message->lParam) {
            // Takes over the function that PostThreadTask released, so it is freed after the run,
            // even if the task throws.
            std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()> *>(message->lParam));
            (*task)();
        }
        return 0;
    }
    return CallWindowProcedure(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL TranslateMessage(const MSG *) { return FALSE; }

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!hwnd)
        return PostThreadMessage(GetCurrentThreadId(), message, wParam, lParam);
    auto queue = OwnerQueue(hwnd);
    const MSG posted{hwnd, message, wParam, lParam, 0, {}};
    // The recorder is told only of messages that a window's queue accepted.
    if (!queue || !queue->Post(posted))
        return FALSE;
    CPostedMessageRecorder::NotePosted(posted);
    return TRUE;
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto queue = threadId == GetCurrentThreadId() ? CThreadMessageQueue::Current()
                                                  : CThreadMessageQueue::OfThread(threadId);
    if (!queue || !queue->Post(MSG{nullptr, message, wParam, lParam, 0, {}})) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto queue = OwnerQueue(hwnd);
    if (!queue)
        return 0;
    // Waiting on the queue here would block the very thread that has to handle the message.
    if (queue->ThreadId() == GetCurrentThreadId())
        return CallWindowProcedure(hwnd, message, wParam, lParam);
    return queue->Send(hwnd, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) { CThreadMessageQueue::Current()->PostQuit(exitCode); }

LRESULT RunOnWindowThread(HWND hwnd, std::function<LRESULT()> task)
{
    auto queue = OwnerQueue(hwnd);
    if (!queue)
        return 0;
    if (queue->ThreadId() == GetCurrentThreadId())
        return task();
    return queue->SendTask(std::move(task));
}

namespace {
std::atomic<PreTranslateHook> g_preTranslate{nullptr};
}

void SetPreTranslateHook(PreTranslateHook hook) { g_preTranslate = hook; }

bool PostThreadTask(DWORD threadId, std::function<void()> task)
{
    auto owned = std::make_unique<std::function<void()>>(std::move(task));
    // Until the post succeeds `owned` holds the task, so a failed post frees it.
    if (!PostThreadMessage(threadId, WM_QX_POSTEDTASK, 0, reinterpret_cast<LPARAM>(owned.get())))
        return false;
    // The receiving thread may already have run and freed the task; release only forgets the
    // pointer and does not touch it.
    owned.release();
    return true;
}

bool PreTranslate(MSG *message)
{
    // Read once, so a hook cleared by another thread between the test and the call cannot lead to
    // a null call.
    const PreTranslateHook hook = g_preTranslate;
    return hook && hook(message);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    auto queue = TimerQueue(hwnd);
    return queue ? queue->SetTimer(hwnd, id, elapse, proc) : 0;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    auto queue = TimerQueue(hwnd);
    return queue && queue->KillTimer(hwnd, id) ? TRUE : FALSE;
}

int RunMessageLoop()
{
    MSG message;
    // Ends on 0 for WM_QUIT and would also end on -1. The quit message stays in `message`, which
    // is where the exit code below comes from.
    while (GetMessage(&message, nullptr, 0, 0) > 0) {
        // A message the hook took must not reach its window procedure as well.
        if (PreTranslate(&message))
            continue;
        TranslateMessage(&message);
        DispatchMessage(&message);
    }
    return static_cast<int>(message.wParam);
}
