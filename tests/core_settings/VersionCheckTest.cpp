/*
 * Exercises the version check that the settings store runs when it initialises, by comparing the
 * version and revision the installer left under HKLM with those recorded under HKCU. A test seeds
 * both sides as registry text, runs Initialize, and then reads back the registry, the captured log
 * and, in some tests, the certificate stores. Seeding has to come before Initialize, and the log
 * has to be started before it and stopped after it. Tests that loop over independent cases delete
 * the user's registry tree at the end of each round, so that no round sees the previous one's
 * version. The race between two starting programs is staged with forked children, steered one byte
 * at a time over pipes.
 */
#include "SettingsFixture.h"

#include "core/SecurityManager.h"
#include "platform/tls/CertificateStore.h"
#include "testing/support/Deadline.h"
#include "testing/support/TestCertificate.h"

#include <csignal>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace settings_test;
using platform::tls::CCertificateStore;

namespace {

// "Legacy p@ss 1" stored under the legacy pass phrase by an earlier release.
constexpr const char *kLegacyStored =
    "549AA929EE145F5099C630B0C3DD2BA8807C8147A967CAC0271C425FB0941D89F3F868B604EDE6"
    "5E25A8B3E2E283C076703BA17AB40A6670";

// The seeded values overlap so that one read tells what happened. hostPort is 1111 for the user
// and 2300 for the installer, so it shows whether the installer's settings were copied;
// hostAddress exists only on the user's side, so it shows whether the user's settings were
// deleted. Changing either value means changing the expectations in nearly every test below.
class VersionCheckTest : public SettingsTest {
protected:
    // A user who has used the product: settings, language and history.
    static void SeedUserState()
    {
        Seed(std::string("[HKCU\\") + kUserKey +
             "]\n\"hostAddress\"=\"mine.example\"\n\"hostPort\"=\"1111\"\n");
        Seed(std::string("[HKCU\\") + kLanguageKey + "]\n\"langExt\"=\"it_IT\"\n");
        Seed(std::string("[HKCU\\") + kHistoryKey + "]\n\"dialedNumber1\"=\"5551234\"\n");
    }
    // The installer's user settings and whether the user's settings are kept on upgrades.
    static void SeedInstallerDefaults(int retain)
    {
        // The language sits in a subkey of the installer's settings, so a copy that skipped
        // subkeys would leave the user's it_IT in place of fr_FR. The three-byte blob is there for
        // the copy of a value that is neither text nor a number.
        Seed(std::string("[HKLM\\") + kUserKey + "]\n\"hostPort\"=\"2300\"\n\"useToast\"=dword:0\n" +
             "\"blob\"=hex:01,02,03\n[HKLM\\" + kUserKey + "\\Language]\n\"langExt\"=\"fr_FR\"\n");
        Seed(std::string("[HKLM\\") + kProductKey +
             "\\Application Settings]\n\"retainUserSettings\"=dword:" + Hex(retain) + "\n");
    }
    // Writes PEM text whatever extension the name carries. Call it before Initialize, since the
    // import is part of the check.
    void WriteCertificateFile(const std::string &name)
    {
        const auto cert = testing_support::MakeSelfSignedCertificate("telephony.example");
        testing_support::WriteFileText(GetBinFilePath(name), platform::tls::CertificateToPem(cert.get()));
    }
    // Gives 0 both for a store that cannot be opened and for one that is empty, so a test that
    // must tell the two apart has to call Open itself.
    static std::size_t StoreSize(const std::string &store)
    {
        const auto opened = CCertificateStore::Open(store);
        return opened ? opened->Certificates().size() : 0;
    }
    static std::optional<std::string> User(const std::string &value)
    {
        return StoredText(HKEY_CURRENT_USER, kUserKey, value);
    }
};

// Of a child process: the pipe it reports on and the one it is told on, and the registry write
// at which its check is held (0: none).
int g_reportTo = -1;
// Both descriptors are set after the fork, in the child's own copy of memory; in the test process
// they stay -1.
int g_toldBy = -1;
int g_holdAtWrite = 0;
// Registry writes seen by the hook so far. The count goes up before it is compared, so the first
// write is number 1 and a g_holdAtWrite of 0 matches none.
int g_writes = 0;

// The negation uses up the result of write, which compilers may otherwise warn about even under a
// cast to void. A lost report shows up in the parent as a failed Ready or Held.
void Report(char what) { (void)!::write(g_reportTo, &what, 1); }
// Blocks until the parent sends a byte; 0 stands for end of file or an error. The child keeps its
// own copy of the pipe's write end, so the parent closing its end does not wake it: a child still
// waiting is ended by the destructor's SIGKILL.
char Told()
{
    char what = 0;
    return ::read(g_toldBy, &what, 1) == 1 ? what : 0;
}
// With g_holdAtWrite at 2, the first write returns at once, the second reports 'h' and blocks in
// Told, and the third finds the count at 3 and passes. Since the count is not reset, the process
// is held at most once.
void HoldAtWrite()
{
    if (++g_writes != g_holdAtWrite)
        return;
    Report('h');
    Told();
}

// A process of the user that has started (its store initialised, the settings current) and runs
// the version check when told, writing its own log; `holdAtWrite`: the registry write of the check
// at which it waits, once, until released.
class CStartingProcess {
public:
    // The pipes are made before the fork so that both processes share them. The child lives
    // entirely inside this constructor and leaves through _exit, so it neither returns into the
    // test nor runs the destructors and exit handlers it inherited from the test process.
    CStartingProcess(const std::string &logName, int holdAtWrite) : m_logName(logName)
    {
        int report[2], tell[2];
        EXPECT_EQ(::pipe(report), 0);
        EXPECT_EQ(::pipe(tell), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            // The child writes on `report` and reads on `tell`; the parent keeps the opposite
            // ends.
            g_reportTo = report[1];
            g_toldBy = tell[0];
            g_holdAtWrite = holdAtWrite;
            CApplicationDataModel model;
            model.Initialize(kProduct, kProgram);
            // Sent only once Initialize is over, so the parent can change the registry after Ready
            // without disturbing the child's first check.
            Report('r');
            Told();
            // The log is opened only after the go-ahead, so it holds the entries of the check
            // below and none from Initialize.
            SetLogOptions(LOG_DEBUG, 1 << 22);
            OpenLogFile(logName);
            // Installed right before the check so that write number 1 is the check's own first
            // write; the writes of Initialize do not count towards holdAtWrite.
            platform::registry::SetRegistryWriteHook(&HoldAtWrite);
            model.CheckVersionSettings();
            platform::registry::SetRegistryWriteHook(nullptr);
            CloseLogFile();
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(tell[0]);
        // With the child's ends closed here, the child holds the last write end of the report
        // pipe. If it dies, the parent reads end of file instead of waiting for the timeout.
        m_reports = report[0];
        m_tell = tell[1];
    }
    ~CStartingProcess()
    {
        ::close(m_reports);
        ::close(m_tell);
        // A failed fork leaves m_pid at -1, and kill with -1 would signal every process the user
        // may signal. A child already reaped by Ended must not be signalled either, because its
        // number may have been given to another process. The waitpid after the kill keeps a zombie
        // from staying behind.
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // The calls follow the child's own order: Ready, Check, then Held and Release if it was given
    // a write to stop at, then Ended. Each report is one byte read in turn, so skipping Ready
    // would make Held read the 'r' and fail.
    bool Ready() { return Reported('r'); }
    // The child does not look at which byte arrives; 'g' and 'c' differ only for the reader of
    // this code.
    bool Check() { return Tell('g'); }
    bool Held() { return Reported('h'); }
    void Release() { Tell('c'); }
    // The process has ended by itself, having run its check.
    bool Ended()
    {
        int status = -1;
        // WNOHANG keeps the wait bounded, so a stuck child fails the test after 60 seconds rather
        // than hanging it. Call this once: the child is reaped here, and a second call would find
        // nothing to wait for, run out its time and set m_ended back to false.
        m_ended = testing_support::Eventually([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; },
                                              std::chrono::seconds(60));
        // A child killed by a signal fails WIFEXITED, so true means that it reached its own
        // _exit(0), after the check and after closing its log.
        return m_ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // Complete only after Ended, because the child closes the file just before it exits.
    std::string Log() const { return testing_support::ReadFileText(GetLogFilePath(m_logName)); }

private:
    bool Tell(char what) { return ::write(m_tell, &what, 1) == 1; }
    // Waits for one byte for a limited time and consumes it even if it is not the one expected.
    // When the child is gone, poll reports the hang-up, read returns 0 and the result is false
    // without the full wait.
    bool Reported(char what)
    {
        pollfd ready{m_reports, POLLIN, 0};
        char got = 0;
        return ::poll(&ready, 1, static_cast<int>(testing_support::PromptMs())) == 1 &&
               ::read(m_reports, &got, 1) == 1 && got == what;
    }

    std::string m_logName;
    pid_t m_pid = -1;
    int m_reports = -1;
    int m_tell = -1;
    // True once waitpid has collected the child, after which m_pid no longer belongs to this
    // object.
    bool m_ended = false;
};

} // namespace

// No user version is seeded, which is what makes this a first run. With retain 0 the user's own
// settings go, so hostAddress is missing afterwards; with retain 1 it survives. The history is
// deleted and the installer's values are copied over in both rounds.
TEST_F(VersionCheckTest, FirstRunResetsTheUserAndCopiesTheInstallersSettings)
{
    for (int retain : {0, 1}) {
        SeedUserState();
        SeedInstalled("20.0.29", 5);
        SeedInstallerDefaults(retain);
        Initialize();
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kProductKey, "version"), "20.0.29");
        EXPECT_EQ(StoredNumber(HKEY_CURRENT_USER, kProductKey, "revision"), 5);
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kHistoryKey));
        EXPECT_EQ(User("hostAddress"), retain ? std::optional<std::string>("mine.example") : std::nullopt);
        EXPECT_EQ(User("hostPort"), "2300") << "copied in either case";
        EXPECT_EQ(StoredNumber(HKEY_CURRENT_USER, kUserKey, "useToast"), 0);
        EXPECT_EQ(StoredNumber(HKEY_CURRENT_USER, kUserKey, "blob"), std::nullopt) << "3 bytes is no number";
        // The bytes must arrive unchanged: read as text they are the same three characters, while
        // the line above shows that they are not taken for a number.
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kUserKey, "blob"), std::string("\x01\x02\x03"));
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kLanguageKey, "langExt"), "fr_FR");
        // Without this the second round would find the version recorded by the first and would no
        // longer be a first run. It is an assertion because going on after a failed delete would
        // only give misleading results.
        ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\QuorVel"), ERROR_SUCCESS);
    }
}

