// A hive that cannot be read is named in the product's log once, whether the registry met it
// before the log was opened (the settings are read first) or after.

#include "SettingsFixture.h"

#include "platform/registry/Hives.h"

#include <filesystem>

using namespace settings_test;

namespace {

struct SBrokenHive {
    const char *name;
    // A function, not a stored path: the table is filled before a test has its own state root, so
    // the path is asked for inside the loop, once the root stands.
    std::string (*file)();
};

const SBrokenHive kBrokenHives[] = {
    {"the user hive", &platform::registry::UserHiveFile},
    {"the machine hive", &platform::registry::MachineHiveFile},
};

int CountIn(const std::string &text, const std::string &part)
{
    int count = 0;
    // The search goes on after the whole match, so overlapping matches count once: "aa" in "aaa"
    // gives 1. An empty part would never move the search on, so callers must pass some text.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::string LineWith(const std::string &text, const std::string &part)
{
    const std::size_t at = text.find(part);
    if (at == std::string::npos)
        return {};
    // On the first line rfind finds no line break and returns npos; adding 1 wraps that to 0, the
    // start of the text. On a last line without a break, the length below is too large and substr
    // cuts it to the end.
    const std::size_t start = text.rfind('\n', at) + 1;
    return text.substr(start, text.find('\n', at) - start);
}

using UnreadableHiveLogTest = SettingsTest;

} // namespace

TEST_F(UnreadableHiveLogTest, AHiveThatCannotBeReadIsNamedInTheLogOnce)
{
    for (const SBrokenHive &hive : kBrokenHives)
        for (const bool logFirst : {false, true}) {
            SCOPED_TRACE(std::string(hive.name) + (logFirst ? ", log opened first" : ", log opened later"));
            testing_support::ScopedStateRoot root;
            const std::string file = hive.file();
            std::filesystem::create_directories(std::filesystem::path(file).parent_path());
            testing_support::WriteFileText(file, std::string(4096, 'x'));
            if (logFirst)
                StartLog();
            CApplicationDataModel model;
            model.Initialize(kProduct, kProgram);
            if (!logFirst)
                StartLog();
            COptionsConfig options;
            model.LoadUserSettings(options);
            const std::string log = StopLog();
            EXPECT_EQ(CountIn(log, file), 1) << log;
            EXPECT_NE(LineWith(log, file).find("file is not a database"), std::string::npos) << log;
        }
}
