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

    std::unique_ptr<CInProcessFake> m_fake;
    CFakeServerControl m_control;
};

} // namespace testing_fake_sp
