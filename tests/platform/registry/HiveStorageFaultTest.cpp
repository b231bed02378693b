// A hive whose storage fails: every write that was not stored is named, with why, on standard
// error and in the logs; what a failed write leaves is the value before it or after it, never
// less; and the storage fault seam that the settings sweeps use fails what it says it fails.

#include "RegistryTestSupport.h"

#include "platform/registry/HiveFaultLog.h"
#include "platform/registry/HiveStorageFaults.h"
#include "platform/registry/Hives.h"
#include "platform/registry/RegistryTransaction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

// A write of the hive while the seam fails its storage: the write's result and what it said.
struct SFailedWrite {
    LSTATUS status;
    std::string said;
};

SFailedWrite WriteHost(HKEY key, const SStorageFault &fault)
{
    SetHiveStorageFault(UserHiveFile(), fault);
    testing::internal::CaptureStderr();
    const LSTATUS status = SetString(key, "hostAddress", "new.example.com");
    return {status, testing::internal::GetCapturedStderr()};
}

} // namespace

TEST_F(HiveStorageFaultTest, AWriteThatFailsIsNamedWithWhyAndLeavesTheOldValue)
{
    const struct {
        const char *name;
        SStorageFault fault;
        const char *why;
    } cases[] = {
        {"another process holds the hive past its wait", {1, EStorageFault::Busy}, "database is locked"},
        {"the disk fails every operation", {1, EStorageFault::IoError, true}, "disk I/O error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SFailedWrite write = WriteHost(m_key, c.fault);
        EXPECT_EQ(write.status, ERROR_REGISTRY_IO_FAILED);
        EXPECT_TRUE(HiveStorageFaultHit());
        EXPECT_THAT(write.said, HasSubstr("did not store the value \"hostAddress\" of \"" +
                                          std::string(kKey) + "\" (" + c.why + ")"));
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
