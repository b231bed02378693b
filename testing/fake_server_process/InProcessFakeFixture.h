#pragma once
// A test with the fake server process registered in its own process (CInProcessFake): every client
// there reaches the one fake object directly, and the test drives it through its control interface.

#include "testing/bus/BusFixture.h"
#include "testing/fake_server_process/FakeServerProcess.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace testing_fake_sp {

class InProcessFakeTest : public qxsp_test::BusFixture {
protected:
    void SetUp() override
    {
        BusFixture::SetUp();
        m_fake = std::make_unique<CInProcessFake>();
        ASSERT_EQ(m_fake->Result(), S_OK);
        ASSERT_EQ(m_control.Connect(), S_OK);
    }
    void TearDown() override
    {
        m_control.Release();
        m_fake.reset();
        BusFixture::TearDown();
    }
    void Script(const std::string &script) { ASSERT_EQ(m_control.Script(script), ""); }
    // A first client takes display cookie 1, so a proxy's cookie is another number; the fake's
    // record of calls is cleared.
    void TakeTheFirstCookie()
    {
        CComPtr<IQXSP> fake;
        ASSERT_EQ(m_control->QueryInterface(IID_IQXSP, reinterpret_cast<void **>(&fake)), S_OK);
        LONG cookie = 0;
        ASSERT_EQ(fake->GetHTMLDisplayCookie(&cookie), S_OK);
        ASSERT_EQ(cookie, 1);
        m_control.ClearCalls();
    }

    std::unique_ptr<CInProcessFake> m_fake;
    CFakeServerControl m_control;
};

} // namespace testing_fake_sp
