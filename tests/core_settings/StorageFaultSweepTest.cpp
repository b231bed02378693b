// The storage of a hive fails at one operation of a settings operation, at each of its operations
// in turn, as SQLite's own tests fail theirs: an I/O error there, another process holding the hive
// past its wait from there on, or the process killed there (its journal left hot). After each run
// the user's and the machine's settings are the old set or the new set whole; a failure the user
// could see is logged and given to the caller; the next start works.
//
// One case runs alone with QX_STORAGE_SWEEP=<operation>/<fault>/<hive>/<N>, as a failure prints.

#include "SettingsFixture.h"

#include "platform/registry/HiveStorageFaults.h"
#include "platform/registry/Hives.h"
#include "platform/registry/RegistryTransaction.h"

#include <csignal>
#include <cstdlib>
#include <functional>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

using namespace settings_test;
using platform::registry::EStorageFault;

namespace {

constexpr const char *kMachineState = "HKEY_LOCAL_MACHINE\\SOFTWARE\\QuorVel";

// The user as each operation finds them (their version is the operation's own).
std::string User(const char *version)
{
    std::string text = std::string("[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel]\n");
    if (version)
        text += std::string("\"version\"=\"") + version + "\"\n\"revision\"=dword:00000003\n";
    return text + "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings]\n"
                  "\"autoReconnect\"=dword:00000000\n\"saveUsername\"=dword:00000001\n"
                  "\"username\"=\"old-user\"\n\"hostAddress\"=\"old.example.com\"\n\"hostPort\"=\"2208\"\n"
                  "\"useProxy\"=dword:00000000\n\"proxyType\"=dword:00000003\n\"proxyPort\"=\"8080\"\n"
                  "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\History]\n"
                  "\"dialedNumber1\"=\"5550100\"\n\"searchKey1\"=\"old search\"\n"
                  "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language]\n"
                  "\"langExt\"=\"fr\"\n\"langSync\"=dword:00000000\n";
}

// The installation: version 20.0.29, revision 3, its user settings, and whether upgrades keep
// the user's.
std::string Machine(int retain)
{
    return std::string(
               "[HKLM\\SOFTWARE\\QuorVel\\QX Vistrel]\n\"version\"=\"20.0.29\"\n\"revision\"=dword:00000003\n"
               "[HKLM\\SOFTWARE\\QuorVel\\QX Vistrel\\Application Settings]\n\"retainUserSettings\"=dword:") +
           (retain ? "00000001" : "00000000") +
           "\n[HKLM\\SOFTWARE\\QuorVel\\QX Vistrel\\User "
           "Settings]\n\"hostPort\"=\"2210\"\n\"useToast\"=dword:00000000\n";
}

// An operation of the sweep: the user and installation it starts from, and what it does once
// prepared: a start, or a save on a model started before (with what it loaded then). The run
// gives whether it said it landed (true for operations without a result).
using SweptRun = std::function<bool()>;

struct SSweptOperation {
    const char *name;
    const char *userVersion; // null: a first run
    int retain;
    bool reports; // says whether it landed, for the user to be shown
    SweptRun (*prepare)(CApplicationDataModel &model);
};

bool Start(CApplicationDataModel &model)
{
    model.Initialize(kProduct, kProgram);
    COptionsConfig options;
    model.LoadUserSettings(options);
    return true;
}

SweptRun PrepareStart(CApplicationDataModel &model)
{
    return [&model] { return Start(model); };
}

SweptRun PrepareOptionsSave(CApplicationDataModel &model)
{
    Start(model);
    COptionsConfig options;
    model.LoadUserSettings(options);
    options.GetAccountsConfig().SetUsername("new-user");
    options.GetConnectionConfig().SetHostAddress("new.example.com");
    options.GetProxyConfig().SetUseProxy(true);
    options.GetGeneralConfig().SetLangExt("de");
    return [&model, options]() mutable { return model.SaveUserSettings(options); };
}

// A number dialled or a text searched for goes to the front of its history, as the data
// controller puts it there: the list is loaded and saved whole.
SweptRun PrepareHistoryAppend(CApplicationDataModel &model)
{
    Start(model);
    return [&model] {
        std::vector<std::string> numbers = model.LoadDialMRU();
        numbers.insert(numbers.begin(), "5550199");
        model.SaveDialMRU(numbers);
        return true;
    };
}

SweptRun PrepareSearchListSave(CApplicationDataModel &model)
{
    Start(model);
    return [&model] {
        std::vector<std::u16string> keys = model.LoadSearchMRU();
        keys.insert(keys.begin(), u"new search");
        model.SaveSearchMRU(keys);
        return true;
    };
}

const SSweptOperation kOperations[] = {
    {"first-run", nullptr, 0, false, PrepareStart},
    {"same-version", "20.0.29", 0, false, PrepareStart},
    {"upgrade-retain-0", "20.0.28", 0, false, PrepareStart},
    {"upgrade-retain-1", "20.0.28", 1, false, PrepareStart},
    {"downgrade", "20.0.30", 1, false, PrepareStart},
    {"options-save", "20.0.29", 0, true, PrepareOptionsSave},
    {"history-append", "20.0.29", 0, false, PrepareHistoryAppend},
    {"search-list-save", "20.0.29", 0, false, PrepareSearchListSave},
};

struct SSweptFault {
    const char *name;
    EStorageFault kind;
};

const SSweptFault kFaults[] = {
    {"io-error", EStorageFault::IoError},
    {"busy", EStorageFault::Busy},
    {"killed", EStorageFault::Crash},
};

struct SSweptHive {
    const char *name;
    std::string (*file)();
    bool written; // product code writes it: a process killed in its operations leaves a journal
};

const SSweptHive kHives[] = {
    {"user", &platform::registry::UserHiveFile, true},
    {"machine", &platform::registry::MachineHiveFile, false},
};

// The one case QX_STORAGE_SWEEP names, if any.
std::string OnlyCase()
{
    const char *only = std::getenv("QX_STORAGE_SWEEP");
    return only ? only : "";
}

// The values of an exported tree, each on a line after its key's path: a key without values (one
// a read made) is no setting.
std::string ValuesOf(const std::string &exported)
{
    std::istringstream lines(exported);
    std::string key, values;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.front() == '[')
            key = line;
        else if (!line.empty())
            values += key + " " + line + "\n";
    }
    return values;
}

