// The server program's command line: what each argument vector asks for, and what a "TT:"
// argument makes the automation object of a running server (a host process) do.

#include "testing/peer_process/PeerProcess.h"

#include "testing/bus/BusFixture.h"

#include "server_process/QXSPCommandLineInfo.h"
#include "server_process/QX_Vst_Ent_SPApp.h"
#include "server_process/QX_Vst_Ent_SPModule.h"
#include "server_process/contract/QX_Vst_Ent_SPLib.h"

#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"
#include "platform/image/Gdiplus.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace qxsp_test {
namespace {

struct SParseCase {
    std::vector<const char *> arguments;
    BOOL embedded, automated;
    int shellCommand;
    LONG callUrlFlag;
    std::string callUrl;
};

TEST(CommandLineTest, SwitchesInAnyCaseAndTheCallUrlArgument)
{
    constexpr int kNew = CCommandLineInfo::FileNew, kRegister = CCommandLineInfo::AppRegister,
                  kUnregister = CCommandLineInfo::AppUnregister;
    const SParseCase cases[] = {
        {{}, FALSE, FALSE, kNew, 0, ""},
        {{"-Embedding"}, TRUE, FALSE, kNew, 0, ""},
        {{"/embedding"}, TRUE, FALSE, kNew, 0, ""},
        {{"-AUTOMATION"}, FALSE, TRUE, kNew, 0, ""},
        {{"/RegServer"}, FALSE, FALSE, kRegister, 0, ""},
        {{"-register"}, FALSE, FALSE, kRegister, 0, ""},
        {{"-UnregServer"}, FALSE, FALSE, kUnregister, 0, ""},
        {{"/UNREGISTER"}, FALSE, FALSE, kUnregister, 0, ""},
        {{"-Embedding", "-RegServer"}, TRUE, FALSE, kRegister, 0, ""},
        {{"-Bogus"}, FALSE, FALSE, kNew, 0, ""},
        // The prefix in any case; the rest keeps its own.
        {{"TT:5551234?Dial"}, FALSE, FALSE, kNew, 1, "5551234?Dial"},
        {{"tt:Ann%20Example?dial"}, FALSE, FALSE, kNew, 1, "Ann%20Example?dial"},
        {{"tT:"}, FALSE, FALSE, kNew, 1, ""},
        // A switch is never a call URL.
        {{"-TT:5551234?Dial"}, FALSE, FALSE, kNew, 0, ""},
        {{"TT"}, FALSE, FALSE, CCommandLineInfo::FileOpen, 0, ""},
    };
    for (const auto &c : cases) {
        std::vector<const char *> argv{"QX_Vistrel_Enterprise_SP"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        CQXSPCommandLineInfo info;
        ParseCommandLine(static_cast<int>(argv.size()), argv.data(), info);
        const std::string name = argv.size() > 1 ? argv[1] : "(none)";
        EXPECT_EQ(info.m_bRunEmbedded, c.embedded) << name;
        EXPECT_EQ(info.m_bRunAutomated, c.automated) << name;
        EXPECT_EQ(info.m_nShellCommand, c.shellCommand) << name;
        EXPECT_EQ(info.m_bCallUrl, c.callUrlFlag) << name;
        EXPECT_EQ(info.m_strCallUrl, c.callUrl) << name;
    }
}

// The running server is a host process whose automation object records what it is asked.
class ForwardCallUrlTest : public BusFixture {
protected:
    void SetUp() override
    {
        BusFixture::SetUp();
        ASSERT_EQ(CQX_Vst_Ent_SPModule::Instance().RegisterServer(QX_QXSP_TEST_PEER, true), S_OK);
    }
    void TearDown() override
    {
        m_host.reset();
        BusFixture::TearDown();
    }

    std::unique_ptr<CPeerProcess> m_host;
};

TEST_F(ForwardCallUrlTest, EachActionReachesTheRunningServerAndMalformedUrlsDoNothing)
{
    m_host = std::make_unique<CPeerProcess>(std::vector<std::string>{QX_QXSP_TEST_PEER, "-Host"});
    ASSERT_TRUE(m_host->WaitForLine("ready"));
    const struct {
        std::string url;
        std::string record; // "" when nothing may reach the server
    } cases[] = {
        {"5551234?Dial", "DialNumber|5551234"},
        {"5551234?dial", "DialNumber|5551234"},
        {"Ann%20Ex%20%20ample?DIAL", "DialNumber|Ann Ex  ample"},
        {"%%2020?Dial", "DialNumber|% 20"},
        {"777?BlndTransfer", "TransferBlind||777"},
        {"12?speeddial8", "SpeedDial8|12"},
        {"123?SpeedDial100", "SpeedDial100|123"},
        {"5551234", ""},
        {"5551234?", ""},
        {"12?SpeedDial8x", ""},
        {"12?SpeedDial10", ""},
        {"12?Dial ", ""},
        {"?Dial", "DialNumber|"},
    };
    std::vector<std::string> expected;
    for (const auto &c : cases) {
        CQX_Vst_Ent_SPApp::Instance().ForwardCallUrl(c.url);
        if (!c.record.empty())
            expected.push_back(c.record);
    }
    // The calls of one client arrive in order, so this one comes after all the others.
    CQX_Vst_Ent_SPApp::Instance().ForwardCallUrl("end?Dial");
    expected.push_back("DialNumber|end");
    ASSERT_TRUE(m_host->WaitForLine("provider DialNumber|end"));
    EXPECT_EQ(m_host->LinesStartingWith("provider "), expected);
}

// A bitmap from a file that does not exist: GdiplusNotInitialized unless GDI+ runs.
Gdiplus::Status MissingBitmapStatus()
{
    Gdiplus::Bitmap bitmap(u"/nonexistent/popup.png");
    return bitmap.GetLastStatus();
}

TEST_F(ForwardCallUrlTest, GdiplusRunsFromStartUpToExit)
{
    CQX_Vst_Ent_SPApp application;
    application.m_arguments = {"QX_Vistrel_Enterprise_SP"};
    ASSERT_EQ(MissingBitmapStatus(), Gdiplus::GdiplusNotInitialized);
    EXPECT_FALSE(application.InitInstance()); // no switch: the run ends
    EXPECT_NE(MissingBitmapStatus(), Gdiplus::GdiplusNotInitialized);
    application.ExitInstance();
    EXPECT_EQ(MissingBitmapStatus(), Gdiplus::GdiplusNotInitialized);
    CoUninitialize(); // the application's own
}

} // namespace
} // namespace qxsp_test
