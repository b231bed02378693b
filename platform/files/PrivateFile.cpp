#include "platform/files/PrivateFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// open() flags for an fopen() mode; -1 for a mode we do not accept.
int OpenFlags(std::string mode)
{
    std::erase(mode, 'b');
    if (mode == "w")
        return O_WRONLY | O_CREAT | O_TRUNC;
    if (mode == "a")
        return O_WRONLY | O_CREAT | O_APPEND;
    if (mode == "r+")
        return O_RDWR;
    if (mode == "w+")
        return O_RDWR | O_CREAT | O_TRUNC;
    if (mode == "a+")
        return O_RDWR | O_CREAT | O_APPEND;
    return -1;
}

} // namespace

std::FILE *OpenPrivateFile(const std::string &path, const char *mode)
{
    const int flags = mode ? OpenFlags(mode) : -1;
    if (flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    std::FILE *file = ::fchmod(fd, 0600) == 0 ? ::fdopen(fd, mode) : nullptr;
    if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

} // namespace platform
