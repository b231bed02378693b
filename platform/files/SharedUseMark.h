#pragma once
// A mark that this process uses something the user's other processes, in any desktop session, use
// too (an entry in the user's settings that each of them adds at its start, say): a shared lock on
// a per-user file, held from Take until Release. The process that gives the mark up last is the
// one to remove what they share; a process that ends without a word gives it up with its end.

#include <string>

namespace platform {

class CSharedUseMark {
public:
    CSharedUseMark() = default;
    ~CSharedUseMark();
    CSharedUseMark(const CSharedUseMark &) = delete;
    CSharedUseMark &operator=(const CSharedUseMark &) = delete;

    // Takes the mark on the file at `path` (made, mode 0600, when missing); false (errno set)
    // when the file cannot be opened or locked. A mark already taken is kept.
    bool Take(const std::string &path);
    // Gives the mark up (if taken) and tells whether another process holds it still: false when
    // none does, true when one does or when the file cannot be checked (better to leave what is
    // shared than to take it from a process that still uses it).
    bool ReleaseWhileOthersHoldIt();

private:
    int m_fd = -1;
    std::string m_path;
};

} // namespace platform
