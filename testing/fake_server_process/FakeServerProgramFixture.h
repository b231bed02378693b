#pragma once
// A test whose fake server process is qx-fake-sp, QXSPProxy's local server on the test's private
// bus: COM starts it for the first client (the test's hold on it, m_control), and it ends when its
// last client has gone.

#include "testing/bus/BusFixture.h"
#include "testing/fake_server_process/FakeServerProcess.h"

#include <gtest/gtest.h>

namespace testing_fake_sp {

class FakeServerProgramTest : public qxsp_test::BusFixture {
protected:
    void SetUp() override
    {
        BusFixture::SetUp();
        RegisterFakeQXSPTypes();
        ASSERT_EQ(RegisterFakeServerProgram(), S_OK);
        ASSERT_EQ(m_control.Connect(), S_OK);
    }
    void TearDown() override
    {
        m_control.Release();
        BusFixture::TearDown();
    }

    CFakeServerControl m_control;
};

} // namespace testing_fake_sp
