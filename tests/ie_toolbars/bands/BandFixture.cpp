/*
 * Sets up and tears down what a band test runs in, a private session bus and a browser host with
 * one open window, and gives the tests sites in that window and direct access to the toolbars'
 * history key. Values go in and out through the plain registry calls, so a test can plant or check
 * what a band reads or leaves there.
 */
#include "tests/ie_toolbars/bands/BandFixture.h"

#include "ie_toolbars/common/ToolbarHistory.h"

#include "platform/registry/Registry.h"
#include "testing/bus/PrivateBus.h"

namespace band_test {

BandTest::BandTest()
{
    testing_bus::StartPrivateSessionBus();
    m_host = std::make_unique<browser_host::CBrowserHost>();
    m_window = m_host->OpenWindow();
}

BandTest::~BandTest() { m_host.reset(); }

CComPtr<IInputObjectSite> BandTest::MakeSite(bool withWindow, bool withBrowser) const
{
    CComPtr<IInputObjectSite> site;
    site.Attach(new CTestSite(withWindow ? Window().Rebar() : nullptr, withBrowser ? Window().RawBrowser() : nullptr));
    return site;
}

void BandTest::WriteHistory(const std::string &name, int value)
{
    WriteHistoryBytes(name, REG_DWORD, &value, sizeof value);
}

void BandTest::WriteHistoryBytes(const std::string &name, DWORD type, const void *data, DWORD size)
{
    HKEY key = nullptr;
    // A failed ASSERT leaves just this function; the calling test goes on without the value.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, toolbar_history::kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, name.c_str(), 0, type, static_cast<const BYTE *>(data), size);
    RegCloseKey(key);
}

std::string BandTest::History(const std::string &name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, toolbar_history::kKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "missing";
    // Four bytes are offered, so a longer value fails with ERROR_MORE_DATA and reads as "missing".
    int value = 0;
    DWORD size = sizeof value, type = 0;
    const LSTATUS status = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(&value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::to_string(value) : "missing";
}

} // namespace band_test
