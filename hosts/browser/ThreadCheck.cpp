#include "hosts/browser/ThreadCheck.h"

#include "hosts/browser/BrowserFiles.h"

#include <string>

namespace browser_host {

bool CThreadCheck::WrongThread(const char *call) const
{
    if (GetCurrentThreadId() == m_thread)
        return false;
    Record(m_window, std::string("wrong thread: ") + call);
    return true;
}

} // namespace browser_host
