// qx-firefox-host in a process of its own: a script's steps and its printed lines, the record
// another process reads, an expect that fails, and lines that cannot be parsed.

#include "tests/hosts/firefox/FirefoxHostFixture.h"

#include "hosts/standin/StandInFiles.h"
#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

namespace firefox_host_tests {
namespace {

class FirefoxHostProgramTest : public testing_support::StateRootTest {};

// Two windows are opened and only the first is closed, so the script also covers unloading with a
// window left. Comment lines, blank lines and met expectations print nothing, which is why the
// expected list has no entry for them.
TEST_F(FirefoxHostProgramTest, AScriptRunsToItsEndPrintingEachCallAndEventAsTheRecordHoldsThem)
{
    // The two expects for SelectCall ask for window 2 first although window 1's event is printed
    // first, so waiting on one window must not use up another's events. The second gives no
    // argument and is still met by an event that carries "7". In the ShowHTML line the script
    // holds a backslash and an n, not a line break.
    const SHostRun run = RunHost("# two windows\n"
                                 "window\n"
                                 "window\n"
                                 "\n"
                                 "call LinesBoxSetSel \"7\"\n"
                                 "expect 2 QX_Vst_Ent_Toolbar_FF-SelectCall \"7\"\n"
                                 "expect 1 QX_Vst_Ent_Toolbar_FF-SelectCall\n"
                                 "call RequestSearch \"ann lee\" 2\n"
                                 "expect 2 QX_Vst_Ent_Toolbar_FF-ShowHTML \"2\\nann lee\"\n"
                                 "call GetUserNameFF\n"
                                 "close 1\n"
                                 "unload\n",
                                 {"--timeout", std::to_string(testing_support::PromptMs())});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    const std::vector<std::string> expected{"DllRegisterServer = 0x00000000",
                                            std::string("loaded ") + kLibrary,
                                            MissingLine(),
                                            "OnActionCompleteCallBack 1",
                                            "Initialize = 1",
                                            "window 1 toolbar 1",
                                            "OnActionCompleteCallBack 2",
                                            "Initialize = 2",
                                            "window 2 toolbar 2",
                                            "LinesBoxSetSel \"7\"",
                                            "event 1 QX_Vst_Ent_Toolbar_FF-SelectCall \"7\"",
                                            "event 2 QX_Vst_Ent_Toolbar_FF-SelectCall \"7\"",
                                            // fired within the call, which is written when it returns
                                            "event 2 QX_Vst_Ent_Toolbar_FF-ShowHTML \"2\\nann lee\"",
                                            "RequestSearch \"ann lee\" 2",
                                            "GetUserNameFF = \"Ann Lee\"",
                                            "Disconnect = 0",
                                            "close 1",
                                            "unloaded"};
    EXPECT_EQ(run.out, expected);
    // The record and the printed lines have to agree line by line, so a change to either format
    // needs the same change in the other.
    EXPECT_EQ(standin::CStandInFiles("firefox").Records(), expected);
    EXPECT_EQ(JournalWhats().back(), "object released") << "unloaded with a window still open";
}

// The expect is the script's second line, the number the message starts with. The short timeout of
// 50 ms keeps the test quick and is repeated in the message.
TEST_F(FirefoxHostProgramTest, AnExpectedEventThatDoesNotArriveFailsTheScriptNamingTheEvent)
{
    const SHostRun run = RunHost("window\n"
                                 "expect 1 QX_Vst_Ent_Toolbar_FF-Login \"LoggedIn\"\n"
                                 "call KeepSPAlive\n",
                                 {"--timeout", "50"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "line 2: no event QX_Vst_Ent_Toolbar_FF-Login \"LoggedIn\" reached window 1 within 50 ms: "
                          "expect 1 QX_Vst_Ent_Toolbar_FF-Login \"LoggedIn\"\n");
    // KeepSPAlive would have added a further entry had the script gone on after the failed step.
    EXPECT_EQ(JournalWhats().size(), 3u) << "nothing after the failed step ran";
    EXPECT_EQ(JournalWhats().back(), "object released") << "the library was unloaded at the end";
}

TEST_F(FirefoxHostProgramTest, ALineThatCannotBeParsedEndsTheRunWithStatus2BeforeAnyOfItRuns)
{
    const SHostRun run = RunHost("call KeepSPAlive\ncall DialNumber 1 2\ncall KeepSPAlive\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors, "line 2: DialNumber takes 1 argument: call DialNumber 1 2\n");
    EXPECT_EQ(JournalWhats(), std::vector<std::string>{"KeepSPAlive"});
}

TEST_F(FirefoxHostProgramTest, ALibraryThatCannotBeLoadedOrAWrongCommandLineEndsTheRunAtOnce)
{
    const std::string absent = StateRootPath() + "/absent.so";
    // Registration would print its own line first; with --no-register the output stays empty when
    // loading fails.
    const SHostRun unloadable = RunHost("call KeepSPAlive\n", {"--no-register"}, absent);
    EXPECT_EQ(unloadable.status, 1);
    // Only the start of the message is compared, since the reason after it is not fixed by this
    // test.
    EXPECT_EQ(unloadable.errors.rfind(absent + " cannot be loaded: ", 0), 0u) << unloadable.errors;
    EXPECT_EQ(unloadable.out, std::vector<std::string>{});

    // RunHost puts the library path after the options, so here the path is what follows --timeout,
    // and the command line is refused.
    const SHostRun wrong = RunHost("call KeepSPAlive\n", {"--timeout"});
    EXPECT_EQ(wrong.status, 2) << "--timeout without its value";
    // Covers both runs: neither got as far as a call that the test library would have noted.
    EXPECT_EQ(JournalWhats(), std::vector<std::string>{});
}

} // namespace
} // namespace firefox_host_tests
