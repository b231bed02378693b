#pragma once
// The entries a writer appends to a file (a log), each handed over in one write (WriteParts), or
// held while the writer asks: a reader working through a burst of input it already has holds its
// logs' entries, and they go to the file together, whole and in order, in one write when it lets
// them go. What is held is bounded in bytes (kMaxHeldBytes) and in the time the oldest entry waits
// (kMaxHeldTime): past either bound, it is written at once, so a crash loses little and a reader
// in a long burst still shows its progress. The object knows where the file ends, for a writer
// that caps the file's size. The caller's lock guards an object.

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

class CHeldAppends {
public:
    static constexpr std::size_t kMaxHeldBytes = 256 * 1024;
    static constexpr std::chrono::milliseconds kMaxHeldTime{50};

    struct SAppended {
        bool written;      // the parts went to the file now, the held ones before them
        std::size_t bytes; // their size: what the file grows by, now or later
    };
    // Starts on a file just opened for appending, or on none (-1): it ends where it ends now.
    void Open(int fd);
    // Writes the parts to `fd` now, or adds them to what is held.
    SAppended Append(int fd, std::initializer_list<std::string_view> parts);
    // Where the file ends, as far as this writer knows: where it ended after the last of its writes
    // of an entry (other programs append to the file too, and their entries count), and beyond
    // that by the entries held since. -1 when the file could not say.
    long End() const { return m_end; }
    // Holds the entries from now on, or lets them go, writing what is held to `fd`.
    void Hold(bool hold, int fd);
    bool Holds() const { return m_holding; }
    // Writes what is held to `fd` (a file about to close or to change).
    void WriteHeld(int fd);
    // Drops what is held (the file has gone).
    void Drop() { m_held.clear(); }

private:
    std::string m_held;
    long m_end = 0;
    bool m_holding = false;
    std::chrono::steady_clock::time_point m_oldestHeld; // when the oldest entry held was added
};

} // namespace platform
