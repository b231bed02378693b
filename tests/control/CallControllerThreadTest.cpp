// The call controller between the socket reader thread, which hands it the server's events, and
// the user-interface thread, which answers, holds and lists the calls at the same time.

#include "CallControllerRig.h"
#include "testing/support/StateRootFixture.h"

#include <thread>

namespace {

class CallControllerThreadTest : public testing_support::StateRootTest {};

TEST_F(CallControllerThreadTest, PushedUpdatesWhileTheUserAnswersHoldsAndListsCalls)
{
    control_tests::CCallRig rig;
    std::atomic<bool> done{false};
    std::thread user([&] {
        while (!done) {
            for (const std::shared_ptr<CCallNode> &call : rig.controller.GetCalls()) {
                const std::string callId = call->GetCallId();
                rig.controller.Answer(callId);
                rig.controller.Hold(callId);
                call->GetName();
            }
            std::vector<std::string> conference;
            rig.controller.GetConferenceCalls(conference);
            rig.controller.GetCallAt(rig.controller.GetCallCount() - 1);
            std::this_thread::yield(); // leaves the reader thread its share of a loaded machine
        }
    });
    const int states[] = {1, 2, 3, 2, 0};
    int pushed = 0;
    for (int i = 0; i < 40; ++i) {
        const std::string callId = "c-" + std::to_string(i % 4);
        for (int state : states) {
            rig.Send(testing_telephony::CallUpdateDocument({callId, state, i % 2, "5550", "", "Ann", 0}));
            ++pushed;
            if (state == 2) {
                rig.Send(testing_telephony::CallControlInfoDocument({callId, 14}));
                ++pushed;
            }
        }
    }
    rig.WaitHandled(pushed, std::chrono::seconds(90));
    done = true;
    user.join();
    EXPECT_EQ(rig.controller.GetCallCount(), 0);
}

} // namespace
