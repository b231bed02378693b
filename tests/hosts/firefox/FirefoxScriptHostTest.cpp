// The host as the extension's script: loading and registering the library, its calls on the
// extension thread, the windows' callbacks and records, text results, waits, the keep-alive and
// the unload.

#include "tests/hosts/firefox/FirefoxHostFixture.h"

#include "hosts/firefox/FirefoxScriptHost.h"
#include "hosts/standin/StandInFiles.h"
#include "platform/com/TypeLib.h"
#include "testing/support/Deadline.h"
#include "testing/support/Exports.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace firefox_host_tests {
namespace {

using namespace firefox_host;
using testing_support::PromptMs;

// Each test drives one lazily made host and compares two accounts of the same calls: the lines the
// host reports, kept in m_lines, and the journal the test library writes from inside its exports.
// The first shows what the host says it did, the second what reached the library and on which
// thread. The lock lets a test read the lines while the host may be adding one from another
// thread.
class FirefoxScriptHostTest : public testing_support::StateRootTest {
protected:
    CFirefoxScriptHost &Host()
    {
        // Made on first use, so a test that builds hosts of its own never has this one beside
        // them.
        if (!m_host)
            m_host = std::make_unique<CFirefoxScriptHost>([this](const std::string &line) {
                std::lock_guard lock(m_linesLock);
                m_lines.push_back(line);
            });
        return *m_host;
    }
    CFirefoxScriptHost &Loaded(bool registerLibrary = true)
    {
        // Works once per test: a second Load on the same host throws CHostError. After this call a
        // test uses the returned reference or Host().
        Host().Load(kLibrary, registerLibrary);
        return Host();
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard lock(m_linesLock);
        return m_lines;
    }
    static std::string Address(ToolbarEventCallback callback)
    {
        // The same "%p" form that the test library writes into its journal, so the two can be
        // compared as texts.
        char text[32];
        std::snprintf(text, sizeof text, "%p", reinterpret_cast<void *>(callback));
        return text;
    }
    static int Count(const std::vector<std::string> &whats, const std::string &what)
    {
        return static_cast<int>(std::count(whats.begin(), whats.end(), what));
    }

    std::mutex m_linesLock;
    std::vector<std::string> m_lines;
    // Declared last and so destroyed first: the line callback holds `this`, and the lock and the
    // lines must still exist if the host reports something while it goes.
    std::unique_ptr<CFirefoxScriptHost> m_host;
};

TEST_F(FirefoxScriptHostTest, LoadingNamesTheMissingExportsAndCallsThePresentOnesOnTheExtensionThread)
{
    CFirefoxScriptHost &host = Loaded();
    EXPECT_EQ(host.MissingExports(), ExportsTheTestLibraryLacks());
    // Of 60 names the library has 16, which leaves 44 missing. Twelve of the 16 are written out in
    // the test library, and the other four are left to its QX_INPROC_SERVER_EXPORTS line.
    EXPECT_EQ(host.MissingExports().size(), 60u - 16u);

    EXPECT_EQ(host.Call("LoadResString", {Number(7)}).text, u"string 7");
    EXPECT_EQ(host.Call("GetFeatureAvailability", {Number(3)}).number, 30);
    // The library leaves the int untouched for a negative feature, so this -1 comes from the
    // host's side of the call. For feature 3 it writes 10 * 3 = 30.
    EXPECT_EQ(host.Call("GetFeatureAvailability", {Number(-1)}).number, -1) << "nothing written";
    host.Call("RemovesCallLog", {Number(1), Text(u"m1"), Text(u"r1 r2"), Text(u"")});
    host.OpenWindow();
    host.Call("KeepSPAlive");
    // OpenWindow makes two calls, the callback's registration and then Initialize. The journal
    // joins arguments with single blanks, so the empty last text of RemovesCallLog shows only as a
    // trailing blank.
    EXPECT_EQ(JournalWhats(), (std::vector<std::string>{"LoadResString 7", "GetFeatureAvailability 3",
                                                        "GetFeatureAvailability -1", "RemovesCallLog 1 m1 r1 r2 ",
                                                        "OnActionCompleteCallBack " + Address(WindowCallback(1)),
                                                        "Initialize", "KeepSPAlive"}));
    // An assertion, because the comparison of threads below would prove little if the extension
    // thread were the test's own.
    ASSERT_NE(host.ExtensionThreadId(), GetCurrentThreadId());
    for (const SJournalEntry &entry : Journal())
        EXPECT_EQ(entry.thread, host.ExtensionThreadId()) << entry.what;

    // Registration is reported before the load. A call with a result adds " = " and the value, a
    // call without one ends after its arguments, and texts are quoted here though the journal has
    // them bare.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"DllRegisterServer = 0x00000000", std::string("loaded ") + kLibrary,
                                                 MissingLine(), "LoadResString 7 = \"string 7\"",
                                                 "GetFeatureAvailability 3 = 30", "GetFeatureAvailability -1 = -1",
                                                 "RemovesCallLog 1 \"m1\" \"r1 r2\" \"\"", "OnActionCompleteCallBack 1",
                                                 "Initialize = 1", "window 1 toolbar 1", "KeepSPAlive"}));
    EXPECT_EQ(standin::CStandInFiles("firefox").Records(), Lines()) << "the record holds every line";
}

