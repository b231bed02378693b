// qx-outlook-host run: Outlook as a process of its own, driven through its standard input, serving
// its application object to this process while it runs.
#include "tests/hosts/outlook/OutlookHostFixture.h"

#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"

#include "testing/peer_process/PeerProcess.h"

namespace {

// Starts the host program as a separate process, sends it commands on its standard input and
// checks the lines it answers with. Each test waits for "running" before its first command, counts
// the lines it sends because the answers carry that number, and ends with "quit" and an exit code
// of 0. The constructor prepares the registry and COM in the test's own process, which lets the
// first test also reach the application object from outside. Records are read after the process
// has ended.
class OutlookHostProgramTest : public OutlookHostTest {
protected:
    OutlookHostProgramTest()
    {
        // A CLSCTX_LOCAL_SERVER activation looks up the class's executable under this key, so it
        // has to be in the registry before CoCreateInstance is called.
        testing_support::SeedRegistry(
            "[HKCR\\CLSID\\{0006F03A-0000-0000-C000-000000000046}\\LocalServer32]\n@=\"" QX_OUTLOOK_HOST
            "\"\n");
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        RegisterOutlookTypes();
        EnableLocalServers();
    }
    ~OutlookHostProgramTest() override { CoUninitialize(); }
};

TEST_F(OutlookHostProgramTest, ServesItsApplicationWhileItRunsAndTakesCommands)
{
    qxsp_test::CPeerProcess outlook({QX_OUTLOOK_HOST, "run"});
    ASSERT_TRUE(outlook.WaitForLine("running"));
    {
        // The inner scope releases the application before "quit" is sent and well before the
        // fixture's CoUninitialize.
        CComPtr<_Application> application;
        ASSERT_EQ(CoCreateInstance(CLSID_OutlookApplication, nullptr, CLSCTX_LOCAL_SERVER, _Application::Iid,
                                   reinterpret_cast<void **>(&application)),
                  S_OK);
        EXPECT_EQ(std::string(application->GetVersion()), "12.0.6425.1000");
        EXPECT_TRUE(application->ActiveExplorer()); // the running Outlook's, not a new one's
    }
    // A line it cannot parse is named, and changes nothing.
    const std::vector<std::string> wrong = {"bogus", "select 9 0A1B", "mail purple", "activate",
                                            "folder 1 Drafts"};
    int line = 0;
    for (const std::string &each : wrong) {
        outlook.Send(each);
        ++line;
        EXPECT_TRUE(outlook.WaitForLine("error: line " + std::to_string(line) + ": " + each)) << each;
    }
    outlook.Send("mail html-read");
    EXPECT_TRUE(outlook.WaitForLine("inspector 1"));
    outlook.Send("select 1 0A1B");
    EXPECT_TRUE(outlook.WaitForLine("ok " + std::to_string(line + 2)));
    outlook.Send("quit");
    EXPECT_EQ(outlook.Wait(), 0);
    const std::vector<std::string> records = Records();
    // A count of exactly 1 also shows that the refused "select 9 0A1B" fired no event; in the same
    // way the single NewInspector below excludes "mail purple".
    EXPECT_EQ(Count(records, "explorer 1 SelectionChange"), 1);
    EXPECT_EQ(Count(records, "NewInspector"), 1);
    EXPECT_GE(Find(records, "addin QxTest.OutlookAddIn OnDisconnection 0 0x00000000"), 0);
    EXPECT_EQ(records.back(), "quit");
}

TEST_F(OutlookHostProgramTest, SelectsTextInHtmlViewsAndFreezesThePreviewPane)
{
    qxsp_test::CPeerProcess outlook({QX_OUTLOOK_HOST, "run"});
    ASSERT_TRUE(outlook.WaitForLine("running"));
    // The order of the steps matters. Inspector 1 exists once "mail html-read" has run, so the
    // same select-text line fails as step 4 and passes as step 6. The plain mail becomes inspector
    // 2, which refuses both a selection and a frame. After "preview 1" the freeze that passed
    // earlier is refused.
    const struct {
        const char *line;
        bool ok;
    } script[] = {
        {"select-text explorer 1 555 1234", true},
        {"select-text explorer 9 555 1234", false},
        {"select-text explorer 1", false},
        {"select-text inspector 1 555 1234", false},
        {"mail html-read", true},
        {"select-text inspector 1 555 1234", true},
        {"mail plain", true},
        {"select-text inspector 2 555 1234", false},
        {"add-frame explorer 1 555 1234", true},
        {"add-frame inspector 2 555 1234", false},
        {"add-frame explorer 9", false},
        {"freeze-preview 1", true},
        {"thaw-preview 1", true},
        {"freeze-preview 9", false},
        {"preview 1", true},
        {"freeze-preview 1", false},
    };
    int line = 0;
    for (const auto &step : script) {
        outlook.Send(step.line);
        ++line;
        const std::string expected =
            step.ok ? "ok " + std::to_string(line) : "error: line " + std::to_string(line) + ": " + step.line;
        EXPECT_TRUE(outlook.WaitForLine(expected)) << step.line;
    }
    outlook.Send("quit");
    EXPECT_EQ(outlook.Wait(), 0);
}

TEST_F(OutlookHostProgramTest, ActsOnTheAddInsBarsAndRibbonAsTheUser)
{
    // Stored before the process starts, so that the switches are in place when the add-in is
    // connected during startup.
    standin::CStandInFiles("testaddin").SetSwitches({"bars", "ribbon=valid"});
    qxsp_test::CPeerProcess outlook({QX_OUTLOOK_HOST, "run"});
    ASSERT_TRUE(outlook.WaitForLine("running"));
    // "inspect 0A1B" opens the inspector 1 that the later steps address, so it must stay ahead of
    // them.
    const struct {
        const char *line;
        std::vector<std::string> answer; // before "ok N"; {} with `ok` false: the error line
        bool ok;
    } script[] = {
        {"click explorer 1 Qx Telephony|Dial", {}, true},
        {"click explorer 1 Qx Telephony", {}, false},
        {"click explorer 2 Qx Telephony|Dial", {}, false},
        {"type explorer 1 Qx Telephony|Number|5551234", {}, true},
        {"type explorer 1 Qx Telephony|Dial|5551234", {}, false},
        {"pick explorer 1 Qx Telephony|Number|2", {}, true},
        {"pick explorer 1 Qx Telephony|Number|9", {}, false},
        {"pick explorer 1 Qx Telephony|Number|none", {}, false},
        {"inspect 0A1B", {"inspector 1"}, true},
        {"context-menu inspector 1", {}, true},
        {"ribbon 1",
         {"tab QxTelephony Telephony", "group QxDial Dial",
          "button QxDialBusiness size=large enabled=1 image=32x32 Business",
          "button QxDialHome size=large enabled=1 image=32x32 Home",
          "button QxDialMobile size=large enabled=1 image=32x32 Mobile"},
         true},
        {"ribbon-click 1 QxDialHome", {}, true},
        {"ribbon-click 1 QxDialFax", {}, false},
    };
    int line = 0;
    for (const auto &step : script) {
        outlook.Send(step.line);
        ++line;
        for (const std::string &answer : step.answer)
            EXPECT_TRUE(outlook.WaitForLine(answer)) << step.line;
        const std::string expected =
            step.ok ? "ok " + std::to_string(line) : "error: line " + std::to_string(line) + ": " + step.line;
        EXPECT_TRUE(outlook.WaitForLine(expected)) << step.line;
    }
    outlook.Send("quit");
    EXPECT_EQ(outlook.Wait(), 0);
    // The other process's thread id is unknown here. With 0 no suffix is expected to match, lines
    // keep their " thread=..." end, and the search below goes by prefix. "change 555 0102" comes
    // from picking entry 2 of Number.
    const std::vector<std::string> calls = AddInCalls(0);
    for (const char *call : {"click Dial thread=", "change 5551234 thread=", "change 555 0102 thread=",
                             "OnAction QxDialHome tag=Home in an inspector thread="})
        EXPECT_GE(Find(calls, call, true), 0) << call;
}

} // namespace
