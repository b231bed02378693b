#pragma once
// A folder on a file system with no byte left, for the tests of what a full disk does to a
// writer: a small tmpfs mounted on the folder and filled to its last page. The mount lives in a
// mount namespace of its own that only one thread (and the threads it starts) sees, so nothing
// else of the process, no other process and no later test meets it. Mounting needs root, as the
// tests run.
//
//   RunWithFullFolder(folder, [&](CFullFolder &full) { ...; full.MakeRoom(); ...; full.Fill(); });

#include <functional>
#include <string>

namespace testing_support {

// The full file system on the folder, while RunWithFullFolder's body runs.
class CFullFolder {
public:
    explicit CFullFolder(const std::string &folder);
    CFullFolder(const CFullFolder &) = delete;
    CFullFolder &operator=(const CFullFolder &) = delete;

    // Fills the file system to its last byte (a failure of the test when it does not end full).
    void Fill();
    // Frees what Fill took.
    void MakeRoom();

private:
    std::string m_filler;
};

// Runs `body` on a thread of its own which sees `folder` (an existing folder) as an empty file
// system that is full; the folder's own content is hidden meanwhile and back when the body has
// returned. A failure of the test when the file system cannot be mounted (the body does not run).
void RunWithFullFolder(const std::string &folder, const std::function<void(CFullFolder &)> &body);

} // namespace testing_support