TEST_F(FirefoxScriptHostTest, AMissingExportOrNoLibraryFailsTheCallNamingIt)
{
    // The exception is caught by hand, not with EXPECT_THROW, because its message is checked too.
    try {
        Host().Call("KeepSPAlive");
        ADD_FAILURE() << "a call without a library";
    } catch (const CHostError &failure) {
        EXPECT_STREQ(failure.what(), "no library is loaded");
    }
    try {
        Loaded().Call("GetCurrentCalls");
        ADD_FAILURE() << "a call of a missing export";
    } catch (const CHostError &failure) {
        EXPECT_STREQ(failure.what(), "the library does not export GetCurrentCalls");
    }
    EXPECT_THROW(Host().Load(kLibrary), CHostError) << "one library at a time";
    // Registering the library writes nothing to the journal, so an empty one shows that none of
    // the refused calls got as far as an export.
    EXPECT_EQ(JournalWhats(), std::vector<std::string>{});
}

TEST_F(FirefoxScriptHostTest, TheFileIsRegisteredThroughItsOwnDllRegisterServerUnlessTheHostIsToldNotTo)
{
    const struct {
        bool registerLibrary;
        bool registered;
    } cases[] = {{false, false}, {true, true}};
    for (const auto &c : cases) {
        // A new root for each case, so a registration made in one cannot be found in the other.
        // The host is declared after it and is therefore destroyed while the root still stands.
        testing_support::ScopedStateRoot root;
        CFirefoxScriptHost host;
        host.Load(kLibrary, c.registerLibrary);
        const std::string path = RegisteredLibraryPath();
        EXPECT_EQ(!path.empty(), c.registered) << c.registerLibrary;
        if (!path.empty())
            EXPECT_TRUE(std::filesystem::equivalent(path, kLibrary)) << path;
    }
}