// Everything a version change would touch is in place: a history, a hostPort that differs from the
// installer's, retain 0 and a certificate file. A check that acted by mistake would therefore
// change at least one of the values read below.
TEST_F(VersionCheckTest, TheSameVersionAndRevisionChangeNothing)
{
    SeedInstalled("20.0", 5);
    SeedUserVersion("20.0", 5);
    SeedInstallerDefaults(0);
    SeedUserState();
    WriteCertificateFile("ZRSCert.cer");
    StartLog();
    Initialize();
    const std::string log = StopLog();
    // The log joins version and revision with a dot, so "20.0" and 5 appear as 20.0.5.
    EXPECT_NE(log.find("No upgrade or downgrade available. CU Version: 20.0.5, LM Version: 20.0.5"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Nuking"), std::string::npos);
    EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kHistoryKey, "dialedNumber1"), "5551234");
    EXPECT_EQ(User("hostPort"), "1111");
    EXPECT_FALSE(CCertificateStore::Open("QX Vistrel")) << "no certificate import";
}

// Only the revision differs, 5 against 6, and that is enough for the full upgrade path. With
// retain 1 the user's settings are not deleted first, but installer values of the same name still
// overwrite them: hostAddress stays and hostPort turns from 1111 into 2300.
TEST_F(VersionCheckTest, ARevisionChangeKeepsRetainedSettingsCopiesDefaultsAndImportsCertificates)
{
    SeedInstalled("20.0", 6);
    SeedUserVersion("20.0", 5);
    SeedInstallerDefaults(1);
    SeedUserState();
    WriteCertificateFile("ZRSCert.cer");
    WriteCertificateFile("LDAPCert.cer");
    StartLog();
    Initialize();
    const std::string log = StopLog();
    EXPECT_NE(log.find("HKCU.UserSettings retained"), std::string::npos);
    EXPECT_NE(log.find("HKLM UserSettings are copied"), std::string::npos);
    EXPECT_EQ(User("hostAddress"), "mine.example");
    EXPECT_EQ(User("hostPort"), "2300") << "the installer's defaults are copied over";
    EXPECT_EQ(StoredNumber(HKEY_CURRENT_USER, kProductKey, "revision"), 6);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kHistoryKey));
    // Two certificate files were written and each of the two stores ends up with one certificate,
    // so the files do not go to the same store.
    EXPECT_EQ(StoreSize("QX Vistrel"), 1u);
    EXPECT_EQ(StoreSize("TrustedPublisher"), 1u);
    EXPECT_NE(log.find("ZRSCert is imported to current user"), std::string::npos);
    EXPECT_NE(log.find("ZRSCert is exported as ZRSCert.pem"), std::string::npos);
    // The text has to match the log entry letter for letter, its spelling included.
    EXPECT_NE(log.find("LDAP certifciate is imported"), std::string::npos);
}

