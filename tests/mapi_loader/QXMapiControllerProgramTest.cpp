// The real program QXMapiController: its command line and the registry entries it writes, and a
// run as the local server of a client.

#include "tests/mapi_loader/LoaderFixture.h"

#include "platform/registry/Hives.h"
#include "platform/registry/Registry.h"
#include "testing/support/RunProgram.h"
#include "testing/support/StoredVersionCases.h"

#include <filesystem>
#include <optional>

namespace mapi_loader_tests {
namespace {

using testing_support::RunProgram;
using testing_support::SProgramRun;

// The canonical path has its symbolic links resolved, so it can be compared as plain text with the
// registered data and with the link under /proc that names a running server's executable. A
// missing program makes canonical throw.
std::string Program() { return std::filesystem::canonical(QX_MAPI_CONTROLLER).string(); }

// A key below the user's classes, and one of its values ("" the default value; null: the key
// itself) with the data it must hold (nullopt: it must be missing).
struct SEntry {
    std::string key;
    const char *value;
    std::optional<std::string> data;
};

// One list serves both checks: ExpectRegistered compares the data, ExpectUnregistered uses just
// the keys. So a key belongs here only if unregistering removes it; a shared parent such as CLSID
// must stay out.
std::vector<SEntry> RegisteredEntries()
{
    // The default value of LocalServer32 holds the path in quotes, which keeps a path with spaces
    // one word of a command line. ServerExecutable and win64 hold the same path bare.
    const std::string quoted = "\"" + Program() + "\"";
    const std::string typeLib = "{5665036C-5BDC-4938-B7DF-76BFE6882296}";
    std::vector<SEntry> entries;
    const struct {
        const char *clsid;
        const char *description;
        bool freeThreaded;
    } classes[] = {
        {"{CA28DD86-5FA7-4754-93DB-14E79D42AB3F}", "QXMapiProcessor Class", false},
        {"{AB230C6E-7923-41A6-BA79-CF84F7A9642E}", "QXMapiContactLoader Class", true},
        {"{B3A60B8E-3DF8-430F-BB29-16FC4C796ED6}", "QXOutlookContact Class", true},
    };
    for (const auto &c : classes) {
        const std::string key = std::string("CLSID\\") + c.clsid;
        entries.push_back({key, "", c.description});
        // With a null value name only the key's existence is checked, and the empty data is never
        // compared.
        entries.push_back({key + "\\Programmable", nullptr, ""});
        entries.push_back({key + "\\LocalServer32", "", quoted});
        entries.push_back({key + "\\LocalServer32", "ServerExecutable", Program()});
        // For the class that is not free threaded, nullopt demands that ThreadingModel is absent.
        // A missing key would read as nullopt too, but the two entries before this one already
        // prove that LocalServer32 exists.
        entries.push_back({key + "\\LocalServer32", "ThreadingModel",
                           c.freeThreaded ? std::optional<std::string>("Free") : std::nullopt});
        entries.push_back({key + "\\TypeLib", "", typeLib});
        entries.push_back({key + "\\Version", "", "1.0"});
    }
    const std::string contact = "CLSID\\{B3A60B8E-3DF8-430F-BB29-16FC4C796ED6}";
    entries.push_back({contact + "\\ProgID", "", "QXMapiController.QXOutlookContact.1"});
    entries.push_back({contact + "\\VersionIndependentProgID", "", "QXMapiController.QXOutlookContact"});
    entries.push_back({"QXMapiController.QXOutlookContact.1", "", "QXOutlookContact Class"});
    // The versioned name leads straight to the class, while the version-independent one leads to
    // the versioned name through CurVer.
    entries.push_back(
        {"QXMapiController.QXOutlookContact.1\\CLSID", "", "{B3A60B8E-3DF8-430F-BB29-16FC4C796ED6}"});
    entries.push_back({"QXMapiController.QXOutlookContact", "", "QXOutlookContact Class"});
    entries.push_back({"QXMapiController.QXOutlookContact\\CurVer", "", "QXMapiController.QXOutlookContact.1"});
    entries.push_back({"TypeLib\\" + typeLib + "\\1.0", "", "QXMapiController 1.0 Type Library"});
    entries.push_back({"TypeLib\\" + typeLib + "\\1.0\\0\\win64", "", Program()});
    for (const char *iid : {"{3C18BAF5-4EA1-43A3-9AA8-2EAD30A34F2B}", "{476FF3DF-5758-42AC-AE8F-B56A3BD36208}",
                            "{B8F83DBA-C338-4C73-8CE8-501432485341}", "{A062E0ED-FF0C-4196-B667-7A29C30ECF31}"})
        entries.push_back({std::string("Interface\\") + iid + "\\TypeLib", "", typeLib});
    return entries;
}

// Any failure to open the key counts as missing, not just its absence.
bool UserClassKeyExists(const std::string &key)
{
    HKEY opened = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, ("Software\\Classes\\" + key).c_str(), 0, KEY_READ, &opened) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

// The data of a value of a key below the user's classes; nullopt when either is missing.
std::optional<std::string> UserClassValue(const std::string &key, const char *value)
{
    HKEY opened = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, ("Software\\Classes\\" + key).c_str(), 0, KEY_READ, &opened) !=
        ERROR_SUCCESS)
        return std::nullopt;
    char data[4096] = {};
    // One byte of the zeroed buffer is held back, so data stored without a terminator still ends
    // as a C string.
    DWORD size = sizeof data - 1;
    const LSTATUS status = RegQueryValueEx(opened, value, nullptr, nullptr, reinterpret_cast<BYTE *>(data), &size);
    RegCloseKey(opened);
    return status == ERROR_SUCCESS ? std::optional<std::string>(data) : std::nullopt;
}

