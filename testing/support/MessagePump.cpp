#include "testing/support/MessagePump.h"
#include "testing/support/Deadline.h"

#include "platform/sync/Waitable.h"
#include "platform/ui/MessageLoop.h"

namespace testing_support {

bool PumpMessagesUntil(const std::function<bool()> &done, DWORD milliseconds)
{
    // A thread timer wakes the loop now and then to look at the clock.
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, nullptr);
    const ULONGLONG deadline = GetTickCount64() + ScaledMs(milliseconds);
    MSG message;
    while (!done() && GetTickCount64() < deadline && GetMessage(&message, nullptr, 0, 0) > 0)
        DispatchMessage(&message);
    KillTimer(nullptr, timer);
    return done();
}

} // namespace testing_support
