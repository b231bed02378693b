// The Firefox library as the extension's script meets it: its exports and registration, every
// export without an object, the windows' toolbar ids, callbacks and events, and the release of the
// object by the last window, against qx-fake-sp as the server process.
#include "hosts/firefox/FirefoxScriptHost.h"

#include "platform/com/BusFaultLog.h"

#include "testing/fake_server_process/FakeServerProgramFixture.h"
#include "testing/support/Deadline.h"
#include "testing/support/Exports.h"
#include "testing/support/LibraryChecks.h"
#include "testing/support/ReadOnlyHive.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/RunProgram.h"
#include "testing/support/StoredVersionCases.h"
#include "testing/support/TaskState.h"

#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace firefox_library_test {
namespace {

using namespace firefox_host;
using Lines = std::vector<std::string>;

constexpr const char *kLibrary = QX_FIREFOX_LIBRARY;
constexpr const char *kMissing = testing_support::kNoRegistryKey;
constexpr const char *kClsid = "CLSID\\{CC55BC84-20D2-417C-9C66-3A5087C6C93C}";
constexpr const char *kAppId = "{3BF98621-1FAC-4FD2-8FC4-256D7C3DB6B7}";

// A value of a key of the user's classes (the default value for a null name).
std::string ClassesValue(const std::string &path, const char *name = nullptr)
{
    return testing_support::RegistryText(HKEY_CURRENT_USER, "Software\\Classes\\" + path, name);
}

HRESULT CallExport(const char *name) { return testing_support::CallLibraryExport(kLibrary, name); }

SArgument Number(int number) { return {number, {}}; }
SArgument Text(const std::u16string &text) { return {0, text}; }

constexpr const char *kEvent = "QX_Vst_Ent_Toolbar_FF-";

// COM keeps the library loaded while its object lives, as the extension's process would, so the
// library's state outlives a test that leaves an object: each test runs in a process of its own
// (ctest runs them one by one).
class FirefoxLibraryTest : public testing_fake_sp::FakeServerProgramTest {
protected:
    void SetUp() override
    {
        FakeServerProgramTest::SetUp();
        for (const char *hive : {"HKLM", "HKCU"})
            testing_support::SeedRegistry(std::string("[") + hive +
                                          "\\SOFTWARE\\QuorVel\\QX Vistrel]\n\"version\"=\"20.0.29\"\n"
                                          "\"revision\"=dword:00000000\n");
        m_host = std::make_unique<CFirefoxScriptHost>();
    }
    void TearDown() override
    {
        m_host.reset();
        CallExport("DllUnregisterServer");
        FakeServerProgramTest::TearDown();
    }
    CFirefoxScriptHost &Loaded(bool registerLibrary = true)
    {
        m_host->Load(kLibrary, registerLibrary);
        return *m_host;
    }
    bool Received(int window, const std::string &suffix, const std::u16string &text)
    {
        return m_host->WaitForEvent(window, kEvent + suffix, text, testing_support::ScaledMs(10000));
    }
    // The events of a window with the given suffix, texts as UTF-8.
    Lines EventsNamed(int window, const std::string &suffix)
    {
        Lines texts;
        for (const SToolbarEvent &event : m_host->EventsOf(window))
            if (event.name == kEvent + suffix)
                texts.push_back(event.text ? std::string(event.text->begin(), event.text->end()) : "null");
        return texts;
    }

