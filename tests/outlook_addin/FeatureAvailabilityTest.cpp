// Whether a control gated by a feature shows, as the fake server process answers for the feature.
#include "outlook_addin/FeatureAvailability.h"
#include "outlook_addin/QXTBProxy2.h"

#include "testing/client_events/ClientProxyTesting.h"
#include "testing/fake_server_process/InProcessFakeFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace feature_test {

using FeatureAvailabilityTest = testing_fake_sp::InProcessFakeTest;

// Each row scripts the fake, makes a new proxy and asks once. State 0 hides the control, while 1
// and 2 both show it; a failing server call or a proxy that never connected counts as hidden,
// whatever state is scripted.
TEST_F(FeatureAvailabilityTest, OnlyAFeatureTheServerDoesNotHideShows)
{
    struct SCase {
        const char *name;
        std::string script;
        bool connected;
        bool available;
    };
    const LONG feature = keSPFAOptionsAccount;
    const std::string id = std::to_string(feature);
    const std::vector<SCase> cases{
        {"enabled", "feature " + id + "|1", true, true},
        {"disabled still shows", "feature " + id + "|2", true, true},
        {"hidden", "feature " + id + "|0", true, false},
        {"the server call fails", "feature " + id + "|1\nanswer GetFeatureAvailability|0x80004005", true,
         false},
        {"not connected", "feature " + id + "|1", false, false},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        Script(c.script);
        CComPtr<CQXTBProxy2> proxy = testing_clients::NewClientProxy<CQXTBProxy2>();
        // Left unconnected, the proxy answers S_FALSE without asking the server, and that must not
        // read as available although the script says 1.
        if (c.connected)
            ASSERT_EQ(proxy->Connect(), S_OK);
        EXPECT_EQ(IsFeatureAvailable(proxy.p(), feature), c.available);
        // Takes back the failing answer, which would otherwise carry over into whatever row
        // follows it.
        Script("answer GetFeatureAvailability|0x00000000");
    }
    EXPECT_FALSE(IsFeatureAvailable(nullptr, feature)) << "no proxy";
}

} // namespace feature_test
