// The add-in's settings store as Outlook starts the add-in: it carries the add-in's older version
// rules, so a user whose settings the add-in's own version wrote keeps them.
#include "tests/outlook_addin/addin/AddinHostFixture.h"

#include "testing/support/StoredVersionCases.h"

namespace addin_host_test {

using testing_support::EVersionRules;
using testing_support::SStoredVersionCase;

TEST_F(kiRoOLAddinHostTest, AStartKeepsOrCopiesTheUsersSettingsByTheAddInsVersionRules)
{
    for (const SStoredVersionCase &c : testing_support::StoredVersionCases()) {
        SCOPED_TRACE(c.name);
        testing_support::SeedUserOfVersion(c);
        const std::string connected = std::string(kRecordPrefix) + "OnConnection 1 0x00000000";
        const long before = CountOf(Records(), connected);
        StartOutlook({});
        ASSERT_EQ(CountOf(Records(), connected), before + 1) << testing::PrintToString(Records());
        EndOutlook();
        EXPECT_EQ(testing_support::UserSettingsNow(), c.After(EVersionRules::OutlookAddIn));
    }
}

} // namespace addin_host_test