// Reads the registry in the test's own process after the program has run as a child, so it sees
// what was really stored. Comparing optionals lets one line cover both kinds of entry: equal text,
// or nullopt on both sides for a value that must be missing.
void ExpectRegistered()
{
    for (const SEntry &entry : RegisteredEntries()) {
        SCOPED_TRACE(entry.key + " " + (entry.value ? entry.value : "(key)"));
        if (!entry.value)
            EXPECT_TRUE(UserClassKeyExists(entry.key));
        else
            EXPECT_EQ(UserClassValue(entry.key, entry.value), entry.data);
    }
}

void ExpectUnregistered()
{
    for (const SEntry &entry : RegisteredEntries()) {
        SCOPED_TRACE(entry.key);
        EXPECT_FALSE(UserClassKeyExists(entry.key));
    }
    // The list names only keys below the library's own, from its 1.0 key down, so an empty library
    // key left behind would pass the loop unnoticed.
    EXPECT_FALSE(UserClassKeyExists("TypeLib\\{5665036C-5BDC-4938-B7DF-76BFE6882296}"));
    // The parent key is shared with other classes; an unregistration that took it away would
    // remove their entries as well.
    EXPECT_TRUE(UserClassKeyExists("CLSID"));
}

class QXMapiControllerCommandLineTest : public testing_support::StateRootTest {};

TEST_F(QXMapiControllerCommandLineTest, TheRegisterSwitchesWriteTheUserClassesAndTheUnregisterSwitchesRemoveThem)
{
    // Either prefix, any case; the first switch decides, and what is no switch is passed over.
    const std::vector<std::vector<std::string>> cases[] = {
        {{"-RegServer"}, {"-UnregServer"}},
        {{"/regserver"}, {"/UNREGSERVER"}},
        {{"-RegServerPerUser"}, {"-UnregServerPerUser"}},
        {{"/REGSERVERPERUSER"}, {"-unregserverperuser"}},
        {{"file", "-RegServer", "-Bogus"}, {"-UnregServer", "/RegServer"}},
    };
    // Each row ends unregistered, so the next one starts without these keys and its
    // ExpectRegistered cannot pass on what an earlier row left. In the last row "file" is passed
    // over, "-RegServer" decides and "-Bogus" does no harm after it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c[0].back());
        std::vector<std::string> registering{Program()}, unregistering{Program()};
        registering.insert(registering.end(), c[0].begin(), c[0].end());
        unregistering.insert(unregistering.end(), c[1].begin(), c[1].end());
        const SProgramRun registered = RunProgram(registering);
        EXPECT_EQ(registered.exitCode, 0) << registered.output;
        ExpectRegistered();
        const SProgramRun unregistered = RunProgram(unregistering);
        EXPECT_EQ(unregistered.exitCode, 0) << unregistered.output;
        ExpectUnregistered();
    }
}

TEST_F(QXMapiControllerCommandLineTest, AnUnknownFirstSwitchEndsWithOneAndWritesNothing)
{
    // A valid switch after an unknown one does not rescue the run, as the second case shows. In
    // the third only one dash counts as the prefix, so what remains, "-RegServer", is no known
    // switch.
    for (const std::vector<std::string> &arguments :
         std::vector<std::vector<std::string>>{{"-Bogus"}, {"/Automation", "-RegServer"}, {"--RegServer"}}) {
        SCOPED_TRACE(arguments[0]);
        std::vector<std::string> argv{Program()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const SProgramRun run = RunProgram(argv);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.output.find(arguments[0]), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("0x80070057"), std::string::npos) << run.output; // E_INVALIDARG
        // Stricter than ExpectUnregistered: here even the parent keys must be absent, which holds
        // only while nothing has been registered earlier in the same test.
        EXPECT_FALSE(UserClassKeyExists("CLSID"));
        EXPECT_FALSE(UserClassKeyExists("TypeLib"));
    }
}