// The user's 21.0 is newer than the installed 20.0. The recorded version still follows the
// installed one, so the next start compares equal.
TEST_F(VersionCheckTest, ADowngradeRewritesTheVersionAndDeletesTheHistoryOnly)
{
    SeedInstalled("20.0", 5);
    SeedUserVersion("21.0", 5);
    SeedInstallerDefaults(1);
    SeedUserState();
    Initialize();
    EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kProductKey, "version"), "20.0");
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kHistoryKey));
    EXPECT_EQ(User("hostPort"), "1111") << "nothing is copied";
    EXPECT_EQ(User("hostAddress"), "mine.example");
}

// Going from 12.0 to 20.0 crosses the limit of 13 below which stored passwords are examined. Only
// a value that the legacy phrase opens is rewritten; one already under the current phrase, or
// readable under neither, must stay byte for byte as it was.
TEST_F(VersionCheckTest, TheUpgradeReEncryptsOnlyPasswordsStoredUnderTheLegacyPhrase)
{
    const std::string current = CSecurityManager::Encrypt("Current p@ss");
    struct Case {
        const char *name;
        std::string stored;
        std::string plainAfter; // what the stored value decrypts to afterwards
        bool unchanged;         // byte for byte
    };
    // An empty plainAfter marks the values that cannot be decrypted, and the loop expects the log
    // message for exactly those. "cut" is the start of a valid value, 30 hex digits or 15 bytes,
    // so it is proper hex but incomplete.
    const Case cases[] = {
        {"legacy", kLegacyStored, "Legacy p@ss 1", false},
        {"current", current, "Current p@ss", true},
        {"undecipherable", "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF", "", true},
        {"not hex", "not a stored password !", "", true},
        {"cut", std::string(kLegacyStored).substr(0, 30), "", true},
    };
    for (const Case &c : cases) {
        SeedInstalled("20.0", 5);
        SeedUserVersion("12.0", 5);
        Seed(std::string("[HKCU\\") + kUserKey + "]\n\"password\"=\"" + c.stored + "\"\n");
        SeedInstallerDefaults(1);
        StartLog();
        Initialize(); // a corrupted password never stops start-up
        const std::string log = StopLog();
        EXPECT_NE(log.find("version < 13, so upgrading password algorithm and value."), std::string::npos);
        const std::optional<std::string> after = User("password");
        // Asserted because the value is dereferenced below.
        ASSERT_TRUE(after) << c.name;
        if (c.unchanged) {
            EXPECT_EQ(*after, c.stored) << c.name;
        } else {
            // A value that the legacy phrase no longer opens, but that Decrypt turns into the
            // right text, has really been encrypted anew.
            EXPECT_EQ(CSecurityManager::DecryptLegacy(*after), "")
                << c.name << ": now under the current phrase";
        }
        EXPECT_EQ(CSecurityManager::Decrypt(*after), c.plainAfter) << c.name;
        if (c.plainAfter.empty()) {
            EXPECT_NE(log.find("The stored password cannot be decrypted"), std::string::npos) << c.name;
        }
        SPortalLoginInfo info;
        // The login details must still load when the password in them cannot be decrypted.
        EXPECT_TRUE(m_model.GetPortalLoginInfo(info));
        ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\QuorVel"), ERROR_SUCCESS);
    }
}