    std::unique_ptr<CFirefoxScriptHost> m_host;
};

TEST_F(FirefoxLibraryTest, TheLibraryExportsExactlyItsListAndRegistersAsTheUserIntoTheUsersClasses)
{
    testing_support::ExpectExportsMatchList(kLibrary, QX_FIREFOX_EXPORTS);

    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    struct SValue {
        std::string key;
        const char *name;
        std::string expected;
    };
    const std::string clsid = kClsid;
    const std::vector<SValue> values{
        {std::string("AppID\\") + kAppId, nullptr, "QXTBProxyFF"},
        {"AppID\\QXTBProxyFF.DLL", "AppID", kAppId},
        {clsid, nullptr, "CQXTBProxyFireFox Object"},
        {clsid + "\\ProgID", nullptr, "QXTBProxyFF.QXTBProxyFireFox.1"},
        {clsid + "\\VersionIndependentProgID", nullptr, "QXTBProxyFF.QXTBProxyFireFox"},
        {clsid + "\\Programmable", nullptr, "<no value>"},
        {clsid + "\\InprocServer32", nullptr, kLibrary},
        {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {clsid, "AppID", kAppId},
        {clsid + "\\TypeLib", nullptr, "{4D8D96D2-E7F9-4038-BF24-8B10E7D8AA63}"},
        {"QXTBProxyFF.QXTBProxyFireFox.1", nullptr, "CQXTBProxyFireFox Object"},
        {"QXTBProxyFF.QXTBProxyFireFox.1\\CLSID", nullptr, "{CC55BC84-20D2-417C-9C66-3A5087C6C93C}"},
        {"QXTBProxyFF.QXTBProxyFireFox", nullptr, "CQXTBProxyFireFox Object"},
        {"QXTBProxyFF.QXTBProxyFireFox\\CLSID", nullptr, "{CC55BC84-20D2-417C-9C66-3A5087C6C93C}"},
        {"QXTBProxyFF.QXTBProxyFireFox\\CurVer", nullptr, "QXTBProxyFF.QXTBProxyFireFox.1"},
        {"TypeLib\\{4D8D96D2-E7F9-4038-BF24-8B10E7D8AA63}\\1.0", nullptr, "QXTBProxyFF 1.0 Type Library"},
    };
    for (const SValue &value : values)
        EXPECT_EQ(ClassesValue(value.key, value.name), value.expected) << value.key;

    ASSERT_EQ(CallExport("DllUnregisterServer"), S_OK);
    for (const SValue &value : values)
        EXPECT_EQ(ClassesValue(value.key), kMissing) << value.key;
    EXPECT_NE(ClassesValue("AppID"), kMissing) << "the AppID root stays";
}

// The installer step registers the library's type library in the machine's classes (its classes go
// to the user's). Unregistering it while the machine hive cannot be written fails with a message
// and leaves the type library's keys; once the hive is writable they go, and with nothing left to
// remove the step succeeds.
TEST_F(FirefoxLibraryTest, TheInstallerStepsUnregistrationFailsWhileTheTypeLibraryCannotBeRemoved)
{
    ASSERT_EQ(testing_support::RunProgram({QX_REGISTRY_SEED_TOOL, "register", kLibrary}).exitCode, 0);
    const struct {
        std::string key;
        std::string registered;
    } keys[] = {
        {"TypeLib\\{4D8D96D2-E7F9-4038-BF24-8B10E7D8AA63}\\1.0", "QXTBProxyFF 1.0 Type Library"},
        {"Interface\\{75E37F13-7F37-48A5-9818-E6B52CCB5FAE}\\TypeLib",
         "{4D8D96D2-E7F9-4038-BF24-8B10E7D8AA63}"},
    };
    const struct {
        const char *name;
        bool hiveReadOnly;
        bool keysLeft;
    } steps[] = {
        {"an unwritable machine hive", true, true},
        {"the hive writable again", false, false},
        {"nothing left to remove", false, false},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        testing_support::ExpectInstallerUnregistration(QX_REGISTRY_SEED_TOOL, kLibrary, step.hiveReadOnly,
                                                       !step.keysLeft);
        for (const auto &key : keys)
            EXPECT_EQ(testing_support::RegistryText(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + key.key),
                      step.keysLeft ? key.registered : kMissing)
                << key.key;
        EXPECT_EQ(ClassesValue(kClsid), kMissing) << "the user's classes went in every step";
    }
}

// The library's settings store carries this release's version rules: the object made for the
// extension's first window resets or keeps the user's settings by them.
TEST_F(FirefoxLibraryTest, EachNewObjectKeepsOrCopiesTheUsersSettingsByThisReleasesVersionRules)
{
    CFirefoxScriptHost &host = Loaded();
    for (const testing_support::SStoredVersionCase &c : testing_support::StoredVersionCases()) {
        SCOPED_TRACE(c.name);
        testing_support::SeedUserOfVersion(c);
        const int window = host.OpenWindow();
        EXPECT_EQ(host.ToolbarId(window), 1) << "a new object";
        EXPECT_EQ(host.CloseWindow(window), 1) << "the object went with its last window";
        EXPECT_EQ(testing_support::UserSettingsNow(), c.After(testing_support::EVersionRules::Current));
    }
}

// Before any Initialize: every export answers at once without reaching a server, and every text
// result is an allocated BSTR (the host frees it with SysFreeString).
TEST_F(FirefoxLibraryTest, BeforeInitializeEveryExportGivesItsNoObjectResult)
{
    CFirefoxScriptHost &host = Loaded();
    ASSERT_EQ(host.MissingExports(), Lines{});
    m_control.ClearCalls();
    const std::map<std::string_view, int> numbers{
        {"Disconnect", 0}, {"IsFeatureVisible", -1}, {"GetApplicationLayoutRTL", -1}, {"GetFeatureAvailability", -1}};
    int called = 0;
    for (const SExport &exported : Exports()) {
        if (!exported.call || exported.name == "Initialize" || exported.name == "OnActionCompleteCallBack" ||
            exported.name.starts_with("Dll"))
            continue;
        std::vector<SArgument> arguments;
        for (const char parameter : exported.parameters)
            if (parameter == 'n')
                arguments.push_back(Number(2));
            else if (parameter == 't')
                arguments.push_back(Text(u"555"));
        const SCallResult result = host.Call(exported, arguments);
        ++called;
        SCOPED_TRACE(std::string(exported.name));
        switch (exported.result) {
        case EResult::Text:
            EXPECT_EQ(result.text, std::u16string());
            break;
        case EResult::Number:
            EXPECT_EQ(result.number, numbers.at(exported.name));
            break;
        default:
            break;
        }
    }
    EXPECT_EQ(called, 54);
    EXPECT_EQ(m_control.Calls(), Lines{});
}

TEST_F(FirefoxLibraryTest, WithTheClassUnregisteredInitializeGivesZeroAndTriesAgainOnceItIsRegistered)
{
    CFirefoxScriptHost &host = Loaded(false);
    EXPECT_EQ(host.Call("Initialize").number, 0);
    EXPECT_EQ(host.Call("GetUserNameFF").text, std::u16string()) << "still no object";
    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    EXPECT_EQ(host.Call("Initialize").number, 1);
    EXPECT_EQ(host.Call("Initialize").number, 2);
    const Lines calls = m_control.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "GetHTMLDisplayCookie"), 1) << "one object, connected once";
}

