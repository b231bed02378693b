/*
 * Points the state root's environment variable at a new temporary folder while an object lives,
 * then restores the variable and deletes the folder; small file and text helpers stand beside it.
 * The environment is shared by the whole process, so nested objects must end in the reverse order
 * of their making.
 */
#include "testing/support/StateRootFixture.h"

#include "platform/files/KnownFolders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {

ScopedStateRoot::ScopedStateRoot(const std::string &namePart)
{
    // The text is copied because a later setenv may invalidate getenv's pointer. The flag tells a
    // variable set to "" from one not set.
    if (const char *previous = std::getenv(platform::kStateRootVariable)) {
        m_previous = previous;
        m_hadPrevious = true;
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("qx-state-" + namePart + "XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so pattern holds the folder's real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a state root");
    m_path = pattern;
    ::setenv(platform::kStateRootVariable, m_path.c_str(), 1);
}

ScopedStateRoot::~ScopedStateRoot()
{
    if (m_hadPrevious)
        ::setenv(platform::kStateRootVariable, m_previous.c_str(), 1);
    else
        ::unsetenv(platform::kStateRootVariable);
    // With an error code remove_all reports a file system error instead of throwing, which in a
    // destructor would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string ReadFileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t CountOf(const std::string &text, const std::string &part)
{
    std::size_t count = 0;
    // The search moves on by one character, not by the length of the part: "aaa" holds "aa" twice.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

void WriteFileText(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

} // namespace testing_support