// The installer's key has a revision but no version. The first start has to record something that
// later starts compare as equal; otherwise each start would count as a version change and delete
// the history again.
TEST_F(VersionCheckTest, AMissingInstalledVersionIsNotAVersionChangeOnEveryStart)
{
    Seed(std::string("[HKLM\\") + kProductKey + "]\n\"revision\"=dword:00000002\n");
    SeedInstallerDefaults(0);
    Initialize(); // the first start of the user
    SeedUserState();
    // Seeded after the first start, so that any later run of the password upgrade would show as a
    // changed value. Seeding adds to the key: hostAddress from SeedUserState is still expected
    // below.
    Seed(std::string("[HKCU\\") + kUserKey + "]\n\"password\"=\"" + kLegacyStored + "\"\n");
    for (int start = 2; start <= 3; ++start) {
        StartLog();
        // A new model each round stands for another start of the program, with the registry
        // carried over from the round before.
        CApplicationDataModel model;
        model.Initialize(kProduct, kProgram);
        const std::string log = StopLog();
        EXPECT_NE(log.find("No upgrade or downgrade available."), std::string::npos) << start;
        EXPECT_EQ(log.find("version < 13"), std::string::npos) << start;
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kHistoryKey, "dialedNumber1"), "5551234") << start;
        EXPECT_EQ(User("hostAddress"), "mine.example") << start;
        EXPECT_EQ(User("password"), kLegacyStored) << start;
    }
}

