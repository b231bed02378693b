#pragma once
// The add-in object loaded by the Outlook stand-in, with qx-fake-sp as the server: a realistic user
// (this version ran before, English, debug entries logged), the add-in library registered by its
// own DllRegisterServer, and helpers that read the add-in's log and the stand-in's record.
#include "hosts/outlook/OutlookFiles.h"
#include "hosts/outlook/OutlookHost.h"

#include "core/Folders.h"
#include "core/Logger.h"

#include "platform/com/Dispatch.h"
#include "platform/outlook/OutlookWrappers.h"
#include "platform/registry/Registry.h"
#include "platform/sync/Waitable.h"
#include "platform/ui/MessageLoop.h"

#include "testing/client_events/ClientProxyTesting.h"
#include "testing/fake_server_process/FakeServerProgramFixture.h"
#include "testing/support/Deadline.h"
#include "testing/support/LibraryChecks.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"
#include "testing/support/TaskState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace addin_host_test {

using outlook_host::COutlookHost;
using testing_clients::PumpPatiently;
using testing_support::Eventually;
using testing_support::ProcessEnded;

constexpr const char *kProgId = "KiRoOL.kiRoOLAddin";
constexpr const char *kRecordPrefix = "addin KiRoOL.kiRoOLAddin ";
constexpr IID kIid_IkiRoOLAddin = MakeGuid("C192BA69-91C5-4203-89D4-3FA2F2FAA49F");
// The environment variable that sets the add-in's keep-alive period (see SPKeepAlive.h; the test
// program links none of the add-in's code), and the period the tests give it unless they watch the
// pings: an hour, so that no ping (a GetUserName) comes among the server calls a test checks.
constexpr const char *kKeepAlivePeriodVariable = "QX_OUTLOOK_KEEPALIVE_PERIOD_MS";
constexpr const char *kNoPingsPeriod = "3600000";

inline HRESULT CallExport(const char *name)
{
    return testing_support::CallLibraryExport(QX_OUTLOOK_ADDIN_LIBRARY, name);
}

inline bool Has(const std::vector<std::string> &lines, const std::string &line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline long CountOf(const std::vector<std::string> &lines, const std::string &line)
{
    return std::count(lines.begin(), lines.end(), line);
}

// One entry of the add-in object's log, as the log file has it: "CkiRoOLAddin.<method>", then
// "0: <text>" on the next line.
inline std::string Entry(const std::string &method, const std::string &text)
{
    return "CkiRoOLAddin." + method + "\n0: " + text + "\n";
}

// How often `text` is in `log`.
inline long Occurrences(const std::string &log, const std::string &text)
{
    long count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

// "dword:N", "missing" or "other" for the user's DisableHyperlinkWarning under `path`.
inline std::string HyperlinkWarning(const std::string &path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "missing";
    DWORD value = 0, type = 0, size = sizeof value;
    const LSTATUS status = RegQueryValueExA(key, "DisableHyperlinkWarning", nullptr, &type,
                                            reinterpret_cast<BYTE *>(&value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return "missing";
    return type == REG_DWORD ? "dword:" + std::to_string(value) : "other";
}

// What a connecting add-in asks the server, in order: its display cookie, the user's name (the
// login button's tooltip), whether each gated control of the services bar shows (in the bar's
// order; the blocking button never shows) and the search history, the same for the call-control
// bar with the dial history, the selected line and the current calls, then the whole state, whose
// session event (the state the add-in starts in) asks nothing and whose speed dial and Anywhere
// events ask whether those features show.
inline std::vector<std::string> ConnectionCalls()
{
    std::vector<std::string> calls{"GetHTMLDisplayCookie", "GetUserName"};
    for (int feature : {78, 50, 52, 51, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62})
        calls.push_back("GetFeatureAvailability " + std::to_string(feature));
    calls.push_back("GetSearchMRUList");
    for (int feature = 63; feature <= 71; ++feature)
        calls.push_back("GetFeatureAvailability " + std::to_string(feature));
    calls.push_back("GetDialMRUList");
    calls.push_back("LinesBoxGetSel");
    calls.push_back("GetCurrentCalls");
    calls.push_back("RequestFullUpdate");
    calls.push_back("GetFeatureAvailability 57");
    calls.push_back("GetFeatureAvailability 78");
    return calls;
}

class kiRoOLAddinHostTest : public testing_fake_sp::FakeServerProgramTest {
protected:
    void SetUp() override
    {
        FakeServerProgramTest::SetUp();
        setenv(kKeepAlivePeriodVariable, kNoPingsPeriod, 1);
        // A user who ran this version before (so no first run resets the settings below), in
        // English, with the debug entries logged too so that the traces show.
        testing_support::SeedRegistry("[HKLM\\SOFTWARE\\QuorVel\\QX Vistrel]\n\"version\"=\"18.0\"\n"
                                      "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel]\n\"version\"=\"18.0\"\n"
                                      "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings]\n"
                                      "\"logLevel\"=dword:00000000\n"
                                      "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language]\n"
                                      "\"langExt\"=\"en_US\"\n");
        ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    }
    void TearDown() override
    {
        m_host.reset();
        unsetenv(kKeepAlivePeriodVariable);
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
    std::vector<std::string> Calls() { return m_control.Calls(); }

    // Fires event lines and waits until the add-in's handler has ended `times` more times at the
    // end `handlerEnd` (its name, with the digit of a numbered end).
    void FireAndWait(const std::string &lines, const std::string &handlerEnd, long times = 1)
    {
        const long before = Occurrences(Log(), Entry(handlerEnd, "End"));
        ASSERT_EQ(m_control.Fire(lines), S_OK);
        ASSERT_TRUE(Eventually([&] { return Occurrences(Log(), Entry(handlerEnd, "End")) >= before + times; }))
            << lines;
    }

private:
    std::unique_ptr<COutlookHost> m_host;
};

} // namespace addin_host_test