// Each window's page request carries a cookie of that window's own (the server's next: 2 for
// the first window to ask, 3 for the next), so a page reaches the window whose request produced
// it, whichever window asked last.
TEST_F(FirefoxLibraryTest, TwoWindowsShareTheEventsButEachPageGoesToTheWindowThatAskedForIt)
{
    ASSERT_EQ(m_control.Script("session 2\nservices-state 2"), "");
    CFirefoxScriptHost &host = Loaded();
    const int first = host.OpenWindow();
    const int second = host.OpenWindow();
    EXPECT_EQ(host.ToolbarId(first), 1);
    EXPECT_EQ(host.ToolbarId(second), 2);
    for (const int window : {first, second}) {
        EXPECT_TRUE(Received(window, "Login", u"LoggedIn")) << window;
        EXPECT_TRUE(Received(window, "Dial-menulist", u"Enabled")) << window;
    }

    host.Call("RequestGroupDirectory", {Number(2)});
    host.Call("RequestSearch", {Text(u"ann"), Number(1)});
    ASSERT_EQ(m_control.Fire("OnShowHTML /tmp/groups.html|2\nOnShowHTML /tmp/search.html|3\n"
                             "TelephonyAddCall c1|2|Ann|555|0"),
              S_OK);
    for (const int window : {first, second})
        EXPECT_TRUE(Received(window, "AddCall", u"c1\nActive\nAnn\n555\nfalse\ntrue\ntrue")) << window;
    EXPECT_EQ(EventsNamed(second, "ShowHTML"), Lines{"2\nfile:///tmp/groups.html"});
    EXPECT_EQ(EventsNamed(first, "ShowHTML"), Lines{"1\nfile:///tmp/search.html"});
    const Lines calls = m_control.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "RequestGroupDirectory 2"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "RequestSearch ann|3"), calls.end());

    // A page for a toolbar without a callback goes nowhere (and its text is freed once).
    host.Call("RequestSpeedDials", {Number(5)});
    ASSERT_EQ(m_control.Fire("OnShowHTML /tmp/speed.html|4\nTelephonyRemoveCall c1"), S_OK);
    for (const int window : {first, second})
        EXPECT_TRUE(Received(window, "RemoveCall", u"c1")) << window;
    EXPECT_EQ(EventsNamed(first, "ShowHTML").size() + EventsNamed(second, "ShowHTML").size(), 2u);

    EXPECT_EQ(host.CloseWindow(first), 0);
    EXPECT_EQ(m_control.SinkCount(), 1);
    EXPECT_EQ(host.CloseWindow(second), 1);
    EXPECT_TRUE(testing_support::Eventually([&] { return m_control.SinkCount() == 0; })) << "the object let go";
    EXPECT_EQ(host.Call("Disconnect").number, 0) << "nothing left to release";
}