TEST_F(QXMapiControllerCommandLineTest, AFailingRegistrationEndsWithOne)
{
    // A user hive that cannot be opened: every write of the registration fails.
    const std::string hive = platform::registry::UserHiveFile();
    // A directory now stands at the path where the hive file belongs, so it cannot be opened as a
    // file.
    std::filesystem::create_directories(hive);
    for (const char *command : {"-RegServer", "/RegServerPerUser"}) {
        const SProgramRun run = RunProgram({Program(), command});
        EXPECT_EQ(run.exitCode, 1) << command;
        EXPECT_NE(run.output.find(command), std::string::npos) << run.output;
    }
}

class QXMapiControllerServerTest : public LoaderTest {};

TEST_F(QXMapiControllerServerTest, AClientStartsTheProgramWhichScansOnItsThreadAndEndsWhenTheClientGoes)
{
    // Must come before the first CreateLoader, so that the client starts this program; the check
    // of the server's executable below confirms it.
    Register(QX_MAPI_CONTROLLER);
    CComPtr<IQXMapiContactLoader> loader = CreateLoader();
    ASSERT_TRUE(loader);
    const pid_t server = ServerPid();
    ASSERT_GT(server, 0);
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(server) + "/exe"), Program());
    CComPtr<CContactSink> sink = NewSink();
    ASSERT_EQ(sink->Advise(loader), S_OK);
    EXPECT_EQ(loader->LoadContacts(VARIANT_TRUE), S_OK);
    EXPECT_EQ(loader->CancelScan(), S_OK);
    // The steps of LoadContacts, with the scan's own (if any) between 6 and 6.1.
    const std::vector<std::string> steps = Steps();
    // Each search starts at the previous hit, so the steps must appear in this order while others
    // may lie between them. For example 5, 6, x, 6.1 passes, but 6.1 written only before 6 reaches
    // the end and fails.
    auto next = steps.begin();
    for (const char *step : {"1", "3", "4", "5", "6", "6.1", "6.2"}) {
        next = std::find(next, steps.end(), step);
        ASSERT_NE(next, steps.end()) << step;
    }
    // The processor and the contact are served too.
    CComPtr<IDispatch> processor, contact;
    EXPECT_EQ(CoCreateInstance(CLSID_QXMapiProcessor, nullptr, CLSCTX_LOCAL_SERVER, IID_IQXMapiProcessor,
                               reinterpret_cast<void **>(&processor)),
              S_OK);
    EXPECT_EQ(CoCreateInstance(CLSID_QXOutlookContact, nullptr, CLSCTX_LOCAL_SERVER, IID_IQXOutlookContact,
                               reinterpret_cast<void **>(&contact)),
              S_OK);
    // Every reference has to go before the wait, since one still held would keep the server
    // running. Release also clears the pointer, so the destructor at the end of the scope does not
    // release again.
    processor.Release();
    contact.Release();
    sink->Unadvise(loader);
    loader.Release();
    EXPECT_EQ(WaitForExit(server), 0);
}

// The loader keeps no settings of its own: a user of any version keeps every setting across a
// load it serves.
TEST_F(QXMapiControllerServerTest, ALoadLeavesTheUsersSettingsAsTheyWereWhateverTheirVersion)
{
    Register(QX_MAPI_CONTROLLER);
    for (const testing_support::SStoredVersionCase &c : testing_support::StoredVersionCases()) {
        SCOPED_TRACE(c.name);
        testing_support::SeedUserOfVersion(c);
        CComPtr<IQXMapiContactLoader> loader = CreateLoader();
        ASSERT_TRUE(loader);
        // Taken while the loader is still held, because the process may be gone once it is
        // released.
        const pid_t server = ServerPid();
        EXPECT_EQ(loader->LoadContacts(VARIANT_TRUE), S_OK);
        loader.Release();
        // Waiting here ensures that the server has finished before the settings are compared, and
        // that the next version's loader is served by a new process that starts after its settings
        // are seeded.
        EXPECT_EQ(WaitForExit(server), 0);
        EXPECT_EQ(testing_support::UserSettingsNow(), c.After(testing_support::EVersionRules::None));
    }
}

} // namespace
} // namespace mapi_loader_tests
