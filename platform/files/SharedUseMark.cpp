#include "platform/files/SharedUseMark.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

int OpenMarkFile(const std::string &path)
{
    return ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
}

} // namespace

CSharedUseMark::~CSharedUseMark()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CSharedUseMark::Take(const std::string &path)
{
    if (m_fd >= 0)
        return true;
    m_path = path; // checked at the release even when the mark could not be taken
    const int fd = OpenMarkFile(path);
    if (fd < 0)
        return false;
    int locked;
    while ((locked = ::flock(fd, LOCK_SH)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    m_fd = fd;
    return true;
}

bool CSharedUseMark::ReleaseWhileOthersHoldIt()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_path.empty())
        return true; // never taken: nothing tells whether others hold it
    // Only a file nobody else holds can be locked alone. Of two processes giving the mark up at
    // once, at least one locks it alone (their tries are one after the other), so what they share
    // is removed; a process that still holds the mark always keeps it.
    const int fd = OpenMarkFile(m_path);
    if (fd < 0)
        return true;
    const bool alone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return !alone;
}

} // namespace platform
