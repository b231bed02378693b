#include "platform/win/DebugOutput.h"

#include "platform/win/TextConversion.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

std::mutex &OutputLock()
{
    static auto *lock = new std::mutex;
    return *lock;
}

void WriteLine(std::string line)
{
    const char *path = std::getenv("QX_DEBUG_OUTPUT");
    if (!path || !*path)
        return;
    if (line.empty() || line.back() != '\n')
        line += '\n';
    std::lock_guard lock(OutputLock());
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

} // namespace

extern "C" {

void OutputDebugStringA(LPCSTR text) { WriteLine(text ? text : ""); }

void OutputDebugStringW(LPCWSTR text) { WriteLine(text ? Utf16ToUtf8(text) : std::string()); }

} // extern "C"
