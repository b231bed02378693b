#pragma once
// Gives each test a fresh, private state root (QX_STATE_ROOT), so that the registry files and
// per-user folders it touches are its own, and removes it afterwards.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace testing_support {

class ScopedStateRoot {
public:
    // `namePart` goes into the folder's name, after "qx-state-" (a folder whose name holds a
    // space or a letter outside ASCII, as a user's may).
    explicit ScopedStateRoot(const std::string &namePart = "");
    ~ScopedStateRoot();
    ScopedStateRoot(const ScopedStateRoot &) = delete;
    ScopedStateRoot &operator=(const ScopedStateRoot &) = delete;

    const std::string &Path() const { return m_path; }

private:
    std::string m_path;
    std::string m_previous;
    bool m_hadPrevious = false;
};

// A test fixture whose every test runs under its own state root.
class StateRootTest : public ::testing::Test {
protected:
    StateRootTest() = default;
    // A fixture whose state root has `namePart` in its name (ScopedStateRoot).
    explicit StateRootTest(const std::string &namePart) : m_root(namePart) {}
    const std::string &StateRootPath() const { return m_root.Path(); }

private:
    ScopedStateRoot m_root;
};

// The whole content of a file ("" when it cannot be read).
std::string ReadFileText(const std::string &path);
void WriteFileText(const std::string &path, const std::string &text);
// How often `part` occurs in `text` (a log's entries of one kind, say), overlaps counted.
std::size_t CountOf(const std::string &text, const std::string &part);

} // namespace testing_support
