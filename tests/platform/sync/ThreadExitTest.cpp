/*
 * Checks that callbacks registered inside a thread run last-registered first, and have finished by
 * the time a wait on the thread's handle succeeds.
 */
#include "platform/sync/Waitable.h"
#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

std::atomic<bool> g_threadEnded{false};
std::string g_order; // written by the ending thread, read after the wait for it

void MarkFirst() { g_order += "first;"; }
void MarkSecond()
{
    g_order += "second;";
    // Registered last, this callback runs first, so the flag is set before MarkFirst appends; the
    // order string shows that both ran.
    g_threadEnded = true;
}

} // namespace

TEST(ThreadExitTest, CallbacksRunInReverseOrderBeforeTheThreadHandleIsSignalled)
{
    g_order.clear();
    HANDLE thread = StartThread([] {
        AtThreadExit(&MarkFirst);
        AtThreadExit(&MarkSecond);
    });
    ASSERT_EQ(WaitForSingleObject(thread, testing_support::ScaledMs(5000)), WAIT_OBJECT_0);
    EXPECT_TRUE(g_threadEnded.load()) << "the waiter must see the callbacks done";
    EXPECT_EQ(g_order, "second;first;");
    CloseHandle(thread);
}