// A version or revision stored in another type than its own tells nothing about the release the
// settings were written with: no build of the store takes it for a first run or an upgrade. The
// user keeps every setting, the value is named in a warning and written again in its own type, and
// the next start finds nothing to do.
TEST_F(VersionCheckTest, AVersionOrRevisionOfAnotherTypeKeepsEverySettingAndIsWrittenAgainInItsType)
{
    struct Case {
        const char *name;
        const char *stored; // the user's version and revision in the registry's text form
        std::vector<const char *> named;
    };
    // In the last case the revision is also out of date, 4 against 5. With a version that cannot
    // be used this must not count as a revision change: only the version is named in a warning,
    // and nothing is deleted or copied.
    const Case cases[] = {
        {"version as a number", "\"version\"=dword:00000014\n\"revision\"=dword:00000005\n", {"version"}},
        {"version as bytes", "\"version\"=hex:32,30,2e,30\n\"revision\"=dword:00000005\n", {"version"}},
        {"revision as bytes", "\"version\"=\"20.0\"\n\"revision\"=hex:35,00\n", {"revision"}},
        {"both", "\"version\"=dword:00000014\n\"revision\"=hex:35,00\n", {"version", "revision"}},
        {"version as a number, another revision",
         "\"version\"=dword:00000014\n\"revision\"=dword:00000004\n",
         {"version"}},
    };
    const std::string password = CSecurityManager::Encrypt("s3cret");
    const std::pair<EStoreBuild, const char *> builds[] = {
        {EStoreBuild::Current, "No upgrade or downgrade available."},
        {EStoreBuild::OutlookAddIn, "No upgrade available."}};
    // The user's own settings, in the registry's text form: the account, the password, the server.
    const std::pair<const char *, std::string> settings[] = {
        {"username", "\"alice\""},          {"password", "\"" + password + "\""},
        {"savePassword", "dword:00000001"}, {"hostAddress", "\"pbx.mine\""},
        {"secureHostPort", "\"2300\""},     {"useSecureConn", "dword:00000001"}};
    std::string seeded = std::string("[HKCU\\") + kUserKey + "]\n";
    for (const auto &[name, form] : settings)
        seeded += std::string("\"") + name + "\"=" + form + "\n";
    for (const auto &[build, nothingToDo] : builds) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (build == EStoreBuild::Current ? ", this release" : ", the add-in"));
            SeedInstalled("20.0", 5);
            // With retain 0, mistaking this for a first run or an upgrade would delete the user's
            // settings, which the comparisons below would show.
            SeedInstallerDefaults(0);
            SeedUserState();
            Seed(seeded);
            Seed(std::string("[HKCU\\") + kProductKey + "]\n" + c.stored);
            StartLog();
            CApplicationDataModel(build).Initialize(kProduct, kProgram);
            const std::string log = StopLog();

            for (const auto &[name, form] : settings)
                EXPECT_EQ(StoredForm(kUserKey, name), form) << name;
            EXPECT_EQ(User("hostPort"), "1111");
            EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kLanguageKey, "langExt"), "it_IT");
            EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kHistoryKey, "dialedNumber1"), "5551234");
            for (const char *step : {"Nuking", "HKLM UserSettings are copied", "version < 13"})
                EXPECT_EQ(log.find(step), std::string::npos) << step << "\n" << log;
            for (const char *value : c.named) {
                // The search text spans the entry's header and the start of its message, so it
                // matches only a warning logged by the version check itself.
                const std::string warning =
                    std::string("| WARNING | CApplicationDataModel.CheckVersionSettings\n"
                                "The user's \"") +
                    value + "\"";
                EXPECT_NE(log.find(warning), std::string::npos) << warning << "\n" << log;
            }
            // Both values now equal the installed ones, whichever of them was damaged; in the last
            // case the revision goes from 4 to 5.
            EXPECT_EQ(StoredForm(kProductKey, "version"), "\"20.0\"");
            EXPECT_EQ(StoredForm(kProductKey, "revision"), "dword:00000005");

            StartLog();
            CApplicationDataModel(build).Initialize(kProduct, kProgram);
            const std::string next = StopLog();
            EXPECT_NE(next.find(nothingToDo), std::string::npos) << next;
            EXPECT_EQ(next.find("WARNING"), std::string::npos) << next;
            ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\QuorVel"), ERROR_SUCCESS);
        }
    }
}

