/*
 * Keeps the id of the constructing thread and compares each caller's id with it; only a mismatch
 * is recorded, through the function chosen at construction.
 */
#include "hosts/browser/ThreadCheck.h"

#include "hosts/browser/BrowserFiles.h"

namespace browser_host {

CThreadCheck::CThreadCheck(int window)
    : m_window(window), m_record([window](const std::string &text) { browser_host::Record(window, text); }),
      m_thread(GetCurrentThreadId())
{
}

bool CThreadCheck::WrongThread(const char *call) const
{
    if (GetCurrentThreadId() == m_thread)
        return false;
    m_record(std::string("wrong thread: ") + call);
    return true;
}

} // namespace browser_host
