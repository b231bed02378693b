// The add-in object loaded by the Outlook stand-in: how Outlook's knobs shape its connection, what
// it logs, the server's whole state on connecting, the keep-alive pings, and that it lets go of
// the server process and of Outlook whichever way it ends.
#include "tests/outlook_addin/addin/AddinHostFixture.h"

#include <csignal>

namespace addin_host_test {

// Each way Outlook can meet the add-in: what OnConnection answers, what the log shows and what
// it must not; in every case the proxy connected to the server first and lets go of it at the end.
TEST_F(kiRoOLAddinHostTest, OutlooksKnobsShapeTheConnectionAndTheServerIsReleasedAtTheEnd)
{
    struct SCase {
        const char *name;
        std::vector<std::string> switches;
        const char *connection; // the host's record of OnConnection's answer
        bool asksWholeState;    // the fake got RequestFullUpdate
        std::vector<std::string> logged;
        std::vector<std::string> notLogged;
    };
    const std::vector<SCase> cases{
        {"no _Application",
         {"_Application=refused"},
         "0x80070057",
         false,
         {"0: kiRo_Veld_OL.dll version: 18.0", "0: Outlook Application unavailable", "0: End"},
         {"Outlook Version", "AddToolbarButtons"}},
        {"no explorer",
         {"explorer=none", "version=14.0.4760.1000"},
         "0x00000000",
         false,
         {"0: kiRo_Veld_OL.dll version: 18.0", Entry("OnConnection1", "End")},
         {"Outlook Version", "AddToolbarButtons", "Starting SP Keep Alive thread", "OnSessionStateChanged"}},
        {"an explorer",
         {"version=14.0.4760.1000"},
         "0x00000000",
         true,
         {"0: kiRo_Veld_OL.dll version: 18.0", "0: Outlook Version: 14.0.4760.1000",
          Entry("AddToolbarButtons", "commandbar succeeded"), Entry("Starting SP Keep Alive thread", "Begin"),
          Entry("AddToolbarButtons1", "End"), Entry("OnConnection3", "End"), "0: Outlook shutdown complete"},
         {"OnConnection2", "AddToolbarButtons0"}},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        m_control.ClearCalls();
        StartOutlook(c.switches);
        EXPECT_TRUE(Has(Records(), std::string(kRecordPrefix) + "OnConnection 1 " + c.connection))
            << testing::PrintToString(Records());
        EndOutlook();
        const std::vector<std::string> calls = Calls();
        EXPECT_TRUE(Has(calls, "GetHTMLDisplayCookie")) << "the proxy connected";
        EXPECT_EQ(Has(calls, "RequestFullUpdate"), c.asksWholeState);
        EXPECT_TRUE(PumpPatiently([&] { return m_control.SinkCount() == 0; })) << "the proxy let go";

        const std::string log = Log();
        for (const std::string &line : c.logged)
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        for (const std::string &text : c.notLogged)
            EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
    }
}

// Connected, the add-in sets its event target before it asks for the server's whole state, so the
// events of the full update reach it during that call. The hyperlink warning of the Office version
// is switched off while it runs, and Quit restores it only where the add-in changed it. Quit lets
// go of the server and of Outlook: the library is unloaded with its declarations.
TEST_F(kiRoOLAddinHostTest, ConnectedItTakesTheWholeStateAndQuitTakesEverythingDown)
{
    struct SCase {
        const char *name;
        const char *version;
        const char *seed; // registry text seeded before the start, or ""
        const char *securityKey;
        const char *whileRunning;
        const char *afterQuit;
    };
    const std::vector<SCase> cases{
        {"the warning on, Outlook 14", "14.0.4760.1000", "",
         "Software\\Microsoft\\Office\\14.0\\Common\\Security", "dword:1", "dword:0"},
        {"the warning already off, Outlook 12", "12.0.6425.1000",
         "[HKCU\\Software\\Microsoft\\Office\\12.0\\Common\\Security]\n\"DisableHyperlinkWarning\"=dword:"
         "00000001\n",
         "Software\\Microsoft\\Office\\12.0\\Common\\Security", "dword:1", "dword:1"},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.seed)
            testing_support::SeedRegistry(c.seed);
        m_control.ClearCalls();
        COutlookHost &host = StartOutlook({std::string("version=") + c.version});
        ASSERT_TRUE(Has(Records(), std::string(kRecordPrefix) + "OnConnection 1 0x00000000"));
        EXPECT_EQ(Calls(), ConnectionCalls());
        const std::string connected = Log();
        const std::size_t event = connected.find(Entry("OnSessionStateChanged", "Begin"));
        ASSERT_NE(event, std::string::npos) << "the full update's events reached the add-in\n" << connected;
        EXPECT_LT(connected.find(Entry("AddToolbarButtons1", "End")), event);
        EXPECT_LT(event, connected.find(Entry("OnConnection3", "End"))) << "during RequestFullUpdate";
        EXPECT_EQ(HyperlinkWarning(c.securityKey), c.whileRunning);
        EXPECT_EQ(m_control.SinkCount(), 1);

        host.Quit();
        EXPECT_EQ(m_control.SinkCount(), 0) << "the proxy's unadvise";
        EXPECT_TRUE(Has(Records(), "add-ins released"));
        const std::string log = Log();
        EXPECT_NE(log.find(Entry("OnApplicationQuit", "Outlook shutdown complete")), std::string::npos)
            << log;
        EXPECT_NE(log.find(Entry("Stop SP Keep Alive thread", "Begin")), std::string::npos);
        EXPECT_EQ(HyperlinkWarning(c.securityKey), c.afterQuit);
        EndOutlook();
        EXPECT_EQ(GetModuleHandleA(QX_OUTLOOK_ADDIN_LIBRARY), nullptr) << "the host unloaded the library";
        EXPECT_EQ(FindInterfaceTable(kIid_IkiRoOLAddin), nullptr) << "with its declarations";
    }
    // The add-in held the server to the end and let go of it then: once the test lets go too, the
    // server ends.
    const LONG server = m_control.ProcessId();
    m_control.Release();
    EXPECT_TRUE(Eventually([&] { return ProcessEnded(server); }));
}