// A revision stored as the decimal text of a number, or an installed one stored so, is read as
// that number, as any number setting is: the check finds nothing to do and keeps both as stored.
TEST_F(VersionCheckTest, ARevisionStoredAsDecimalTextIsReadAsItsNumberAndKept)
{
    Seed(std::string("[HKLM\\") + kProductKey + "]\n\"version\"=\"20.0\"\n\"revision\"=\"5\"\n");
    // The user's revision is an expandable string with a leading space. It still counts as 5,
    // equal to the installed "5", and must keep both its type and its space.
    Seed(std::string("[HKCU\\") + kProductKey + "]\n\"version\"=\"20.0\"\n\"revision\"=expand:\" 5\"\n");
    SeedInstallerDefaults(0);
    SeedUserState();
    StartLog();
    Initialize();
    const std::string log = StopLog();
    EXPECT_NE(log.find("No upgrade or downgrade available. CU Version: 20.0.5, LM Version: 20.0.5"),
              std::string::npos)
        << log;
    EXPECT_EQ(StoredForm(kProductKey, "revision"), "expand:\" 5\"");
    EXPECT_EQ(User("hostAddress"), "mine.example");
    EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kHistoryKey, "dialedNumber1"), "5551234");
}

// A user key that cannot be read says nothing of the release that wrote the settings: it is no
// first run. Every build leaves the settings as they are, logs the failure, and checks again at the
// next start.
TEST_F(VersionCheckTest, AFailedReadOfTheUserKeyDeletesNothingAndTheNextStartChecksAgain)
{
    const std::pair<EStoreBuild, const char *> builds[] = {
        {EStoreBuild::Current, "No upgrade or downgrade available."},
        {EStoreBuild::OutlookAddIn, "No upgrade available."}};
    for (const auto &[build, nothingToDo] : builds) {
        SCOPED_TRACE(build == EStoreBuild::Current ? "this release" : "the add-in");
        SeedInstalled("20.0", 5);
        SeedInstallerDefaults(0);
        SeedUserState();
        SeedUserVersion("20.0", 5);
        // Injected only after the seeding and cleared before the expectations, because both of
        // those use the same key.
        platform::registry::InjectRegistryFault(HKEY_CURRENT_USER, kProductKey,
                                                platform::registry::RegistryFault::Open);
        StartLog();
        CApplicationDataModel(build).Initialize(kProduct, kProgram);
        const std::string log = StopLog();
        platform::registry::ClearRegistryFaults();

        EXPECT_EQ(User("hostAddress"), "mine.example");
        EXPECT_EQ(User("hostPort"), "1111");
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kLanguageKey, "langExt"), "it_IT");
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kHistoryKey, "dialedNumber1"), "5551234");
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kProductKey, "version"), "20.0");
        for (const char *step : {"Nuking", "HKLM UserSettings are copied", "version < 13"})
            EXPECT_EQ(log.find(step), std::string::npos) << step << "\n" << log;
        EXPECT_NE(log.find("| ERROR   | CApplicationDataModel.CheckVersionSettings\n"
                           "The version of the user's settings could not be read"),
                  std::string::npos)
            << log;

        // With the fault gone and the stored version still 20.0.5, this start compares normally
        // and finds nothing to do.
        StartLog();
        CApplicationDataModel(build).Initialize(kProduct, kProgram);
        const std::string next = StopLog();
        EXPECT_NE(next.find(nothingToDo), std::string::npos) << next;
        ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\QuorVel"), ERROR_SUCCESS);
    }
}

