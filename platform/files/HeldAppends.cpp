#include "platform/files/HeldAppends.h"

#include "platform/files/PrivateFile.h"

#include <unistd.h>

namespace platform {

void CHeldAppends::Open(int fd) { m_end = fd >= 0 ? ::lseek(fd, 0, SEEK_END) : 0; }

CHeldAppends::SAppended CHeldAppends::Append(int fd, std::initializer_list<std::string_view> parts)
{
    std::size_t bytes = 0;
    for (const std::string_view part : parts)
        bytes += part.size();
    if (!m_holding && m_held.empty()) {
        WriteParts(fd, parts);
    } else {
        const auto now = std::chrono::steady_clock::now();
        if (m_held.empty())
            m_oldestHeld = now;
        for (const std::string_view part : parts)
            m_held.append(part);
        const bool overdue = now - m_oldestHeld >= kMaxHeldTime;
        if (m_holding && m_held.size() < kMaxHeldBytes && !overdue) {
            if (m_end >= 0)
                m_end += static_cast<long>(bytes);
            return {false, bytes};
        }
        WriteHeld(fd);
    }
    // Only the file can tell where it ends now: what another program appended since our last
    // write counts for the cap as much as our own entries, and a write's count of bytes leaves it
    // out. The descriptor appends, so its offset after the write is the file's end.
    m_end = ::lseek(fd, 0, SEEK_CUR);
    return {true, bytes};
}

void CHeldAppends::Hold(bool hold, int fd)
{
    m_holding = hold;
    if (!hold)
        WriteHeld(fd);
}

void CHeldAppends::WriteHeld(int fd)
{
    if (m_held.empty())
        return;
    if (fd >= 0)
        WriteParts(fd, {m_held});
    m_held.clear(); // keeps its room for the next burst
}

} // namespace platform