// With the keep-alive period shortened, the pings reach the server each period through the
// marshalled proxy (no call of the thread reaches an Outlook object directly); once the server is
// killed, a ping connects to a new one, whose whole state reaches the add-in.
TEST_F(kiRoOLAddinHostTest, TheKeepAlivePingsTheServerAndReconnectsToANewOne)
{
    setenv(kKeepAlivePeriodVariable, "5", 1);
    const auto pings = [this] { return CountOf(Calls(), "GetUserName"); };
    COutlookHost &host = StartOutlook({"version=14.0.4760.1000"});
    ASSERT_TRUE(Eventually([&] { return pings() >= 3; }));

    const LONG killed = m_control.ProcessId();
    ASSERT_EQ(kill(killed, SIGKILL), 0);
    ASSERT_TRUE(Eventually([&] { return ProcessEnded(killed); }));
    m_control.Release();
    const std::string event = Entry("OnSessionStateChanged", "Begin");
    ASSERT_TRUE(Eventually([&] { return Occurrences(Log(), event) == 2; })) << Log();
    ASSERT_EQ(m_control.Connect(), S_OK);
    EXPECT_NE(m_control.ProcessId(), killed);
    const std::vector<std::string> calls = Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "GetHTMLDisplayCookie");
    EXPECT_EQ(calls[1], "RequestFullUpdate");
    EXPECT_TRUE(Eventually([&] { return pings() >= 2; })) << "the pings go on";

    host.Quit();
    EXPECT_EQ(m_control.SinkCount(), 0);
    for (const std::string &record : Records())
        EXPECT_EQ(record.rfind("wrong thread", 0), std::string::npos) << record;
}