// Two processes of the user start at the same time (the server program and an add-in), both
// finding settings of an older release: the version is read in the transaction that rewrites it,
// so only one of them upgrades the settings. The first is held inside its check, after its first
// reads, while the second runs its whole check.
TEST_F(VersionCheckTest, OfTwoProcessesStartingTogetherOnlyOneUpgradesTheUsersSettings)
{
    SeedInstalled("20.0", 5);
    SeedInstallerDefaults(0);
    SeedUserState();
    SeedUserVersion("20.0", 5);
    // The first process stops at the second registry write of its check; the second gets 0 and is
    // never held.
    CStartingProcess first("First_Log.txt", 2);
    CStartingProcess second("Second_Log.txt", 0);
    ASSERT_TRUE(first.Ready());
    ASSERT_TRUE(second.Ready());
    // Changed only once both are ready. They initialised with the installed 20.0, so neither
    // upgraded anything at that point; now both have an older version waiting for the check that
    // Check starts.
    SeedUserVersion("19.0", 5);

    ASSERT_TRUE(first.Check());
    ASSERT_TRUE(first.Held());
    ASSERT_TRUE(second.Check());
    ASSERT_TRUE(second.Ended());
    first.Release();
    ASSERT_TRUE(first.Ended());

    // Read after both have ended. Which process does the upgrade is left open: the logs are joined
    // and only the total counts, with retain 0 making an upgrade log "Nuking".
    const std::string logs = first.Log() + second.Log();
    std::size_t upgrades = 0;
    for (std::size_t at = logs.find("Nuking"); at != std::string::npos; at = logs.find("Nuking", at + 1))
        ++upgrades;
    EXPECT_EQ(upgrades, 1u) << "first:\n" << first.Log() << "second:\n" << second.Log();
    EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kProductKey, "version"), "20.0");
}

