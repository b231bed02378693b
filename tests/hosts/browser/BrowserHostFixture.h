#pragma once
// A browser stand-in over a state root whose machine hive registers the test band (as a toolbar)
// and the test helper object (as a browser helper object) from the test band library.

#include "tests/hosts/browser/support/TestBand.h"

#include "hosts/browser/BrowserFiles.h"
#include "hosts/browser/BrowserHost.h"
#include "hosts/standin/StandInFiles.h"

#include "testing/bus/PrivateBus.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

class BrowserHostTest : public testing_support::StateRootTest {
protected:
    BrowserHostTest()
    {
        testing_bus::StartPrivateSessionBus();
        const std::string band = GuidToString(CLSID_TestBand);
        const std::string helper = GuidToString(CLSID_TestHelper);
        // Both classes come from the one library and are apartment threaded. The toolbar entry is
        // a value named by class id, while the helper's is a key.
        testing_support::SeedRegistry("[HKCR\\CLSID\\" + band + "\\InprocServer32]\n@=\"" QX_TEST_BROWSER_BAND
                                      "\"\n\"ThreadingModel\"=\"Apartment\"\n"
                                      "[HKCR\\CLSID\\" + helper + "\\InprocServer32]\n@=\"" QX_TEST_BROWSER_BAND
                                      "\"\n\"ThreadingModel\"=\"Apartment\"\n"
                                      "[HKLM\\Software\\Microsoft\\Internet Explorer\\Toolbar]\n\"" + band +
                                      "\"=hex:\n"
                                      "[HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper "
                                      "Objects\\" + helper + "]\n\"NoExplorer\"=\"1\"\n");
    }

    browser_host::CBrowserHost &Host()
    {
        // Made at first use, so a test can set switches or seed more registry before the host
        // starts. After CloseHost the next call makes a new one.
        if (!m_host)
            m_host = std::make_unique<browser_host::CBrowserHost>();
        return *m_host;
    }
    void CloseHost() { m_host.reset(); }

    static void SetBandSwitches(const std::vector<std::string> &lines)
    {
        standin::CStandInFiles("testband").SetSwitches(lines);
    }
    static void SetBrowserSwitches(const std::vector<std::string> &lines)
    {
        standin::CStandInFiles("browser").SetSwitches(lines);
    }
    // The test band's record lines, each without its " thread=..." end, of the calls made on `thread`.
    static std::vector<std::string> BandCallsOn(DWORD thread)
    {
        std::vector<std::string> calls;
        // The leading space belongs to the match: " thread=12" ends "CloseDW thread=12", which
        // gives "CloseDW", but doesn't end a line of thread 112.
        const std::string end = " thread=" + std::to_string(thread);
        for (const std::string &line : standin::CStandInFiles("testband").Records())
            if (line.size() > end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0)
                calls.push_back(line.substr(0, line.size() - end.size()));
        return calls;
    }
    static std::vector<std::string> BrowserRecords() { return standin::CStandInFiles("browser").Records(); }
    // The position of the first line that starts with `start`; -1 when none does.
    static long Find(const std::vector<std::string> &lines, const std::string &start)
    {
        // rfind with position 0 looks only at the start of the line, so "SetSite null" does not
        // find "helper SetSite null".
        const auto found = std::find_if(lines.begin(), lines.end(),
                                        [&](const std::string &line) { return line.rfind(start, 0) == 0; });
        return found == lines.end() ? -1 : static_cast<long>(found - lines.begin());
    }
    static long Count(const std::vector<std::string> &lines, const std::string &start)
    {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string &line) { return line.rfind(start, 0) == 0; });
    }

private:
    // As a member it is destroyed before the base fixture, so the host goes while the state root
    // is still there.
    std::unique_ptr<browser_host::CBrowserHost> m_host;
};
