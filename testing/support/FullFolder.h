#pragma once
// A folder on a file system with no byte left, for the tests of what a full disk does to a
// writer: a small tmpfs mounted on the folder and filled to its last page. The mount lives in a
// mount namespace of its own that only one thread (and the threads it starts) sees, so nothing
// else of the process, no other process and no later test meets it. Mounting needs the right to
// (root, as CI runs the tests); where it is refused, the test skips, naming what is missing.
//
//   if (const auto missing = RunWithFullFolder(folder, [&](CFullFolder &full) { ...; full.MakeRoom(); }))
//       GTEST_SKIP() << *missing;

#include <functional>
#include <optional>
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
// returned. When this run may not mount in a mount namespace of its own (an ordinary user, a
// container without the right), the body does not run and the result says what is missing. Any
// other failure to mount is a failure of the test.
[[nodiscard]] std::optional<std::string> RunWithFullFolder(const std::string &folder,
                                                           const std::function<void(CFullFolder &)> &body);

} // namespace testing_support