// A state root in memory where the machine has one: the sweep's thousands of runs each seed the
// hives anew, and a disk's syncs would make it minutes long.
std::unique_ptr<testing_support::ScopedStateRoot> MemoryStateRoot()
{
    const char *kMemoryFolder = "/dev/shm";
    const char *previous = std::getenv("TMPDIR");
    const std::string kept = previous ? previous : "";
    if (::access(kMemoryFolder, W_OK) == 0)
        ::setenv("TMPDIR", kMemoryFolder, 1);
    auto root = std::make_unique<testing_support::ScopedStateRoot>("sweep-");
    if (previous)
        ::setenv("TMPDIR", kept.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    return root;
}

class StorageFaultSweepTest : public SettingsTest {
protected:
    void SetUp() override
    {
        m_root = MemoryStateRoot();
        SettingsTest::SetUp();
        // One log for the whole sweep (closing a log pauses), of the errors each case adds.
        SetLogOptions(LOG_ERROR, 1 << 30);
        OpenLogFile(kLogFile);
    }
    void TearDown() override
    {
        platform::registry::ClearHiveStorageFault();
        CloseLogFile();
        SettingsTest::TearDown();
        m_root.reset();
    }

    static std::string Logged() { return testing_support::ReadFileText(GetLogFilePath(kLogFile)); }

    std::unique_ptr<testing_support::ScopedStateRoot> m_root;

    static std::string MachineState()
    {
        std::string text;
        EXPECT_TRUE(platform::registry::ExportRegistryText(kMachineState, text));
        return text;
    }

    static void SeedMachine(const SSweptOperation &operation)
    {
        Seed(std::string("[-") + kMachineState + "]\n" + Machine(operation.retain));
    }
    // The user as the operation finds them, in one transaction.
    static void Reset(const SSweptOperation &operation)
    {
        platform::registry::CRegistryTransaction reset(platform::registry::UserHive());
        Seed(std::string("[-") + kUserState + "]\n" + User(operation.userVersion));
        EXPECT_TRUE(reset.Commit());
    }

    // Runs the operation with the hive's storage failing as `fault` says, in a child process when
    // the fault kills; gives whether it said it succeeded (false when killed).
    static bool RunFaulted(const SSweptOperation &operation, const SSweptHive &hive,
                           const platform::registry::SStorageFault &fault)
    {
        CApplicationDataModel model;
        const SweptRun run = operation.prepare(model);
        if (fault.kind != EStorageFault::Crash) {
            platform::registry::SetHiveStorageFault(hive.file(), fault);
            const bool succeeded = run();
            platform::registry::ClearHiveStorageFault();
            return succeeded;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            platform::registry::SetHiveStorageFault(hive.file(), fault);
            run();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status);
    }

    // The operation's operations on the hive (and the writes among them), and the user it
    // leaves, when nothing fails.
    static long CountOperations(const SSweptOperation &operation, const SSweptHive &hive,
                                std::string &newUser, long &writes)
    {
        Reset(operation);
        CApplicationDataModel model;
        const SweptRun run = operation.prepare(model);
        platform::registry::SetHiveStorageFault(hive.file(), {});
        EXPECT_TRUE(run());
        const long operations = platform::registry::HiveStorageOperations();
        writes = platform::registry::HiveStorageWrites();
        platform::registry::ClearHiveStorageFault();
        newUser = ValuesOf(UserState());
        return operations;
    }

    // One case: the old or the new user whole, the machine as it was, a failure that left the
    // old settings logged and reported, and a next start that works.
    void RunCase(const SSweptOperation &operation, const SSweptFault &fault, const SSweptHive &hive, long at,
                 long operations, const std::string &newUser)
    {
        const std::string name =
            std::string(operation.name) + "/" + fault.name + "/" + hive.name + "/" + std::to_string(at);
        SCOPED_TRACE("replay with QX_STORAGE_SWEEP=" + name + " (of " + std::to_string(operations) + ")");
        Reset(operation);
        const std::string oldUser = ValuesOf(UserState());
        const std::string oldMachine = MachineState();
        const std::size_t logged = Logged().size();
        const bool succeeded = RunFaulted(operation, hive, {at, fault.kind});
        const bool hit = platform::registry::HiveStorageFaultHit();
        const std::string log = Logged().substr(logged);

        const std::string left = ValuesOf(UserState());
        EXPECT_TRUE(left == oldUser || left == newUser) << "the user has:\n"
                                                        << left << "\nand had:\n"
                                                        << oldUser << "\nor would have:\n"
                                                        << newUser;
        EXPECT_EQ(MachineState(), oldMachine);
        if (fault.kind != EStorageFault::Crash && left == oldUser && newUser != oldUser) {
            EXPECT_TRUE(hit);
            if (operation.reports)
                EXPECT_FALSE(succeeded) << "the caller was told it landed";
            EXPECT_TRUE(log.find("could not") != std::string::npos ||
                        log.find("did not store") != std::string::npos)
                << "nothing logged:\n"
                << log;
        }

        CApplicationDataModel next;
        next.Initialize(kProduct, kProgram);
        COptionsConfig options;
        next.LoadUserSettings(options);
        EXPECT_FALSE(next.UserSettingsUnread());
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kProductKey, "version"), "20.0.29");
    }
};

} // namespace

