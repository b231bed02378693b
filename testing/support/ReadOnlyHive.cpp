#include "testing/support/ReadOnlyHive.h"

#include "platform/registry/Hives.h"

#include <gtest/gtest.h>

#include <fstream>

namespace testing_support {
namespace {

// The file's header names the format that writes it; SQLite only reads a file of a newer one.
constexpr std::streamoff kWriteVersionOffset = 18;
constexpr char kNewerWriteVersion = 3;

} // namespace

CReadOnlyHive::CReadOnlyHive() : m_file(platform::registry::MachineHiveFile())
{
    m_written = WriteVersion(kNewerWriteVersion);
}

CReadOnlyHive::~CReadOnlyHive() { WriteVersion(m_written); }

char CReadOnlyHive::WriteVersion(char version)
{
    std::fstream file(m_file, std::ios::in | std::ios::out | std::ios::binary);
    char old = 0;
    file.seekg(kWriteVersionOffset);
    file.get(old);
    file.seekp(kWriteVersionOffset);
    file.put(version);
    EXPECT_TRUE(file.good()) << m_file;
    return old;
}

} // namespace testing_support
