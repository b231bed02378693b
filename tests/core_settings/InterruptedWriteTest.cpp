// A process killed while it writes the user's settings leaves them as they were or as the write
// made them, never a mixture: each writing operation runs in a child process that is killed
// right after its first registry write, then after its second, and so on to its last.

#include "SettingsFixture.h"

#include <algorithm>
#include <csignal>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

using namespace settings_test;

namespace {

// Of the child process: registry writes seen so far, and the one after which it dies (0: none).
int g_interruptedWrites = 0;
int g_interruptAfterWrite = 0;

void CountOrInterruptWrite()
{
    if (++g_interruptedWrites == g_interruptAfterWrite)
        ::raise(SIGKILL);
}

// The user as the write finds them: every value that a save or the version check writes or
// deletes is there, with a value that neither writes.
std::string OldUser(const std::string &version)
{
    return std::string("[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel]\n\"version\"=\"") + version +
           "\"\n\"revision\"=dword:00000003\n"
           "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings]\n"
           "\"autoReconnect\"=dword:00000000\n\"autoLoginStartup\"=dword:00000000\n"
           "\"useToast\"=dword:00000001\n\"saveUsername\"=dword:00000001\n\"username\"=\"old-user\"\n"
           "\"savePassword\"=dword:00000001\n\"password\"=\"0123ABCD\"\n"
           "\"hostAddress\"=\"old.example.com\"\n\"hostPort\"=\"2208\"\n\"secureHostPort\"=\"7001\"\n"
           "\"useSecureConn\"=dword:00000000\n\"dialOutPrefix\"=\"9\"\n"
           "\"webPopURL\"=\"http://old.example.com/pop\"\n\"LDAPDirectoryName\"=\"old-ldap\"\n"
           "\"olIntegration\"=dword:00000001\n\"useProxy\"=dword:00000000\n\"proxyType\"=dword:00000001\n"
           "\"proxyServer\"=\"old-proxy\"\n\"proxyPort\"=\"8080\"\n"
           "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\History]\n\"dial1\"=\"5550100\"\n"
           "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language]\n"
           "\"langExt\"=\"fr\"\n\"langSync\"=dword:00000000\n";
}

// What the user entered instead: every saved value differs.
constexpr const char *kNewUser = "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings]\n"
                                 "\"autoReconnect\"=dword:00000001\n\"useToast\"=dword:00000000\n"
                                 "\"username\"=\"new-user\"\n\"password\"=\"4567CDEF\"\n"
                                 "\"hostAddress\"=\"new.example.com\"\n\"hostPort\"=\"2300\"\n"
                                 "\"secureHostPort\"=\"7443\"\n\"useSecureConn\"=dword:00000001\n"
                                 "\"dialOutPrefix\"=\"0\"\n\"webPopURL\"=\"http://new.example.com/pop\"\n"
                                 "\"LDAPDirectoryName\"=\"new-ldap\"\n\"olIntegration\"=dword:00000000\n"
                                 "\"useProxy\"=dword:00000001\n\"proxyServer\"=\"new-proxy\"\n"
                                 "\"proxyPort\"=\"3128\"\n"
                                 "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language]\n"
                                 "\"langExt\"=\"de\"\n\"langSync\"=dword:00000001\n";

class InterruptedWriteTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        SeedInstalled("20.0.29", 3);
        Seed("[HKLM\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings]\n\"hostPort\"=\"2210\"\n"
             "\"useToast\"=dword:00000000\n");
        Initialize();
    }

    static void SetUserState(const std::string &text) { Seed(std::string("[-") + kUserState + "]\n" + text); }

    // Runs `write` in a child process that is killed after its registry write number
    // `interruptAfter` (0: never); gives the number of writes of a run that was not killed.
    static int RunInChild(const std::function<void()> &write, int interruptAfter)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            g_interruptAfterWrite = interruptAfter;
            platform::registry::SetRegistryWriteHook(&CountOrInterruptWrite);
            write();
            ::_exit(std::min(g_interruptedWrites, 255));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (interruptAfter == 0) {
            EXPECT_TRUE(WIFEXITED(status));
            return WIFEXITED(status) ? WEXITSTATUS(status) : 0;
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "write " << interruptAfter;
        return 0;
    }

    // Kills `write` after each of its registry writes in turn: the user's settings must be all
    // those of `before` or all those that the whole write leaves.
    void ExpectAllOrNothing(const std::string &before, const std::function<void()> &write)
    {
        SetUserState(before);
        const std::string old = UserState();
        const int writes = RunInChild(write, 0);
        const std::string complete = UserState();
        ASSERT_NE(complete, old);
        ASSERT_GT(writes, 1);
        ASSERT_LT(writes, 255);
        for (int interruptAfter = 1; interruptAfter <= writes; ++interruptAfter) {
            SetUserState(before);
            RunInChild(write, interruptAfter);
            const std::string left = UserState();
            EXPECT_TRUE(left == old || left == complete)
                << "killed after write " << interruptAfter << " of " << writes << ", the user has:\n"
                << left;
        }
    }
};

} // namespace

TEST_F(InterruptedWriteTest, AKilledSaveOfTheOptionsLeavesAllOldOrAllNewValues)
{
    SetUserState(OldUser("20.0.29") + kNewUser);
    COptionsConfig entered;
    m_model.LoadUserSettings(entered);
    ExpectAllOrNothing(OldUser("20.0.29"), [&] {
        COptionsConfig options = entered;
        // The user also chose the installer's language: its values go in the same save.
        options.GetGeneralConfig().SetInstallerLanguage({"custom", "tlh", "Klingon"});
        m_model.SaveUserSettings(options);
    });
}

TEST_F(InterruptedWriteTest, AKilledVersionCheckLeavesTheOldUserOrTheNewInstallersSettings)
{
    ExpectAllOrNothing(OldUser("20.0.28"), [] {
        CApplicationDataModel model;
        model.Initialize(kProduct, kProgram);
    });
}

TEST_F(InterruptedWriteTest, AKilledSaveOfAHistoryLeavesItsOldListOrItsNewOne)
{
    const std::string before = OldUser("20.0.29") +
                               "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\History]\n"
                               "\"searchKey1\"=\"old one\"\n\"searchKey2\"=\"old two\"\n"
                               "\"dialedNumber1\"=\"5550100\"\n\"dialedNumber2\"=\"5550101\"\n";
    ExpectAllOrNothing(before, [&] { m_model.SaveSearchMRU({u"new one", u"new two", u"new three"}); });
    ExpectAllOrNothing(before, [&] { m_model.SaveDialMRU({"5550199", "5550198", "5550197"}); });
}
