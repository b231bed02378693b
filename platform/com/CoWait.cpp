#include "platform/com/Apartment.h"
#include "platform/com/CoApi.h"
#include "platform/com/WorkerPool.h"

#include <chrono>
#include <vector>

namespace {

HRESULT ResultOfWait(DWORD waited, ULONG count, DWORD *index)
{
    if (waited == WAIT_TIMEOUT)
        return RPC_S_CALLPENDING;
    if (waited >= WAIT_OBJECT_0 + count)
        return E_FAIL;
    *index = waited - WAIT_OBJECT_0;
    return S_OK;
}

} // namespace

HRESULT CoWaitForMultipleHandles(DWORD flags, DWORD milliseconds, ULONG count, const HANDLE *handles, DWORD *index)
{
    if (flags != 0 || count == 0 || count >= MAXIMUM_WAIT_OBJECTS || !handles || !index)
        return E_INVALIDARG;
    const auto apartment = CApartment::Current();
    if (!apartment || apartment->IsMultithreaded())
        return ResultOfWait(WaitForMultipleObjects(count, handles, FALSE, milliseconds), count, index);

    // The handles are waited for on a thread of the pool, so that this thread can serve its
    // apartment's queue while it waits for that wait's completion. The wait's own stop event
    // comes last, so a handle signalled at the same moment still counts; `done` says that the
    // wait has ended and left its result.
    std::vector<HANDLE> waited(handles, handles + count);
    HANDLE stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    waited.push_back(stop);
    auto completion = CCompletion::ForCaller();
    DWORD result = WAIT_FAILED;
    const bool started = CWorkerPool::Instance().Run([&waited, &result, completion, done] {
        result = WaitForMultipleObjects(static_cast<DWORD>(waited.size()), waited.data(), FALSE, INFINITE);
        completion->Complete(S_OK);
        SetEvent(done);
    });
    if (!started) {
        CloseHandle(done);
        CloseHandle(stop);
        return E_FAIL;
    }
    if (milliseconds == INFINITE)
        completion->Wait();
    else
        completion->WaitUntil(CCompletion::Clock::now() + std::chrono::milliseconds(milliseconds));
    SetEvent(stop);
    WaitForSingleObject(done, INFINITE);
    CloseHandle(done);
    CloseHandle(stop);
    if (result == WAIT_OBJECT_0 + count)
        return RPC_S_CALLPENDING;
    return ResultOfWait(result, count, index);
}
