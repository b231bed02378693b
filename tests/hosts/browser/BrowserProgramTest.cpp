/*
 * Tests the browser's text commands from two sides: through the real program, fed a script on
 * standard input, and through the command object in this process. Both check that a faulty line is
 * answered with an error quoting its number and text, and that later commands still work.
 */
#include "tests/hosts/browser/BrowserHostFixture.h"

#include "hosts/browser/BrowserCommands.h"

#include <cstdio>

namespace {

// Runs qx-browser-host with `script` as its standard input; its standard output, line by line.
std::vector<std::string> RunProgram(const std::string &folder, const std::string &script)
{
    const std::string input = folder + "/commands.txt";
    testing_support::WriteFileText(input, script);
    std::vector<std::string> lines;
    FILE *output = popen(("'" QX_BROWSER_HOST "' < '" + input + "'").c_str(), "r");
    EXPECT_NE(output, nullptr);
    // ASSERT isn't available in a function that returns a value, so the null pipe is checked again
    // by hand.
    if (!output)
        return lines;
    std::string line;
    // An int keeps EOF distinct from a byte of 0xFF. Text after the last newline is not returned,
    // so the program must end its lines with one.
    for (int c; (c = std::fgetc(output)) != EOF;) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    // Zero means the program exited normally with status 0, even after a script with a bad line.
    EXPECT_EQ(pclose(output), 0);
    return lines;
}

TEST_F(BrowserHostTest, TheProgramOpensTwoWindowsFromAScriptAndGoesOnPastABadLine)
{
    const std::string band = GuidToString(CLSID_TestBand);
    const auto out = RunProgram(StateRootPath(), "open\nopen\nopen the door\nnavigate 2 https://example.org/\n"
                                                 "layout 2\nnavigations 2\nrecords\n");
    ASSERT_GE(out.size(), 6u);
    EXPECT_EQ(out[0], "window 1");
    EXPECT_EQ(out[1], "window 2");
    EXPECT_EQ(out[2], "error: line 3: open the door");
    EXPECT_EQ(out[3], "0x00000000");
    EXPECT_EQ(out[4], "band " + band + " row 0 rect 0,0,1024,22 visible");
    EXPECT_EQ(out[5], "Navigate2 https://example.org/ flags=0 target= post= headers=");
    // The records command prints the browser's log after the other answers, so these lines are
    // searched for and not expected at fixed positions.
    for (const char *window : {"window 1: ", "window 2: "}) {
        EXPECT_NE(Find(out, window + std::string("SetSite ") + band + ": 0x00000000"), -1) << window;
        EXPECT_NE(Find(out, window + std::string("ShowDW TRUE ") + band + ": 0x00000000"), -1) << window;
    }
    EXPECT_EQ(Find(out, "window 3"), -1) << "the bad line opened nothing";
}

TEST_F(BrowserHostTest, ACommandThatCannotBeParsedIsAnErrorAndChangesNothing)
{
    browser_host::CBrowserCommands commands(Host());
    ASSERT_EQ(commands.Run(1, "open"), std::vector<std::string>{"window 1"});
    // The ten lines cover an unknown window, missing, surplus and malformed arguments, and an
    // unknown command.
    const char *bad[] = {"close 9",      "navigate 1", "key 1 press 5", "hide 1 not-a-class-id", "advance soon",
                         "layout",       "fly 1",      "records now",   "close 1 2",
                         "show 2 {3C1E2A70-5B8D-4F1A-9C2E-7D4B6A8F0E11}"};
    int number = 2;
    for (const char *line : bad) {
        // An unchanged record count shows that the line was refused before it touched the window.
        const auto records = BrowserRecords().size();
        EXPECT_EQ(commands.Run(number, line),
                  std::vector<std::string>{"error: line " + std::to_string(number) + ": " + line});
        EXPECT_EQ(BrowserRecords().size(), records) << line;
        ++number;
    }
    EXPECT_EQ(Host().Windows(), std::vector<int>{1});
    // A valid command on the same window still succeeds after the ten refusals.
    EXPECT_TRUE(commands.Run(number, "hide 1 " + GuidToString(CLSID_TestBand)) == std::vector<std::string>{"0x00000000"});
}

} // namespace