TEST_F(FirefoxScriptHostTest, EachWindowHasItsOwnCallbackAndAnEventReachesOnlyTheWindowsItWasFiredTo)
{
    CFirefoxScriptHost &host = Loaded();
    EXPECT_EQ(host.OpenWindow(), 1);
    EXPECT_EQ(host.OpenWindow(), 2);
    EXPECT_EQ(host.ToolbarId(1), 1);
    EXPECT_EQ(host.ToolbarId(2), 2);
    // A callback receives only a name and a text, with nothing that says which window is meant.
    // The function's address is all that tells the windows apart, so each needs a function of its
    // own.
    ASSERT_NE(WindowCallback(1), WindowCallback(2));
    const std::vector<std::string> registered{"OnActionCompleteCallBack " + Address(WindowCallback(1)),
                                              "Initialize",
                                              "OnActionCompleteCallBack " + Address(WindowCallback(2)),
                                              "Initialize"};
    EXPECT_EQ(JournalWhats(), registered);

    // Toolbar 2 picks only the second callback, while DialNumber names no toolbar and reaches
    // both. Window 1 thus hears one event and window 2 hears two, in the order of the calls.
    host.Call("RequestSearch", {Text(u"ann"), Number(2)});
    host.Call("DialNumber", {Text(u"5551234")});
    const std::vector<SToolbarEvent> first = host.EventsOf(1);
    const std::vector<SToolbarEvent> second = host.EventsOf(2);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].name, "QX_Vst_Ent_Toolbar_FF-AddCall");
    EXPECT_EQ(first[0].text, u"5551234");
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].name, "QX_Vst_Ent_Toolbar_FF-ShowHTML");
    EXPECT_EQ(second[0].text, u"2\nann");
    EXPECT_EQ(second[1].name, "QX_Vst_Ent_Toolbar_FF-AddCall");
    const std::vector<std::string> lines = Lines();
    // The line break inside the text is printed as an escape, so an event stays on one line.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "event 2 QX_Vst_Ent_Toolbar_FF-ShowHTML \"2\\nann\""), lines.end());
}

TEST_F(FirefoxScriptHostTest, ACallbackRegisteredTwiceHearsEachEventTwiceAndAWindowWithoutOneHearsNothing)
{
    CFirefoxScriptHost &host = Loaded();
    // The number is how often the window registers its callback. Initialize still runs once per
    // window, even with no callback, so the toolbar ids go 1, 2 and then 3 for the bare call.
    EXPECT_EQ(host.OpenWindow(2), 1);
    EXPECT_EQ(host.OpenWindow(0), 2);
    EXPECT_EQ(host.Call("Initialize").number, 3) << "Initialize without a window";
    host.Call("DialNumber", {Text(u"1")});
    EXPECT_EQ(host.EventsOf(1).size(), 2u);
    EXPECT_EQ(host.EventsOf(2).size(), 0u);

    // Two registrations take two Disconnects before the library lets its object go.
    EXPECT_EQ(host.CloseWindow(1), 0);
    // The refused close must not reach Disconnect: it would use up the second registration, and
    // closing window 2 would then answer 0.
    EXPECT_THROW(host.CloseWindow(1), CHostError) << "closed already";
    // The library's count goes from 2 to 1 with the first close and to 0 with this one, which
    // releases the object and answers 1. Window 2 registered nothing, yet its close counts.
    EXPECT_EQ(host.CloseWindow(2), 1);
    EXPECT_EQ(Count(JournalWhats(), "object released"), 1);
    EXPECT_EQ(host.Call("OnActionCompleteCallBack", {Number(0)}).kind, EResult::None) << "a null callback";
}

TEST_F(FirefoxScriptHostTest, TextResultsAreReadAndFreedWithTheSysFreeStringFoundByName)
{
    CFirefoxScriptHost &host = Loaded();
    EXPECT_EQ(host.FreeString(), &SysFreeString) << "the platform's, taken by name";
    const SCallResult name = host.Call("GetUserNameFF");
    EXPECT_EQ(name.kind, EResult::Text);
    EXPECT_EQ(name.text, u"Ann Lee");
    const SCallResult empty = host.Call("GetLanguageExtension");
    // The library returns an allocated BSTR of length zero here, not null, so it has to be freed
    // like any other.
    EXPECT_EQ(empty.text, u"") << "an allocated empty text";
    const std::vector<std::string> lines = Lines();
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"GetUserNameFF = \"Ann Lee\"", "GetLanguageExtension = \"\""}));
    // Each BSTR is freed once, by the host: LeakSanitizer and AddressSanitizer would report it otherwise.
}

