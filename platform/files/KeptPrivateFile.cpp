#include "platform/files/KeptPrivateFile.h"

#include "platform/files/PrivateFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// A new private file at `path` in place of whatever was there; -1 (errno set) on failure.
int CreateFresh(const std::string &path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return -1;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 && ::fchmod(fd, 0600) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// The file has `links` names; its size goes to `length`.
bool HasLinks(int fd, nlink_t links, off_t &length)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return false;
    length = status.st_size;
    return status.st_nlink == links;
}

// The whole text from the start of the file, and nothing after it: the file is cut only when it
// is longer (its present `length`).
bool WriteWhole(int fd, std::string_view text, off_t length)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t count = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += static_cast<std::size_t>(count);
    }
    return static_cast<off_t>(text.size()) >= length || ::ftruncate(fd, static_cast<off_t>(text.size())) == 0;
}

void CloseIfOpen(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

KeptPrivateFile::~KeptPrivateFile() { Close(); }

void KeptPrivateFile::Close()
{
    CloseIfOpen(m_file);
    CloseIfOpen(m_copy);
}

bool KeptPrivateFile::StillInPlace()
{
    // Two names of one file, or two files of one name each. A name removed or replaced takes a
    // link away from the file that the descriptor holds.
    if (m_copy < 0)
        return HasLinks(m_file, 2, m_length);
    return HasLinks(m_file, 1, m_length) && HasLinks(m_copy, 1, m_copyLength);
}

KeptPrivateFile::EResult KeptPrivateFile::Create(const std::string &path, const std::string &copyPath)
{
    Close();
    m_path = path;
    m_copyPath = copyPath;
    m_length = m_copyLength = 0; // fresh files
    m_file = CreateFresh(path);
    if (m_file < 0)
        return EResult::NotCreated;
    if (LinkPrivateFile(path, copyPath))
        return EResult::Written;
    m_copy = CreateFresh(copyPath);
    return m_copy >= 0 ? EResult::Written : EResult::NotCopied;
}

KeptPrivateFile::EResult KeptPrivateFile::Rewrite(const std::string &path, const std::string &copyPath,
                                                  std::string_view text)
{
    EResult made = EResult::Written;
    if (m_file < 0 || m_path != path || m_copyPath != copyPath || !StillInPlace())
        made = Create(path, copyPath);
    if (made == EResult::NotCreated)
        return made;
    if (!WriteWhole(m_file, text, m_length))
        return GiveUp(EResult::NotWritten); // made afresh for the next content
    if (made == EResult::NotCopied)
        return GiveUp(made);
    if (m_copy >= 0 && !WriteWhole(m_copy, text, m_copyLength))
        return GiveUp(EResult::NotCopied);
    return EResult::Written;
}

KeptPrivateFile::EResult KeptPrivateFile::GiveUp(EResult failure)
{
    const int error = errno;
    Close();
    errno = error;
    return failure;
}

} // namespace platform