// Disconnected while Outlook runs, the add-in is released without Quit: its timer, its Quit sink
// and its proxy go with it, so neither a timer tick, an explorer's events nor the later Quit reach
// the freed object (AddressSanitizer). Connected again, it works as the first time.
TEST_F(kiRoOLAddinHostTest, DisconnectedWithoutQuitNothingReachesItAndItConnectsAgain)
{
    COutlookHost &host = StartOutlook({"version=14.0.4760.1000"});
    const std::string tick = Entry("TimerCallBack2", "Tick");
    host.AdvanceClock(2000);
    ASSERT_TRUE(Eventually([&] { return Occurrences(Log(), tick) == 1; }))
        << "the timer runs on the explorer";

    ASSERT_EQ(host.DisconnectAddIn(kProgId), S_OK);
    EXPECT_TRUE(Has(Records(), std::string(kRecordPrefix) + "OnDisconnection 1 0x00000000"));
    EXPECT_EQ(m_control.SinkCount(), 0) << "the proxy was disconnected before its release";

    // A timer of the test's own, due with the add-in's next tick: once it fired, the add-in's
    // would have too.
    static HANDLE fired = nullptr;
    fired = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    host.Run([&] {
        HWND window = nullptr;
        CComPtr<IOleWindow> explorer;
        ASSERT_EQ(static_cast<_Application &>(host.Application())
                      .ActiveExplorer()
                      ->QueryInterface(IOleWindow::Iid, reinterpret_cast<void **>(&explorer)),
                  S_OK);
        ASSERT_EQ(explorer->GetWindow(&window), S_OK);
        ASSERT_NE(SetTimer(window, 0x7E57, 2000,
                           [](HWND timerWindow, UINT, UINT_PTR id, DWORD) {
                               KillTimer(timerWindow, id);
                               SetEvent(fired);
                           }),
                  0u);
    });
    host.AdvanceClock(2000);
    ASSERT_EQ(WaitForSingleObject(fired, testing_support::PromptMs()), WAIT_OBJECT_0);
    CloseHandle(fired);
    EXPECT_TRUE(host.DeactivateExplorer(1));
    EXPECT_TRUE(host.ActivateExplorer(1));

    m_control.ClearCalls();
    ASSERT_EQ(host.ConnectAddIn(kProgId), S_OK);
    EXPECT_TRUE(Has(Records(), std::string(kRecordPrefix) + "OnConnection 0 0x00000000"));
    EXPECT_EQ(Calls(), ConnectionCalls());
    EXPECT_EQ(m_control.SinkCount(), 1);
    host.AdvanceClock(2000);
    EXPECT_TRUE(Eventually([&] { return Occurrences(Log(), tick) == 1; })) << "the new add-in's timer";

    host.Quit();
    EXPECT_EQ(Occurrences(Log(), Entry("OnApplicationQuit", "Outlook shutdown complete")), 1);
    EXPECT_EQ(m_control.SinkCount(), 0);
}

// Without the server's class the proxy cannot connect, and the add-in still builds its part of
// Outlook and answers S_OK; it asks nothing of a server and starts none.
TEST_F(kiRoOLAddinHostTest, WithoutTheServersClassItConnectsToOutlookAlone)
{
    const LONG first = m_control.ProcessId();
    m_control.Release();
    ASSERT_TRUE(Eventually([&] { return ProcessEnded(first); }));
    ASSERT_EQ(testing_fake_sp::UnregisterFakeServerProgram(), S_OK);

    COutlookHost &host = StartOutlook({"version=14.0.4760.1000"});
    EXPECT_TRUE(Has(Records(), std::string(kRecordPrefix) + "OnConnection 1 0x00000000"));
    host.Quit();
    const std::string log = Log();
    for (const std::string &entry : {Entry("AddToolbarButtons1", "End"), Entry("OnConnection3", "End"),
                                     Entry("OnApplicationQuit", "Outlook shutdown complete")})
        EXPECT_NE(log.find(entry), std::string::npos) << entry << "\n" << log;
    EXPECT_EQ(log.find("OnSessionStateChanged"), std::string::npos) << "no server, no events";
    EndOutlook();

    ASSERT_EQ(testing_fake_sp::RegisterFakeServerProgram(), S_OK);
    ASSERT_EQ(m_control.Connect(), S_OK);
    EXPECT_EQ(m_control.StartCount(), 2) << "the add-in started no server";
    EXPECT_EQ(Calls(), std::vector<std::string>{});
}

} // namespace addin_host_test