TEST_F(FirefoxLibraryTest, ACallbackRegisteredTwiceHearsEachEventTwiceAndTakesTwoDisconnects)
{
    CFirefoxScriptHost &host = Loaded();
    const int window = host.OpenWindow(2);
    ASSERT_EQ(m_control.Fire("TelephonyRemoveCall c7"), S_OK);
    EXPECT_TRUE(Received(window, "RemoveCall", u"c7"));
    EXPECT_TRUE(Received(window, "RemoveCall", u"c7")) << "a second time";
    EXPECT_EQ(host.Call("Disconnect").number, 0);
    EXPECT_EQ(host.Call("Disconnect").number, 1);
}

// The last window's Disconnect lets the object go whatever callbacks the windows registered: a
// window that registered none still counts as a window (the callback count alone went below zero
// and kept the object and its server connection for good), and one that registered its callback
// twice still takes two.
TEST_F(FirefoxLibraryTest, TheLastWindowsDisconnectReleasesTheObjectWhateverCallbacksTheWindowsRegistered)
{
    CFirefoxScriptHost &host = Loaded();
    const struct {
        const char *name;
        std::vector<int> callbacks;   // registered by each window as it opens
        std::vector<int> disconnects; // what each Disconnect answers, in the windows' order
    } cases[] = {
        {"one window without a callback", {0}, {1}},
        {"two windows without callbacks", {0, 0}, {0, 1}},
        {"a window with its callback, then one without", {1, 0}, {0, 1}},
        {"a window without a callback, then one with it", {0, 1}, {0, 1}},
        {"a window with its callback registered twice", {2}, {0, 1}},
    };
    for (const auto &c : cases) {
        std::vector<int> windows;
        for (const int callbacks : c.callbacks)
            windows.push_back(host.OpenWindow(callbacks));
        EXPECT_EQ(host.ToolbarId(windows.front()), 1) << c.name << ": a new object";
        EXPECT_EQ(m_control.SinkCount(), 1) << c.name;
        std::vector<int> answers;
        for (const int window : windows)
            answers.push_back(host.CloseWindow(window));
        for (std::size_t extra = windows.size(); extra < c.disconnects.size(); ++extra)
            answers.push_back(host.Call("Disconnect").number);
        EXPECT_EQ(answers, c.disconnects) << c.name;
        EXPECT_TRUE(testing_support::Eventually([&] { return m_control.SinkCount() == 0; })) << c.name;
        EXPECT_EQ(host.Call("Disconnect").number, 0) << c.name << ": nothing left to release";
    }
}

