// The stand-in MAPI library found as a loader finds it, through the mail clients of the machine
// hive: an expandable path, a second copy with profiles of its own, the build a loader must
// refuse, and a loader in another process whose use the record tells.

#include "tests/hosts/mapi_provider/ProviderFixture.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include <fcntl.h>

#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves it to the program to declare this. It is handed to posix_spawn, so the child runs
// with the environment this process has at that moment.
extern char **environ;

namespace mapi_provider_tests {
namespace {

using ProviderRegistryTest = ProviderTest;

Lines Profiles(const Lines &walk)
{
    // The search is anchored at position 0 and the prefix ends in a space, so only lines that
    // start with that word are kept, in the order of the walk.
    Lines profiles;
    for (const std::string &line : walk)
        if (line.rfind("profile ", 0) == 0)
            profiles.push_back(line);
    return profiles;
}

// Runs `arguments` to its end with its output in `output`; its exit status, or -1.
int RunToEnd(const std::vector<std::string> &arguments, const std::string &output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is redirected; error output still goes where the test's own does.
    // Truncating means a second run with the same file replaces the first one's text.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char *> argv;
    // The argument array wants non-const pointers. They point into the caller's strings, which
    // outlive the call, and the array must end with a null pointer.
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    // No PATH search is done, so the first argument must be the path of the program. The result is
    // an error number, with 0 for success.
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // If the spawn failed there is no child, and the short circuit skips the wait. A child ended
    // by a signal also gives -1 below, so -1 cannot be mistaken for an exit status.
    if (spawned != 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ProviderRegistryTest, AnExpandableDLLPathExAndAPlainDLLPathBothLeadToTheLibrary)
{
    const std::filesystem::path provider(ProviderPath());
    ASSERT_EQ(setenv("QX_TEST_MAPI_FOLDER", provider.parent_path().c_str(), 1), 0);
    // With the library at /b/lib.so the value stored is %QX_TEST_MAPI_FOLDER%/lib.so, and the
    // lookup must give /b/lib.so again.
    ASSERT_TRUE(RegisterMailClient("Stand-in Mail", "%QX_TEST_MAPI_FOLDER%/" + provider.filename().string(),
                                   "DLLPathEx", true));
    ASSERT_TRUE(RegisterMailClient("Older Mail", ProviderPath(), "DLLPath"));
    EXPECT_EQ(RegisteredLibraryPath("Stand-in Mail"), ProviderPath());
    EXPECT_EQ(RegisteredLibraryPath("Older Mail"), ProviderPath());
    EXPECT_EQ(RegisteredLibraryPath("No Such Mail"), "");

    WriteContacts({Contact("Ann Archer", "01")});
    // The variable has to be set until the path has been looked up. After that the library is
    // loaded by its full path, so the walk does not need it. No layout is written, and the walk
    // still shows one default profile.
    Load(RegisteredLibraryPath("Stand-in Mail"));
    unsetenv("QX_TEST_MAPI_FOLDER");
    EXPECT_EQ(Profiles(Walk()), (Lines{"profile Outlook default"}));
}

TEST_F(ProviderRegistryTest, ASecondCopyForAnotherMailClientShowsItsOwnProfilesAndCountsApart)
{
    const std::string copy = StateRootPath() + "/othermail.so";
    // The loader gives the same instance for the same file, so a second set of counts needs a file
    // of its own.
    std::filesystem::copy_file(ProviderPath(), copy);
    ASSERT_TRUE(RegisterMailClient("Stand-in Mail", ProviderPath()));
    ASSERT_TRUE(RegisterMailClient("Other Mail", copy));
    const std::string ownName = std::filesystem::path(ProviderPath()).filename().string();
    // A profile without the library option is shown by both copies, and one with it only by the
    // copy whose file name matches. Outlook is thus common, Work belongs to the first and Travel
    // to the second.
    WriteLayout({"profile\tOutlook\tdefault", "store\tMailbox\t00AA", "profile\tWork\tlibrary=" + ownName,
                 "store\tMailbox\t00AA", "profile\tTravel\tlibrary=othermail.so", "store\tMailbox\t00AA",
                 "folder\t00AA\tContacts\tIPF.Contact\t0A03"});
    WriteContacts({Contact("Ann Archer", "01")});

    CProviderLibrary &first = Load(RegisteredLibraryPath("Stand-in Mail"));
    // The fixture keeps its libraries behind pointers, so loading another leaves the first
    // reference valid. The fixture's own walk uses the first one, hence the explicit walks below.
    CProviderLibrary &second = Load(RegisteredLibraryPath("Other Mail"));
    ASSERT_NE(first.Function("MAPIInitialize"), second.Function("MAPIInitialize"));
    EXPECT_EQ(Profiles(CMapiWalk(first).Run()), (Lines{"profile Outlook default", "profile Work"}));
    ASSERT_EQ(second.Initialize(nullptr), S_OK); // the other copy's use is its own
    EXPECT_EQ(first.Accounting().initialized, 0);
    EXPECT_EQ(second.Accounting().initialized, 1);
    second.Uninitialize();
    EXPECT_EQ(Profiles(CMapiWalk(second).Run()), (Lines{"profile Outlook default", "profile Travel"}));
    // Each copy logs on once for each of its two profiles. A shared count would show 4 here.
    EXPECT_EQ(first.Accounting().logons, 2);
    EXPECT_EQ(second.Accounting().logons, 2);
}

TEST_F(ProviderRegistryTest, TheBuildWithoutMAPIAdminProfilesLacksOnlyThatFunction)
{
    // Built directly and not through the fixture's Load, which expects a usable library and would
    // fail the test.
    const CProviderLibrary library(ProviderWithoutAdminPath());
    EXPECT_EQ(library.Function("MAPIAdminProfiles"), nullptr);
    EXPECT_NE(library.Initialize, nullptr);
    EXPECT_NE(library.Uninitialize, nullptr);
    EXPECT_NE(library.LogonEx, nullptr);
    EXPECT_NE(library.FreeBuffer, nullptr);
    EXPECT_FALSE(library.Usable());
}

TEST_F(ProviderRegistryTest, TheAccountingLineOfALoaderInAnotherProcessIsInTheRecord)
{
    ASSERT_TRUE(RegisterMailClient("Stand-in Mail", ProviderPath()));
    WriteContacts({Contact("Ann Archer", "01", {"", "5550001"}), Contact("Bob Baker", "02")});
    // The calls are listed only with this switch, and the switches are read at MAPIInitialize, so
    // it must be set before the child starts.
    Switch({"record calls"});
    const std::string output = StateRootPath() + "/walk.txt";
    ASSERT_EQ(RunToEnd({WalkProgramPath(), "Stand-in Mail"}, output), 0);

    const Lines walk = [&] {
        Lines lines;
        std::istringstream text(testing_support::ReadFileText(output));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }();
    // The fields after the two ids are separated by semicolons, with "-" for a missing value:
    // Ann's first number is empty and her second is 5550001.
    EXPECT_NE(std::find(walk.begin(), walk.end(), "item 01 00AA Ann Archer;Ann;Archer;-;5550001;-;-;-"), walk.end());
    // This process never loads the library here, so the single record can only come from the
    // child.
    ASSERT_EQ(Records().size(), 1u);
    const auto accounting = mapi_provider::ParseMapiAccounting(Records().back());
    ASSERT_TRUE(accounting) << Records().back();
    EXPECT_TRUE(accounting->Balanced()) << Records().back();
    EXPECT_EQ(accounting->logons, 1);
    EXPECT_EQ(accounting->freeErrors, 0);
    ASSERT_FALSE(accounting->calls.empty());
    EXPECT_EQ(accounting->calls.front(), "MAPIInitialize");
    EXPECT_EQ(accounting->calls.back(), "MAPIUninitialize");
    EXPECT_NE(std::find(accounting->calls.begin(), accounting->calls.end(), "MAPILogonEx Outlook"),
              accounting->calls.end());

    // Exit status 1 comes from the program itself, as a failed start would give -1.
    EXPECT_EQ(RunToEnd({WalkProgramPath(), "No Such Mail"}, output), 1);
}

} // namespace
} // namespace mapi_provider_tests
