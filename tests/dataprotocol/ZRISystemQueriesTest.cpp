// The two system answers and the process-wide values they keep.

#include "dataprotocol/ZRIProtocolValues.h"
#include "dataprotocol/ZRISystemActivatableFeatureGetListResponse.h"
#include "dataprotocol/ZRISystemSoftwareVersionGetResponse.h"

#include "ZRITestDocuments.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

using zri_test::Parse;
using zri_test::Received;

namespace {

// Parses the two system answers and checks the values they leave behind: a software version and
// two feature flags. The response objects are thrown away, and the results are read back through
// free functions. Since the values outlive a response, each case sets a starting value before it
// parses. Feature rows are matched on the id in the first column, and the columns after it are
// searched for true or false.
class ZRISystemQueriesTest : public testing_support::StateRootTest {
protected:
    void SetUp() override { SetFlags(false, false); }

    static void SetFlags(bool feature34345, bool feature51625)
    {
        SetActivatableFeature34345Active(feature34345);
        SetActivatableFeature51625Active(feature51625);
    }

    static void ParseFeatures(const std::string &rows)
    {
        CZRISystemActivatableFeatureGetListResponse response;
        // A failed assertion returns only from this helper, so the calling test still goes on to
        // compare the flags.
        ASSERT_TRUE(Parse(response,
                          Received("xsi:type=\"SystemActivatableFeatureGetListResponse\"",
                                   "<activatableFeatureTable><colHeading>Activatable Feature ID</colHeading>"
                                   "<colHeading>Description</colHeading><colHeading>Activated</colHeading>" +
                                       rows + "</activatableFeatureTable>")));
    }
};

std::string Row(const std::string &id, const std::string &second, const std::string &third = "")
{
    std::string row = "<row><col>" + id + "</col><col>" + second + "</col>";
    // Without a third value the row has just two columns, which lets a case put true directly
    // after the id.
    if (!third.empty())
        row += "<col>" + third + "</col>";
    return row + "</row>";
}

TEST_F(ZRISystemQueriesTest, SoftwareVersion)
{
    struct Case {
        std::string content, version;
    };
    // Text is taken as it stands, but a version with child elements gives the first child's text:
    // major 21 and minor 3 read as 21.
    const Case cases[] = {
        {"<version>Release 17.sp4</version>", "Release 17.sp4"},
        {"<version><major>21</major><minor>3</minor></version>", "21"},
        {"<version/>", ""},
        {"<other>x</other>", ""},
    };
    for (const Case &c : cases) {
        SetServerSoftwareVersion("earlier");
        // Construction alone clears the stored version, so an old value cannot survive an answer
        // that has none.
        CZRISystemSoftwareVersionGetResponse response;
        EXPECT_EQ(GetServerSoftwareVersion(), "") << "a new response empties the value";
        ASSERT_TRUE(Parse(response, Received("xsi:type=\"SystemSoftwareVersionGetResponse\"", c.content)));
        EXPECT_EQ(GetServerSoftwareVersion(), c.version) << c.content;
    }
}

TEST_F(ZRISystemQueriesTest, FeatureRowsSetFlags)
{
    struct Case {
        const char *name;
        bool before34345, before51625;
        std::string rows;
        bool after34345, after51625;
    };
    // Ids are compared as text: 034345, 51625a and an id with a leading blank set nothing, though
    // a lenient number conversion would accept them. In the second row the columns false and true
    // end as true, because the last match wins. A row with neither word, such as maybe, leaves the
    // flag as it was.
    const Case cases[] = {
        {"capital true", false, false, Row("34345", "Call forwarding", "TRUE"), true, false},
        {"last true or false decides", false, false, Row("34345", "false", "true"), true, false},
        {"false clears", true, true, Row("34345", "x", "false") + Row("51625", "y", "False"), false, false},
        {"both features", false, false,
         Row("1", "x", "true") + Row("51625", "y", "true") + Row("34345", "true"), true, true},
        {"no true or false column keeps the flag", false, true, Row("51625", "Call logs", "maybe"), false,
         true},
        {"no rows", true, false, "", true, false},
        {"id with a leading zero", false, false, Row("034345", "x", "true"), false, false},
        {"id with more behind it", false, false, Row("51625a", "x", "true") + Row(" 34345", "x", "true"),
         false, false},
    };
    for (const Case &c : cases) {
        SetFlags(c.before34345, c.before51625);
        ParseFeatures(c.rows);
        EXPECT_EQ(IsActivatableFeature34345Active(), c.after34345) << c.name;
        EXPECT_EQ(IsActivatableFeature51625Active(), c.after51625) << c.name;
    }
}

} // namespace
