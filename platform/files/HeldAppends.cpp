#include "platform/files/HeldAppends.h"

#include "platform/files/PrivateFile.h"

namespace platform {

CHeldAppends::SAppended CHeldAppends::Append(int fd, std::initializer_list<std::string_view> parts)
{
    std::size_t bytes = 0;
    for (const std::string_view part : parts)
        bytes += part.size();
    if (!m_holding && m_held.empty()) {
        WriteParts(fd, parts);
        return {true, bytes};
    }
    const auto now = std::chrono::steady_clock::now();
    if (m_held.empty())
        m_oldestHeld = now;
    for (const std::string_view part : parts)
        m_held.append(part);
    const bool overdue = now - m_oldestHeld >= kMaxHeldTime;
    if (m_holding && m_held.size() < kMaxHeldBytes && !overdue)
        return {false, bytes};
    WriteHeld(fd);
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
