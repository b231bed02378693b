#pragma once
// An Outlook stand-in over a state root whose registry holds the test add-in: its ProgID, its
// class (InprocServer32, no threading model) and its Outlook add-in key with LoadBehavior 3; a
// private session bus; and the user's contact store with two contacts.

#include "tests/hosts/outlook/support/TestAddIn.h"

#include "hosts/outlook/OutlookFiles.h"
#include "hosts/outlook/OutlookHost.h"
#include "hosts/standin/StandInFiles.h"

#include "platform/outlook/OutlookContactStore.h"

#include "testing/bus/PrivateBus.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// The object's interface T, or null.
template <class T> CComPtr<T> As(IUnknown *object)
{
    CComPtr<T> typed;
    if (object)
        object->QueryInterface(IidOf<T>(), reinterpret_cast<void **>(&typed));
    return typed;
}

class OutlookHostTest : public testing_support::StateRootTest {
protected:
    OutlookHostTest()
    {
        testing_bus::StartPrivateSessionBus();
        const std::string clsid = GuidToString(CLSID_TestAddIn);
        testing_support::SeedRegistry(
            std::string("[HKCR\\") + kTestAddInProgId + "\\CLSID]\n@=\"" + clsid + "\"\n[HKCR\\CLSID\\" +
            clsid +
            "\\InprocServer32]\n@=\"" QX_TEST_OUTLOOK_ADDIN
            "\"\n[HKCU\\Software\\Microsoft\\Office\\Outlook\\Addins\\" +
            kTestAddInProgId + "]\n\"LoadBehavior\"=dword:00000003\n\"FriendlyName\"=\"Test add-in\"\n");
        using namespace platform::outlook;
        std::vector<SStoredContact> contacts(2);
        const std::vector<std::vector<std::string>> values = {
            {"Ann Archer", "Ann", "Archer", "555 0101", "555 0102", "", "", "555 0103", "0A1B", "00AA"},
            {"Bob Baker", "Bob", "Baker", "555 0201", "555 0202", "", "", "555 0203", "0C2D", "00AA"}};
        for (std::size_t at = 0; at < contacts.size(); ++at)
            std::copy(values[at].begin(), values[at].end(), contacts[at].values.begin());
        WriteContactStore(contacts);
    }

    outlook_host::COutlookHost &
    Start(outlook_host::COutlookHost::EMode mode = outlook_host::COutlookHost::EMode::Running)
    {
        m_host = std::make_unique<outlook_host::COutlookHost>(mode);
        return *m_host;
    }
    void EndHost() { m_host.reset(); }
    // The application as its callers see it, with the typed wrappers (main thread only).
    static _Application &App(outlook_host::COutlookHost &host) { return host.Application(); }

    static void SetSwitches(const std::vector<std::string> &lines)
    {
        outlook_host::Files().SetSwitches(lines);
    }
    static std::vector<std::string> Records() { return outlook_host::Files().Records(); }

    // The test add-in's record lines of the calls made on `thread`, each without its " thread=..." end;
    // a line of another thread is kept whole, so that it shows.
    static std::vector<std::string> AddInCalls(DWORD thread)
    {
        std::vector<std::string> calls;
        const std::string end = " thread=" + std::to_string(thread);
        for (const std::string &line : standin::CStandInFiles("testaddin").Records())
            calls.push_back(line.size() > end.size() &&
                                    line.compare(line.size() - end.size(), end.size(), end) == 0
                                ? line.substr(0, line.size() - end.size())
                                : line);
        return calls;
    }
    // The position of the first line that equals `line` (or starts with it); -1 when none does.
    static long Find(const std::vector<std::string> &lines, const std::string &line, bool prefix = false)
    {
        const auto found = std::find_if(lines.begin(), lines.end(), [&](const std::string &each) {
            return prefix ? each.rfind(line, 0) == 0 : each == line;
        });
        return found == lines.end() ? -1 : static_cast<long>(found - lines.begin());
    }
    static long Count(const std::vector<std::string> &lines, const std::string &line)
    {
        return std::count(lines.begin(), lines.end(), line);
    }

private:
    std::unique_ptr<outlook_host::COutlookHost> m_host;
};
