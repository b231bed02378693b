/*
 * Gathers bytes in memory, passes them to a temporary file through WriteParts and renames that
 * file at Commit. The descriptor doubles as the state: it is -1 after a failure or a commit, and
 * further writes are then refused. A non-empty m_temporary names a file that Abandon still has to
 * remove.
 */
#include "platform/files/PrivateFileWriter.h"

#include "platform/files/PrivateFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
CPrivateFileWriter::CPrivateFileWriter(std::string path)
    : m_path(std::move(path)), m_temporary(m_path + ".XXXXXX")
{
    m_fd = ::mkostemp(m_temporary.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_temporary.clear();
        return;
    }
    if (::fchmod(m_fd, 0600) != 0)
        Abandon();
}

CPrivateFileWriter::~CPrivateFileWriter() { Abandon(); }

void CPrivateFileWriter::Abandon()
{
    // The close and unlink below may change errno, and the caller needs the value of the first
    // failure.
    const int error = errno;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
    errno = error;
}

bool CPrivateFileWriter::Flush()
{
    const std::size_t used = m_used;
    m_used = 0;
    if (used > 0 && WriteParts(m_fd, {std::string_view(m_buffer.get(), used)}) != used) {
        Abandon();
        return false;
    }
    return true;
}

bool CPrivateFileWriter::Write(std::string_view bytes)
{
    if (m_fd < 0)
        return false;
    if (m_used + bytes.size() <= kBufferSize) {
        if (!m_buffer)
            m_buffer = std::make_unique<char[]>(kBufferSize);
        std::memcpy(m_buffer.get() + m_used, bytes.data(), bytes.size());
        m_used += bytes.size();
        return true;
    }
    if (!Flush())
        return false;
    // The buffer is empty now, so this call copies and recurses no further: with 60000 bytes
    // gathered, 10000 more flush the 60000 and start a new buffer.
    if (bytes.size() < kBufferSize)
        return Write(bytes);
    if (WriteParts(m_fd, {bytes}) != bytes.size()) {
        Abandon();
        return false;
    }
    return true;
}

bool CPrivateFileWriter::Commit()
{
    if (m_fd < 0 || !Flush())
        return false;
    const int fd = m_fd;
    // Given up before the close, so that Abandon removes the file without closing the descriptor
    // twice.
    m_fd = -1;
    if (::close(fd) != 0 || ::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        Abandon();
        return false;
    }
    m_temporary.clear();
    return true;
}

} // namespace platform
