#pragma once
// How a driver hears that what a stand-in shows has changed, as it happens, instead of reading the
// stand-in again and again: the stand-in calls ShownChanged() on the thread where the change was
// made (a put on a command-bar control, a page put into a document), and the observer set for the
// process is called there. The observer only takes note (it posts itself a task, say): it runs
// inside the stand-in's own call. One observer per process, set before the stand-in starts and
// cleared once it has ended.

#include <functional>

namespace standin {

void SetShownObserver(std::function<void()> observer);
void ShownChanged();

} // namespace standin
