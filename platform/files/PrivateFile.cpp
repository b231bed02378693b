#include "platform/files/PrivateFile.h"

#include "platform/files/PrivateFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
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

// The stream of an opened descriptor, set to mode 0600; nullptr (errno kept, descriptor closed)
// when the open or the rest failed.
std::FILE *StreamOf(int fd, const char *mode)
{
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

} // namespace

std::FILE *OpenPrivateFile(const std::string &path, const char *mode)
{
    const int flags = mode ? OpenFlags(mode) : -1;
    if (flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    return StreamOf(::open(path.c_str(), flags | O_CLOEXEC, 0600), mode);
}

std::FILE *OpenSharedAppendFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    // Alone with the file: empty it. Another opener that tries meanwhile waits for the shared lock
    // below, and one that slips in while the lock changes finds the file empty already.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {
    }
    return StreamOf(fd, "a");
}

std::FILE *ReplacePrivateFile(const std::string &path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return nullptr;
    return StreamOf(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600), "w");
}

bool LinkPrivateFile(const std::string &existing, const std::string &path)
{
    // A second try covers a name that appeared between the removal and the link.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return false;
        if (::link(existing.c_str(), path.c_str()) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

std::size_t WriteParts(int fd, std::initializer_list<std::string_view> parts)
{
    // A log entry's dozen parts or so need no allocation.
    constexpr std::size_t kKeptParts = 16;
    iovec kept[kKeptParts];
    std::vector<iovec> more;
    iovec *pieces = kept;
    if (parts.size() > kKeptParts) {
        more.resize(parts.size());
        pieces = more.data();
    }
    std::size_t used = 0;
    for (const std::string_view part : parts)
        if (!part.empty())
            pieces[used++] = {const_cast<char *>(part.data()), part.size()};
    std::size_t total = 0;
    // A write may stop short (a signal, a full disk); the rest is written until it fails.
    for (std::size_t first = 0; first < used;) {
        const ssize_t count = ::writev(fd, pieces + first, static_cast<int>(used - first));
        if (count <= 0) {
            if (count < 0 && errno == EINTR)
                continue;
            break;
        }
        total += static_cast<std::size_t>(count);
        for (std::size_t left = static_cast<std::size_t>(count); left > 0 && first < used;) {
            const std::size_t taken = std::min(left, pieces[first].iov_len);
            pieces[first].iov_base = static_cast<char *>(pieces[first].iov_base) + taken;
            pieces[first].iov_len -= taken;
            left -= taken;
            if (pieces[first].iov_len == 0)
                ++first;
        }
    }
    return total;
}

bool WritePrivateFile(const std::string &path, std::initializer_list<std::string_view> parts)
{
    CPrivateFileWriter file(path);
    for (const std::string_view part : parts)
        if (!file.Write(part))
            return false;
    return file.Commit();
}

} // namespace platform
