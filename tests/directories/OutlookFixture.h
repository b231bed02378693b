#pragma once
// The Outlook directory's tests: a private session bus on which COM starts the MAPI contact
// loader stand-in and the Outlook stand-in, both registered in a fresh state root and reading
// the user's contact store the test writes; a debug log and recorded message boxes.

#include "core/Folders.h"
#include "core/QXContact.h"
#include "core/Logger.h"
#include "core/ResourceLoader.h"
#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"
#include "platform/outlook/OutlookObjectModel.h"
#include "directories/mapi_loader/IQXMapiContactLoader.h"
#include "platform/ui/ScriptedMessageBoxPresenter.h"
#include "testing/bus/PrivateBus.h"
#include "testing/mapi_loader/OutlookStandIns.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace outlook_tests {

using namespace testing_outlook;

inline constexpr const char *kLogName = "Outlook_Log.txt";
inline constexpr DWORD kLoadWait = 60000; // far above any load here; a hang fails instead of blocking

using Names = std::vector<std::string>;

// The full name of each contact, in order.
inline Names NamesOf(const std::vector<CQXContact> &contacts)
{
    Names names;
    for (const CQXContact &contact : contacts)
        names.push_back(contact.GetAttribute("FullName"));
    return names;
}

class OutlookFixture : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testing_bus::StartPrivateSessionBus());
        CoInitialize(nullptr);
        EnableLocalServers();
        ASSERT_EQ(RegisterLoaderStandIn(), S_OK);
        ASSERT_EQ(RegisterOutlookStandIn(), S_OK);
        SetLogOptions(LOG_DEBUG, 1 << 24);
        OpenLogFile(kLogName);
    }
    void TearDown() override
    {
        m_outlook.Release();
        m_loader.Release();
        CloseLogFile();
        CoUninitialize();
    }

    // The loader's process stays between loads: a test that loads again and again does not meet a
    // process that is ending because its last client has gone.
    void KeepLoaderRunning()
    {
        ASSERT_EQ(CoCreateInstance(CLSID_QXMapiContactLoader, nullptr, CLSCTX_ALL, IID_IUnknown,
                                   reinterpret_cast<void **>(&m_loader)),
                  S_OK);
    }
    // Outlook runs, as it does while the user works in it: its process stays between the calls
    // made of it (a stand-in whose last client has gone ends).
    void KeepOutlookRunning()
    {
        ASSERT_EQ(CoCreateInstance(CLSID_OutlookApplication, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                   reinterpret_cast<void **>(&m_outlook)),
                  S_OK);
    }

    // The bounds of the next loads (the machine settings the directory reads as a load starts).
    static void SetLoadBounds(unsigned totalMs, unsigned progressMs)
    {
        char text[160];
        std::snprintf(text, sizeof text,
                      "[HKLM\\SOFTWARE\\QuorVel\\QX Vistrel\\Application Settings]\n"
                      "\"outlookLoadTimeout\"=dword:%08x\n\"outlookLoadProgressTimeout\"=dword:%08x\n",
                      totalMs, progressMs);
        testing_support::SeedRegistry(text);
    }

    static std::string LogText() { return testing_support::ReadFileText(GetLogFilePath(kLogName)); }
    static bool Logged(const std::string &text) { return LogText().find(text) != std::string::npos; }
    static bool Recorded(const standin::CStandInFiles &files, const std::string &line)
    {
        const std::vector<std::string> records = files.Records();
        return std::find(records.begin(), records.end(), line) != records.end();
    }

    CScriptedMessageBoxPresenter m_boxes;
    CComPtr<IUnknown> m_outlook;
    CComPtr<IUnknown> m_loader;
};

} // namespace outlook_tests