// The Outlook add-in's older build of the store: it acts on upgrades only, and a new revision
// alone copies nothing.
TEST_F(VersionCheckTest, TheOutlookAddInsBuildActsOnUpgradesOnly)
{
    struct Case {
        const char *name;
        const char *userVersion; // nullptr: the user's first run
        int userRevision;
        const char *installedVersion;
        int installedRevision;
        int retain;
        bool goesOn;  // version rewritten, history deleted
        bool copied;  // the installer's user settings copied
    };
    // A first run copies the installer's settings even with retain 1, while an upgrade copies them
    // only with retain 0. A newer revision, 18.0.3 to 18.0.4, counts as an upgrade; an older
    // version or revision leaves everything alone, unlike in the current build.
    const Case cases[] = {
        {"first run, retained", nullptr, 0, "18.0", 3, 1, true, true},
        {"same version", "18.0", 3, "18.0", 3, 0, false, false},
        {"upgrade, retained", "17.0", 3, "18.0", 3, 1, true, false},
        {"upgrade, not retained", "17.0", 3, "18.0", 3, 0, true, true},
        {"newer revision, retained", "18.0", 3, "18.0", 4, 1, true, false},
        {"downgrade", "19.0", 3, "18.0", 3, 0, false, false},
        {"older revision", "18.0", 4, "18.0", 3, 0, false, false},
    };
    for (const Case &c : cases) {
        SeedInstalled(c.installedVersion, c.installedRevision);
        if (c.userVersion)
            SeedUserVersion(c.userVersion, c.userRevision);
        SeedInstallerDefaults(c.retain);
        SeedUserState();
        StartLog();
        CApplicationDataModel model(EStoreBuild::OutlookAddIn);
        model.Initialize(kProduct, kProgram);
        const std::string log = StopLog();
        const std::string installedFull = std::string(c.installedVersion) + "." + std::to_string(c.installedRevision);
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kProductKey, "version"),
                  c.goesOn ? c.installedVersion : c.userVersion ? c.userVersion : std::optional<std::string>())
            << c.name;
        EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, kHistoryKey), !c.goesOn) << c.name;
        EXPECT_EQ(User("hostPort"), c.copied ? "2300" : c.goesOn && !c.retain ? std::optional<std::string>() : "1111")
            << c.name;
        // These cases all have a user version, since the one with nullptr goes on. A new case with
        // neither would build a string from a null pointer here.
        if (!c.goesOn) {
            const std::string entry = "No upgrade available. CU Version: " + std::string(c.userVersion) + "." +
                                      std::to_string(c.userRevision) + ", LM Version: " + installedFull;
            EXPECT_NE(log.find(entry), std::string::npos) << c.name << "\n" << log;
        }
        // The two builds word this entry differently, so the current build's wording here would
        // mean that the wrong check ran.
        EXPECT_EQ(log.find("No upgrade or downgrade"), std::string::npos) << c.name;
        ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\QuorVel"), ERROR_SUCCESS);
    }
}

// With only a revision under HKLM, the version in the loaded configuration has to come from the
// build itself: 20.0.29 for the current one, 18.0.77 for the add-in.
TEST_F(VersionCheckTest, EachBuildLoadsItsOwnVersionWhileTheInstallerHasWrittenNone)
{
    const std::pair<EStoreBuild, const char *> cases[] = {{EStoreBuild::Current, "20.0.29"},
                                                          {EStoreBuild::OutlookAddIn, "18.0.77"}};
    Seed(std::string("[HKLM\\") + kProductKey + "]\n\"revision\"=dword:00000002\n");
    for (const auto &[build, version] : cases) {
        CApplicationDataModel model(build);
        model.Initialize(kProduct, kProgram);
        CConfigData config;
        ASSERT_TRUE(model.GetConfigData(config));
        EXPECT_EQ(config.GetVersion(), version);
        // Keeps anything the first build stored for the user from reaching the second.
        ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\QuorVel"), ERROR_SUCCESS);
    }
}