TEST_F(FirefoxScriptHostTest, AWaitServesTheLoopUntilTheEventArrivesAndTakesEachArrivalOnce)
{
    CFirefoxScriptHost &host = Loaded();
    host.OpenWindow();
    // The library answers later, from the extension thread's message loop.
    host.Call("LinesBoxSetSel", {Text(u"call-7")});
    host.Call("LinesBoxSetSel", {Text(u"call-8")});
    // Asks for the second text first: the wait must find it whether or not the arrival for call-7
    // is already there, and must leave that one for the next wait.
    EXPECT_TRUE(host.WaitForEvent(1, "QX_Vst_Ent_Toolbar_FF-SelectCall", u"call-8", PromptMs()));
    EXPECT_TRUE(host.WaitForEvent(1, "QX_Vst_Ent_Toolbar_FF-SelectCall", std::nullopt, PromptMs()));
    // Taking an arrival affects later waits only; the window's list of events keeps both.
    EXPECT_EQ(host.EventsOf(1).size(), 2u);
    EXPECT_FALSE(host.WaitForEvent(1, "QX_Vst_Ent_Toolbar_FF-SelectCall", std::nullopt, 20))
        << "both arrivals were taken";
    EXPECT_FALSE(host.WaitForEvent(1, "QX_Vst_Ent_Toolbar_FF-Login", std::nullopt, 20));
}

TEST_F(FirefoxScriptHostTest, TheKeepAliveCallsKeepSPAliveFromTheLoopUntilItIsStopped)
{
    CFirefoxScriptHost &host = Loaded();
    host.KeepAlive(5);
    // Three calls, not one, show that the timer repeats.
    ASSERT_TRUE(testing_support::Eventually([] { return Count(JournalWhats(), "KeepSPAlive") >= 3; }));
    host.KeepAlive(0);
    const int calls = Count(JournalWhats(), "KeepSPAlive");
    // A round through the loop after the stop: a tick still armed would have come by then.
    host.OpenWindow();
    host.Call("LinesBoxSetSel", {Text(u"1")});
    ASSERT_TRUE(host.WaitForEvent(1, "QX_Vst_Ent_Toolbar_FF-SelectCall", u"1", PromptMs()));
    // The stop has to be complete when KeepAlive(0) returns, because a tick after the count was
    // read would make the numbers differ.
    EXPECT_EQ(Count(JournalWhats(), "KeepSPAlive"), calls);
    for (const SJournalEntry &entry : Journal())
        EXPECT_EQ(entry.thread, host.ExtensionThreadId()) << entry.what;
}

TEST_F(FirefoxScriptHostTest, UnloadingWithoutDisconnectReleasesTheLibrarysObjectAndItsRegistrations)
{
    CFirefoxScriptHost &host = Loaded();
    host.OpenWindow();
    host.OpenWindow();
    CComPtr<ITypeLib> library;
    // Found before the unload, so that the failed lookup afterwards means that the registration
    // was removed and not that it never existed.
    ASSERT_EQ(LoadRegTypeLib(firefox_test_library::kTypeLibrary, 1, 0, LOCALE_USER_DEFAULT, &library), S_OK);
    library.Release();

    EXPECT_TRUE(host.Unload());
    EXPECT_EQ(Lines().back(), "unloaded");
    const std::vector<SJournalEntry> journal = Journal();
    ASSERT_FALSE(journal.empty());
    // No window was closed, so the object is still held by the library's static state and goes
    // when that state is destroyed. This must happen on the extension thread as well.
    EXPECT_EQ(journal.back().what, "object released");
    EXPECT_EQ(journal.back().thread, host.ExtensionThreadId());
    // RTLD_NOLOAD loads nothing and gives a handle only for a library that is already in the
    // process, so null means it is gone.
    EXPECT_EQ(dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library left the process";
    EXPECT_EQ(LoadRegTypeLib(firefox_test_library::kTypeLibrary, 1, 0, LOCALE_USER_DEFAULT, &library),
              TYPE_E_LIBNOTREGISTERED);
    EXPECT_THROW(host.Call("KeepSPAlive"), CHostError);
}

TEST(FirefoxTestLibraryTest, ExportsItsList) { testing_support::ExpectExportsMatchList(kLibrary, kExportList); }

} // namespace
} // namespace firefox_host_tests
