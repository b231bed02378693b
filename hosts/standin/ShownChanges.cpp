/*
 * Keeps one process-wide callback behind a mutex and runs it on the notifying thread.
 */
#include "hosts/standin/ShownChanges.h"

#include <mutex>

namespace standin {
namespace {

struct SObserver {
    std::mutex lock;
    std::function<void()> observer;
};

SObserver &Observer()
{
    static SObserver observer;
    return observer;
}

} // namespace

void SetShownObserver(std::function<void()> observer)
{
    std::lock_guard lock(Observer().lock);
    Observer().observer = std::move(observer);
}

void ShownChanged()
{
    // Held through the call: SetShownObserver waits for a running observer, which must itself call
    // neither function.
    std::lock_guard lock(Observer().lock);
    if (Observer().observer)
        Observer().observer();
}

} // namespace standin
