// Detaching the automation object while another thread notifies it: once SetToolbarController
// returns, the detached object is never called again, so its owner may destroy it at once.

#include "tests/control/ApplicationControllerFixture.h"

#include <atomic>
#include <thread>

using namespace control_tests;
using testing_support::Eventually;

namespace {

// Counts its calls in plain (unsynchronised) fields: reading them after the detach is a data
// race unless the detach waited for the call in flight.
class CCountingToolbar : public testing_application::CRecordingToolbarController {
public:
    using CRecordingToolbarController::CRecordingToolbarController;
    void ServiceConfigChanged(int, int) override
    {
        ++calls;
        if (detached)
            ++lateCalls;
    }
    int calls = 0;
    int lateCalls = 0;
    bool detached = false;
};

} // namespace

TEST_F(ApplicationControllerTest, ADetachedAutomationObjectIsNeverCalledAgain)
{
    SeedSettings();
    StartController();
    m_controller->SetToolbarController(nullptr);
    std::atomic<bool> stop{false};
    std::atomic<long> rounds{0};
    std::thread notifier([&] {
        while (!stop) {
            m_controller->AnnounceCallLogsState();
            ++rounds;
        }
    });
    for (int attempt = 0; attempt < 50; ++attempt) {
        SCOPED_TRACE(attempt);
        CCountingToolbar toolbar(m_record);
        m_controller->SetToolbarController(&toolbar);
        // The second round counted from here began after the attach.
        const long attached = rounds;
        ASSERT_TRUE(Eventually([&] { return rounds > attached + 1; }));
        m_controller->SetToolbarController(nullptr);
        toolbar.detached = true;
        const int calls = toolbar.calls;
        const long detachedAt = rounds;
        ASSERT_TRUE(Eventually([&] { return rounds > detachedAt + 1; }));
        EXPECT_GT(calls, 0);
        EXPECT_EQ(toolbar.lateCalls, 0);
        EXPECT_EQ(toolbar.calls, calls);
    }
    stop = true;
    notifier.join();
}
