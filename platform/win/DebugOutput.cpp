#include "platform/win/DebugOutput.h"

#include "platform/win/TextConversion.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

std::mutex &OutputLock()
{
    static auto *lock = new std::mutex;
    return *lock;
}

// The file of the debugger channel; null when no debugger listens.
const char *OutputPath()
{
    const char *path = std::getenv("QX_DEBUG_OUTPUT");
    return path && *path ? path : nullptr;
}

// The line is made only when there is a file to write it to: a program that writes a step for
// each of thousands of items costs nothing while no debugger listens.
void WriteLine(std::string_view text)
{
    const char *path = OutputPath();
    if (!path)
        return;
    std::string line(text);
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

void OutputDebugStringW(LPCWSTR text)
{
    if (OutputPath())
        WriteLine(text ? Utf16ToUtf8(text) : std::string());
}

} // extern "C"
