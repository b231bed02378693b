// A hive whose file cannot be read is named: once per process, on standard error, with what is
// wrong with it; and the file is left as it is.

#include "RegistryTestSupport.h"

#include "platform/registry/HiveFaultLog.h"
#include "platform/registry/Hives.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace registry_test;
using testing::HasSubstr;

namespace {

struct SUnreadableHive {
    const char *name;
    std::string (*file)();
    HKEY root;
};

const SUnreadableHive kUnreadableHives[] = {
    {"the user hive", &platform::registry::UserHiveFile, HKEY_CURRENT_USER},
    {"the machine hive", &platform::registry::MachineHiveFile, HKEY_LOCAL_MACHINE},
};

int Occurrences(const std::string &text, const std::string &part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// A file in the hive's place that is not a database.
std::string SpoilHive(const std::string &file)
{
    std::string bytes;
    while (bytes.size() < 8192)
        bytes += "These bytes were put where the registry keeps its hive.\n";
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    testing_support::WriteFileText(file, bytes);
    return bytes;
}

std::vector<std::string> &LoggedHiveFaults()
{
    static std::vector<std::string> lines;
    return lines;
}

void LogHiveFaultForTest(const std::string &line) { LoggedHiveFaults().push_back(line); }

// How many lines the log was given that name the file.
int LoggedFor(const std::string &file)
{
    int count = 0;
    for (const std::string &line : LoggedHiveFaults())
        count += line.find(file) != std::string::npos;
    return count;
}

// A spoilt hive under a fresh state root, read twice; gives its file.
std::string ReadASpoiltHive(const SUnreadableHive &hive)
{
    const std::string file = hive.file();
    SpoilHive(file);
    for (int attempt = 0; attempt < 2; ++attempt) {
        Key key;
        Open(hive.root, "Software", KEY_READ, key);
    }
    return file;
}

} // namespace

TEST(UnreadableHiveTest, AHiveThatIsNotADatabaseIsNamedOnceAndLeftAsItIs)
{
    for (const SUnreadableHive &hive : kUnreadableHives) {
        SCOPED_TRACE(hive.name);
        testing_support::ScopedStateRoot root;
        const std::string file = hive.file();
        const std::string bytes = SpoilHive(file);

        testing::internal::CaptureStderr();
        for (int attempt = 0; attempt < 3; ++attempt) {
            Key key;
            EXPECT_NE(Open(hive.root, "Software\\QuorVel", KEY_READ, key), ERROR_SUCCESS);
            Key created;
            EXPECT_NE(Create(hive.root, "Software\\QuorVel", created), ERROR_SUCCESS);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Occurrences(said, file), 1) << said;
        EXPECT_THAT(said, HasSubstr("file is not a database"));
        EXPECT_THAT(said, HasSubstr("left as it is"));
        EXPECT_EQ(testing_support::ReadFileText(file), bytes);
    }
}

// A log added late (the product opens its log after reading its settings) is given what was
// reported before, then each later line, once; a removed log is given nothing more.
TEST(UnreadableHiveTest, ALogIsGivenEachLineOnceWhetherReportedBeforeOrAfterItWasAdded)
{
    using namespace platform::registry;
    const auto spoilt = [](const SUnreadableHive &hive) {
        testing_support::ScopedStateRoot root;
        return ReadASpoiltHive(hive);
    };
    const std::string before = spoilt(kUnreadableHives[0]);
    AddHiveFaultLog(&LogHiveFaultForTest);
    const std::string after = spoilt(kUnreadableHives[1]);
    RemoveHiveFaultLog(&LogHiveFaultForTest);
    const std::string removed = spoilt(kUnreadableHives[0]);

    EXPECT_EQ(LoggedFor(before), 1);
    EXPECT_EQ(LoggedFor(after), 1);
    EXPECT_EQ(LoggedFor(removed), 0);
}
