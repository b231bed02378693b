#pragma once
// A test whose processes meet on a private session bus: COM initialised on the test thread, the
// contract's types registered and local servers enabled, under the test's own state root.

#include "testing/bus/PrivateBus.h"

#include "server_process/contract/QX_Vst_Ent_SPLib.h"

#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"
#include "testing/support/StateRootFixture.h"

namespace qxsp_test {

class BusFixture : public testing_support::StateRootTest {
protected:
    using testing_support::StateRootTest::StateRootTest;
    void SetUp() override
    {
        ASSERT_TRUE(testing_bus::StartPrivateSessionBus());
        CoInitialize(nullptr);
        RegisterQXSPTypes();
        EnableLocalServers();
    }
    void TearDown() override { CoUninitialize(); }
};

} // namespace qxsp_test
