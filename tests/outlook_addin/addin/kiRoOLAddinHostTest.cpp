// The add-in object loaded by the Outlook stand-in: how Outlook's knobs shape its connection, what
// it logs, and that it lets go of the server process whichever way it ends.
#include "hosts/outlook/OutlookFiles.h"
#include "hosts/outlook/OutlookHost.h"

#include "core/Folders.h"
#include "core/Logger.h"

#include "testing/client_events/ClientProxyTesting.h"
#include "testing/fake_server_process/FakeServerProgramFixture.h"
#include "testing/support/LibraryChecks.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace addin_host_test {

using outlook_host::COutlookHost;
using testing_clients::PumpPatiently;

constexpr const char *kRecordPrefix = "addin KiRoOL.kiRoOLAddin ";

HRESULT CallExport(const char *name) { return testing_support::CallLibraryExport(QX_OUTLOOK_ADDIN_LIBRARY, name); }

bool Has(const std::vector<std::string> &lines, const std::string &line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class kiRoOLAddinHostTest : public testing_fake_sp::FakeServerProgramTest {
protected:
    void SetUp() override
    {
        FakeServerProgramTest::SetUp();
        // Debug entries too, so that the traces show.
        testing_support::SeedRegistry(
            "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings]\n\"logLevel\"=dword:00000000\n");
        ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    }
    void TearDown() override
    {
        m_host.reset();
        CallExport("DllUnregisterServer");
        FakeServerProgramTest::TearDown();
    }

    COutlookHost &StartOutlook(const std::vector<std::string> &switches)
    {
        outlook_host::Files().SetSwitches(switches);
        m_host = std::make_unique<COutlookHost>(COutlookHost::EMode::Running);
        return *m_host;
    }
    void EndOutlook() { m_host.reset(); }

    static std::string Log() { return testing_support::ReadFileText(GetLogFilePath(kOutlookLogFileName)); }
    static std::vector<std::string> Records() { return outlook_host::Files().Records(); }

private:
    std::unique_ptr<COutlookHost> m_host;
};

// Each way Outlook can meet the add-in: what OnConnection answers, what the log shows and what
// it must not; in every case the proxy connected to the server first and lets go of it at the end.
TEST_F(kiRoOLAddinHostTest, OutlooksKnobsShapeTheConnectionAndTheServerIsReleasedAtTheEnd)
{
    struct SCase {
        const char *name;
        std::vector<std::string> switches;
        const char *connection; // the host's record of OnConnection's answer
        std::vector<std::string> logged;
        std::vector<std::string> notLogged;
    };
    const std::vector<SCase> cases{
        {"no _Application",
         {"_Application=refused"},
         "0x80070057",
         {"0: kiRo_Veld_OL.dll version: 18.0", "0: Outlook Application unavailable", "0: End"},
         {"Outlook Version", "AddToolbarButtons"}},
        {"no explorer",
         {"explorer=none", "version=14.0.4760.1000"},
         "0x00000000",
         {"0: kiRo_Veld_OL.dll version: 18.0"},
         {"Outlook Version", "AddToolbarButtons", "Starting SP Keep Alive thread"}},
        {"an explorer",
         {"version=14.0.4760.1000"},
         "0x00000000",
         {"0: kiRo_Veld_OL.dll version: 18.0", "0: Outlook Version: 14.0.4760.1000"},
         {}},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        m_control.ClearCalls();
        StartOutlook(c.switches);
        EXPECT_TRUE(Has(Records(), std::string(kRecordPrefix) + "OnConnection 1 " + c.connection)) << testing::PrintToString(Records());
        EndOutlook();
        EXPECT_TRUE(Has(m_control.Calls(), "GetHTMLDisplayCookie")) << "the proxy connected";
        EXPECT_TRUE(PumpPatiently([&] { return m_control.SinkCount() == 0; })) << "the proxy let go";

        const std::string log = Log();
        for (const std::string &line : c.logged)
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        for (const std::string &text : c.notLogged)
            EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
    }
}

} // namespace addin_host_test