// The operations and the hive of one sweep: each pair is a test of its own, so that they run
// side by side.
struct SSweep {
    const SSweptOperation *operation;
    const SSweptHive *hive;
};

// The hive's sweeps of starts (`starts`) or of saves.
std::vector<SSweep> SweepsOf(const SSweptHive &hive, bool starts)
{
    std::vector<SSweep> sweeps;
    for (const SSweptOperation &operation : kOperations)
        if ((operation.prepare == PrepareStart) == starts)
            sweeps.push_back({&operation, &hive});
    return sweeps;
}

class StorageFaultSweep : public StorageFaultSweepTest, public testing::WithParamInterface<SSweep> {};

TEST_P(StorageFaultSweep, EachOperationOfTheHiveFailsInTurnAndLeavesTheOldOrTheNewSettings)
{
    const SSweptOperation &operation = *GetParam().operation;
    const SSweptHive &hive = *GetParam().hive;
    const std::string only = OnlyCase();
    SeedMachine(operation);
    std::string newUser;
    long writes = 0;
    const long operations = CountOperations(operation, hive, newUser, writes);
    std::printf("[ sweep    ] %s on the %s hive: %ld operations, %ld writes\n", operation.name, hive.name,
                operations, writes);
    for (const SSweptFault &fault : kFaults) {
        // A kill counts the writes only: one at a read leaves what the one before it left.
        const long cases = fault.kind == EStorageFault::Crash ? (hive.written ? writes : 0) : operations;
        for (long at = 1; at <= cases; ++at) {
            const std::string name =
                std::string(operation.name) + "/" + fault.name + "/" + hive.name + "/" + std::to_string(at);
            if (!only.empty() && only != name)
                continue;
            RunCase(operation, fault, hive, at, cases, newUser);
            if (HasFailure() && only.empty())
                return; // the first failing case names itself; the rest would repeat it
        }
    }
}

std::string SweepName(const testing::TestParamInfo<SSweep> &info)
{
    std::string name = info.param.operation->name;
    for (char &c : name)
        if (c == '-')
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(UserHiveStarts, StorageFaultSweep, testing::ValuesIn(SweepsOf(kHives[0], true)),
                         SweepName);
INSTANTIATE_TEST_SUITE_P(UserHiveSaves, StorageFaultSweep, testing::ValuesIn(SweepsOf(kHives[0], false)),
                         SweepName);
INSTANTIATE_TEST_SUITE_P(MachineHiveSaves, StorageFaultSweep, testing::ValuesIn(SweepsOf(kHives[1], false)),
                         SweepName);
// A failed read of the machine's settings during a start (the product key, the installed revision,
// "retainUserSettings", an installer's setting being copied) leaves the user's settings as they are
// for the next start: never an upgrade taken from a value that was not read, nor a half copy.
INSTANTIATE_TEST_SUITE_P(MachineHiveStarts, StorageFaultSweep,
                         testing::ValuesIn(SweepsOf(kHives[1], true)), SweepName);