TEST_F(FirefoxLibraryTest, ListsComeJoinedByLineFeedsAndFeaturesAsVisibleOrNot)
{
    ASSERT_EQ(m_control.Script("search-mru a|b|c\ndial-mru\nfeature 3|2\nfeature 4|0\n"
                               "answer GetConferenceCallsIDs|0x80004005\nuser ann"),
              "");
    CFirefoxScriptHost &host = Loaded();
    ASSERT_EQ(host.OpenWindow(), 1);
    EXPECT_EQ(host.Call("GetSearchMRUList").text, u"a\nb\nc");
    EXPECT_EQ(host.Call("GetDialMRUList").text, u"");
    EXPECT_EQ(host.Call("GetConferenceCallsIDs").text, u"");
    EXPECT_EQ(host.Call("GetUserNameFF").text, u"ann");
    EXPECT_EQ(host.Call("IsFeatureVisible", {Number(3)}).number, 1); // disabled, but shown
    EXPECT_EQ(host.Call("IsFeatureVisible", {Number(4)}).number, 0);
    EXPECT_EQ(host.Call("IsFeatureVisible", {Number(5)}).number, 1);
    EXPECT_EQ(host.Call("GetFeatureAvailability", {Number(3)}).number, 2);
    EXPECT_EQ(host.Call("GetApplicationLayoutRTL").number, 0);
    host.Call("DialNumber", {Text(u"555 1234")});
    host.Call("RemovesCallLog", {Number(1), Text(u"m1"), Text(u"r1"), Text(u"p1")});
    const Lines calls = m_control.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DialNumber 555 1234"), calls.end());
}

// A number of 16 Mi characters (32 MiB on the bus) is more than the server would take: the dial
// ends at once, refused in this process, which logs it, and the next call reaches the server.
TEST_F(FirefoxLibraryTest, ADialOfThirtyTwoMebibytesEndsAtOnceAndTheNextCallReachesTheServer)
{
    static std::mutex lock;
    static std::vector<std::string> faults;
    SetBusFaultLog([](const std::string &line) {
        std::lock_guard held(lock);
        faults.push_back(line);
    });
    CFirefoxScriptHost &host = Loaded();
    ASSERT_EQ(host.OpenWindow(), 1);
    host.Call("DialNumber", {Text(std::u16string(16 * 1024 * 1024, u'5'))});
    {
        std::lock_guard held(lock);
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_NE(faults[0].find("was not sent"), std::string::npos) << faults[0];
    }
    host.Call("DialNumber", {Text(u"555 1234")});
    SetBusFaultLog(nullptr);
    const Lines calls = m_control.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DialNumber 555 1234"), calls.end());
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string &call) { return call.rfind("DialNumber", 0) == 0; }),
              1);
}

// The server process gone, the extension's periodic KeepSPAlive starts a new one, and its state
// reaches both windows again.
TEST_F(FirefoxLibraryTest, AfterTheServerIsKilledKeepSPAliveBringsANewOneAndItsStateToTheWindows)
{
    ASSERT_EQ(m_control.Script("session 2\nservices-state 2"), "");
    CFirefoxScriptHost &host = Loaded();
    const int first = host.OpenWindow();
    const int second = host.OpenWindow();
    for (const int window : {first, second})
        ASSERT_TRUE(Received(window, "Login", u"LoggedIn")) << window;

    const LONG killed = m_control.ProcessId();
    ASSERT_EQ(kill(killed, SIGKILL), 0);
    ASSERT_TRUE(testing_support::Eventually([&] { return testing_support::ProcessEnded(killed); }));
    m_control.Release();

    host.Call("KeepSPAlive");
    // The new server's own state: not logged in.
    for (const int window : {first, second})
        EXPECT_TRUE(Received(window, "Login", u"NotLoggedIn")) << window;
    ASSERT_EQ(m_control.Connect(), S_OK);
    EXPECT_NE(m_control.ProcessId(), killed);
    EXPECT_EQ(m_control.SinkCount(), 1);
}

} // namespace
} // namespace firefox_library_test
