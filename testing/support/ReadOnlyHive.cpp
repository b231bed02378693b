/*
 * Makes a SQLite file read-only by changing one byte of its header, and checks an unregistration
 * run against it. The constructor keeps the byte it replaced and the destructor writes it back, so
 * the change lasts as long as the object. ExpectInstallerUnregistration holds such an object just
 * around the child's run.
 */
#include "testing/support/ReadOnlyHive.h"

#include "platform/registry/Hives.h"
#include "testing/support/RunProgram.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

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
    // A stream needs a seek between reading and writing, and the read has moved the position on to
    // 19.
    file.seekp(kWriteVersionOffset);
    file.put(version);
    EXPECT_TRUE(file.good()) << m_file;
    return old;
}

void ExpectInstallerUnregistration(const std::string &seedTool, const std::string &library, bool hiveReadOnly,
                                   bool succeeds)
{
    std::optional<CReadOnlyHive> readOnly;
    if (hiveReadOnly)
        readOnly.emplace();
    const SProgramRun run = RunProgram({seedTool, "unregister", library});
    // Restores the header as soon as the child has ended, before the checks; on an empty optional
    // this does nothing.
    readOnly.reset();
    EXPECT_EQ(run.exitCode == 0, succeeds) << run.output;
    if (!succeeds) {
        EXPECT_NE(run.output.find(library + ": DllUnregisterServer failed"), std::string::npos) << run.output;
    }
}

} // namespace testing_support
