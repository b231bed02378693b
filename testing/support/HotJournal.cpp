/*
 * Leaves the machine hive with an unfinished SQLite write by killing a forked child inside an open
 * transaction. The child stores its values, reports over a pipe with one byte and pauses; the
 * parent waits for that byte before it kills, then reaps the child and checks that the journal
 * file is there.
 */
#include "testing/support/HotJournal.h"

#include "platform/registry/Hives.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryTransaction.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {
namespace {

// More than SQLite's default page cache of about 2 MB.
constexpr int kValues = 4000;
// 4000 values of 1000 bytes are 4,000,000 bytes, about twice the cache.
constexpr std::size_t kValueSize = 1000;

// The killed step's part, in the child: begins the write, says whether it could, and waits.
[[noreturn]] void WriteUntilKilled(int ready)
{
    namespace reg = platform::registry;
    const reg::KeyPath scratch = {"SOFTWARE", "Installer Scratch"};
    // SIGKILL runs no destructors, so this object never gets to end the transaction.
    reg::CRegistryTransaction install(reg::InstallerMachineHive());
    bool created = false;
    bool written = reg::InstallerMachineHive().CreateKey(scratch, created) == ERROR_SUCCESS;
    for (int index = 0; index < kValues && written; ++index) {
        const reg::RegistryValueData value{"value" + std::to_string(index), REG_BINARY,
                                           std::vector<BYTE>(kValueSize, BYTE(index))};
        written = reg::InstallerMachineHive().SetValue(scratch, value) == ERROR_SUCCESS;
    }
    (void)!::write(ready, written ? "w" : "f", 1);
    ::pause();
    ::_exit(0);
}

} // namespace

void KillAnInstallerStepMidWrite()
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t step = ::fork();
    ASSERT_GE(step, 0);
    if (step == 0)
        WriteUntilKilled(ready[1]);
    ::close(ready[1]);
    char written = 0;
    // Not fatal, so that a child which sent nothing is still killed and reaped below; written then
    // stays 0 and fails the later check.
    EXPECT_EQ(::read(ready[0], &written, 1), 1);
    ::close(ready[0]);
    ::kill(step, SIGKILL);
    ::waitpid(step, nullptr, 0);
    ASSERT_EQ(written, 'w');
    ASSERT_TRUE(std::filesystem::exists(platform::registry::MachineHiveFile() + "-journal"));
}

} // namespace testing_support
