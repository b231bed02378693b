// A hive whose storage fails: every write that was not stored is named, with why, on standard
// error and in the logs; what a failed write leaves is the value before it or after it, never
// less; and the storage fault seam that the settings sweeps use fails what it says it fails.

#include "RegistryTestSupport.h"

#include "platform/registry/HiveFaultLog.h"
#include "platform/registry/HiveStorageFaults.h"
#include "platform/registry/Hives.h"
#include "platform/registry/RegistryNoWait.h"
#include "platform/registry/RegistryTransaction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

using namespace registry_test;
using namespace platform::registry;
using testing::HasSubstr;

namespace {

constexpr const char *kKey = "Software\\QuorVel\\QX Vistrel\\User Settings";

class HiveStorageFaultTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Create(HKEY_CURRENT_USER, kKey, m_key), ERROR_SUCCESS);
        ASSERT_EQ(SetString(m_key, "hostAddress", "old.example.com"), ERROR_SUCCESS);
    }
    void TearDown() override { ClearHiveStorageFault(); }

    std::string Host() const
    {
        const Value value = Read(m_key, "hostAddress");
        return value.status == ERROR_SUCCESS ? std::string(value.data.begin(), value.data.end() - 1)
                                             : "<failed>";
    }

    Key m_key;
};

// A write of the hive while the seam fails its storage: the write's result, what it said, and
// what of that the user is to be told.
struct SFailedWrite {
    LSTATUS status;
    std::string said;
    std::string told;
};

SFailedWrite WriteHost(HKEY key, const SStorageFault &fault, bool waits = true)
{
    SetHiveStorageFault(UserHiveFile(), fault);
    const std::size_t toldBefore = HiveFaultsForTheUser().size();
    testing::internal::CaptureStderr();
    std::optional<CRegistryNoWait> noWait;
    if (!waits)
        noWait.emplace();
    const LSTATUS status = SetString(key, "hostAddress", "new.example.com");
    noWait.reset();
    SFailedWrite write{status, testing::internal::GetCapturedStderr(), ""};
    const std::vector<std::string> told = HiveFaultsForTheUser();
    for (std::size_t line = toldBefore; line < told.size(); ++line)
        write.told += told[line];
    return write;
}

} // namespace

// Every failed write is named in the log; the user is told of it too, unless the write was made
// not to wait for another process and only found it writing (the next start makes it).
TEST_F(HiveStorageFaultTest, AWriteThatFailsIsNamedWithWhyAndLeavesTheOldValue)
{
    constexpr EStorageFault Busy = EStorageFault::Busy, IoError = EStorageFault::IoError;
    constexpr const char *kNotWaited =
        "another process is writing the hive, and this write does not wait for it";
    const struct {
        const char *name;
        SStorageFault fault;
        bool waits;
        const char *why;
        bool told;
    } cases[] = {
        {"another process holds the hive past its wait", {1, Busy}, true, "database is locked", true},
        {"the disk fails every operation", {1, IoError, true}, true, "disk I/O error", true},
        {"another process holds the hive, and the write does not wait", {1, Busy}, false, kNotWaited, false},
        {"the disk fails every operation, and the write does not wait", {1, IoError, true}, false, "disk I/O error",
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SFailedWrite write = WriteHost(m_key, c.fault, c.waits);
        EXPECT_EQ(write.status, ERROR_REGISTRY_IO_FAILED);
        EXPECT_TRUE(HiveStorageFaultHit());
        const std::string named =
            "did not store the value \"hostAddress\" of \"" + std::string(kKey) + "\" (" + c.why + ")";
        EXPECT_THAT(write.said, HasSubstr(named));
        EXPECT_EQ(write.told.find(named) != std::string::npos, c.told) << write.told;
        ClearHiveStorageFault();
        EXPECT_EQ(Host(), "old.example.com");
    }
}

TEST_F(HiveStorageFaultTest, ABusyHiveStillReadsWhatIsStored)
{
    SetHiveStorageFault(UserHiveFile(), {1, EStorageFault::Busy});
    EXPECT_EQ(Host(), "old.example.com");
    EXPECT_FALSE(HiveStorageFaultHit());
}

TEST_F(HiveStorageFaultTest, ATransactionThatCannotBeginNamesEachWriteAndItsCommit)
{
    SetHiveStorageFault(UserHiveFile(), {1, EStorageFault::Busy});
    testing::internal::CaptureStderr();
    {
        CRegistryTransaction save(UserHive());
        EXPECT_EQ(SetString(m_key, "hostAddress", "new.example.com"), ERROR_REGISTRY_IO_FAILED);
        EXPECT_EQ(SetString(m_key, "hostPort", "2300"), ERROR_REGISTRY_IO_FAILED);
        EXPECT_FALSE(save.Commit());
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_THAT(said, HasSubstr("did not store the value \"hostAddress\""));
    EXPECT_THAT(said, HasSubstr("did not store the value \"hostPort\""));
    EXPECT_THAT(said, HasSubstr("did not store a transaction of several writes"));
    EXPECT_THAT(said, HasSubstr("database is locked"));
}

// An I/O error at each operation of a write in turn: the value is the old one or the new one,
// and the hive works again once the disk does.
TEST_F(HiveStorageFaultTest, AnIoErrorAtEachStepOfAWriteLeavesTheOldOrTheNewValue)
{
    WriteHost(m_key, {0, EStorageFault::None});
    const long operations = HiveStorageOperations();
    ASSERT_GT(operations, 2);
    for (long at = 1; at <= operations; ++at) {
        ASSERT_EQ(SetString(m_key, "hostAddress", "old.example.com"), ERROR_SUCCESS);
        const SFailedWrite write = WriteHost(m_key, {at, EStorageFault::IoError});
        const std::string left = Host();
        ClearHiveStorageFault();
        EXPECT_TRUE(left == "old.example.com" || left == "new.example.com" || left == "<failed>")
            << "fault at operation " << at << " of " << operations << ": " << left;
        EXPECT_EQ(Host(), write.status == ERROR_SUCCESS ? "new.example.com" : "old.example.com")
            << "fault at operation " << at << " of " << operations;
    }
}
