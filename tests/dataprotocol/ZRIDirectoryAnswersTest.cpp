// Parsing of the directory, speed-dial, server LDAP, Anywhere and voice portal answers.

#include "dataprotocol/ZRIAnywhereGetPhoneNumberResponse.h"
#include "dataprotocol/ZRIAnywhereGetPortalListResponse.h"
#include "dataprotocol/ZRIGetSpeedDialResponse.h"
#include "dataprotocol/ZRIGroupDirectoryResponse.h"
#include "dataprotocol/ZRIGroupVoiceMessagingGroupGetVoicePortalResponse.h"
#include "dataprotocol/ZRILDAPDirectoryResponse.h"
#include "dataprotocol/ZRIPersonalDirectoryResponse.h"

#include "ZRITestDocuments.h"
#include "core/ContactList.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

using zri_test::Parse;
using zri_test::Received;

namespace {

// Adds nothing to the base. The tests build a fresh answer object for each document, so no result
// can carry over from an earlier parse.
class ZRIDirectoryAnswersTest : public testing_support::StateRootTest {};

// The content goes in unescaped, so it has to be well-formed markup already.
std::string Table(const std::string &name, const std::string &content)
{
    return "<" + name + ">" + content + "</" + name + ">";
}

// Cells are not escaped, so a caller writes entities itself, as with "R&amp;D". The number of
// cells need not match the headings, and several cases rely on that.
std::string Row(std::initializer_list<const char *> cols)
{
    std::string text = "<row>";
    for (const char *col : cols)
        text += std::string("<col>") + col + "</col>";
    return text + "</row>";
}

TEST_F(ZRIDirectoryAnswersTest, GroupDirectoryTableCases)
{
    // The headings mix their case on purpose, since the group directory finds its columns without
    // regard to it.
    const std::string headings = "<colHeading>Name</colHeading><colHeading>NUMBER</colHeading>"
                                 "<colHeading>Title</colHeading><colHeading>Email Address</colHeading>"
                                 "<colHeading>department</colHeading>";
    struct Case {
        const char *what;
        std::string table;
        // One number for each row that is kept, in order. A kept row without a number column
        // contributes an empty string.
        std::vector<std::string> numbers;
    };
    // Foreign elements act at two levels. Inside a row they cost only that row and reading goes
    // on, but directly under the table they end it, and as the first child they leave nothing to
    // read. Columns are found by heading: with Number given twice over the cells 1 and 2, the
    // later position wins and the row reads "2".
    const Case cases[] = {
        {"rows in order",
         headings + Row({"Ann", "1", "Boss", "a@x", "D1"}) + Row({"Bo", "2", "", "", ""}),
         {"1", "2"}},
        {"a row with another child is dropped",
         headings + Row({"Ann", "1"}) + "<row><col>X</col><other/></row>" + Row({"Bo", "2"}),
         {"1", "2"}},
        {"rows end at the first other child",
         headings + Row({"Ann", "1"}) + "<note/>" + Row({"Bo", "2"}),
         {"1"}},
        {"a bad first child gives no rows", "<caption/>" + headings + Row({"Ann", "1"}), {}},
        {"heading names in any case", "<COLHEADING>Number</COLHEADING><Row><Col>7</Col></Row>", {"7"}},
        {"a heading given twice keeps its later position",
         "<colHeading>Number</colHeading><colHeading>number</colHeading>" + Row({"1", "2"}),
         {"2"}},
        {"a heading of no known column is not read", "<colHeading>Title</colHeading>" + Row({"Boss"}), {""}},
    };
    for (const Case &c : cases) {
        CZRIGroupDirectoryResponse answer;
        Parse(answer,
              Received("xsi:type=\"UserPhoneDirectoryGetListResponse\"", Table("directoryTable", c.table)));
        // The flag tells only whether the table element was absent, so it stays false even for the
        // case that yields no rows.
        EXPECT_FALSE(answer.IsTableMissing()) << c.what;
        std::vector<std::string> numbers;
        for (const SDirectoryRow &row : answer.GetRows())
            numbers.push_back(row.number);
        // Comparing whole vectors checks the count and the order along with the values.
        EXPECT_EQ(numbers, c.numbers) << c.what;
    }
}

TEST_F(ZRIDirectoryAnswersTest, GroupDirectoryFillsRecordsAndShortRowsLeaveFieldsEmpty)
{
    CZRIGroupDirectoryResponse answer;
    // The second row has two cells for seven headings, to show that a short row is kept.
    Parse(answer, Received("xsi:type=\"UserPhoneDirectoryGetListResponse\"",
                           Table("directoryTable",
                                 "<colHeading>Name</colHeading><colHeading>Number</colHeading>"
                                 "<colHeading>Title</colHeading><colHeading>Extension</colHeading>"
                                 "<colHeading>Mobile</colHeading><colHeading>Email Address</colHeading>"
                                 "<colHeading>Department</colHeading>" +
                                     Row({"Zo\xC3\xAB", "5551", "Boss", "51", "5559", "z@x", "R&amp;D"}) +
                                     Row({"Bo", "5552"}))));
    CContactList list;
    // Without this entry the count of 2 below could not show that GetContacts clears its target;
    // appending would give 3.
    list.Add(new CContactDetails); // emptied first
    answer.GetContacts(&list);
    // A null list is accepted, and the list filled by the call before is left as it was.
    answer.GetContacts(nullptr);
    ASSERT_EQ(list.GetCount(), 2u);
    const CContactDetails &first = *list.GetAt(0);
    // The two bytes C3 AB in the document are one UTF-8 character, which arrives as a single wide
    // one. Names and departments are wide strings, while numbers and addresses stay narrow.
    EXPECT_EQ(first.GetName(), u"Zoë");
    EXPECT_EQ(first.GetPhoneNumber(), "5551");
    EXPECT_EQ(first.GetExtension(), "51");
    EXPECT_EQ(first.GetMobile(), "5559");
    EXPECT_EQ(first.GetEmailAddress(), "z@x");
    // The parser has already turned the entity into a plain ampersand.
    EXPECT_EQ(first.GetDepartment(), u"R&D");
    const CContactDetails &second = *list.GetAt(1);
    EXPECT_EQ(second.GetName(), u"Bo");
    EXPECT_EQ(second.GetPhoneNumber(), "5552");
    // Columns beyond the end of Bo's row read as empty and take nothing over from Ann's row.
    EXPECT_EQ(second.GetExtension(), "");
    EXPECT_EQ(second.GetDepartment(), u"");
}

TEST_F(ZRIDirectoryAnswersTest, GroupDirectoryErrorHasNoTable)
{
    CZRIGroupDirectoryResponse answer;
    Parse(answer, Received("xsi:type=\"c:ErrorResponse\" echo=\"GroupPhoneDirectoryGetListRequest18\"",
                           "<summary>[Error 4000] failed</summary>"));
    // This flag is how a caller tells a failed request from a directory that is merely empty.
    EXPECT_TRUE(answer.IsTableMissing());
    // An error answer keeps the directory's category, the same 3 that the routing test expects for
    // a 6004 error to the directory request.
    EXPECT_EQ(answer.GetMessageType(), 3);
    EXPECT_EQ(answer.GetCommandName(), "ZRIGroupDirectoryResponse");
}

TEST_F(ZRIDirectoryAnswersTest, PersonalEntriesNeedANumber)
{
    CZRIPersonalDirectoryResponse answer;
    // The middle entry has a name but no number and is dropped. The last one spells its elements
    // in another case and is still read.
    Parse(answer, Received("xsi:type=\"UserPersonalPhoneListGetListResponse\"",
                           "<entry><entryName>Ann</entryName><phoneNumber>1</phoneNumber></entry>"
                           "<entry><entryName>NoNumber</entryName></entry>"
                           "<entry><ENTRYNAME>Bo</ENTRYNAME><PhoneNumber>2</PhoneNumber></entry>"));
    CContactList list;
    answer.GetContacts(&list);
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetAt(0)->GetName(), u"Ann");
    EXPECT_EQ(list.GetAt(1)->GetName(), u"Bo");
    EXPECT_EQ(list.GetAt(1)->GetPhoneNumber(), "2");
    EXPECT_FALSE(answer.IsTableMissing());
}

// Takes ready-made command elements, so one document can carry several answers. The root's default
// namespace is C, and the commands passed in reset it with an empty xmlns, as sessionId does here.
std::string SpeedDialDocument(const std::string &commands)
{
    return std::string(zri_test::kDeclaration) +
           "<QuorvelDocument protocol=\"ZRI\" xmlns=\"C\" xmlns:c=\"C\" xmlns:xsi=\"" + zri_test::kXsi +
           "\"><sessionId xmlns=\"\">S-1</sessionId>" + commands + "</QuorvelDocument>";
}

TEST_F(ZRIDirectoryAnswersTest, SpeedDialsBothListsWithKindAndPrefix)
{
    CZRIGetSpeedDialResponse answer;
    // Both lists arrive in one document. The type of each command decides which list its entries
    // belong to.
    Parse(answer,
          SpeedDialDocument(
              "<command xmlns=\"\" xsi:type=\"UserSpeedDial8GetListResponse\">"
              "<speedDialEntry><speedCode>2</speedCode><phoneNumber>5552</phoneNumber>"
              "<description>Desk</description></speedDialEntry></command>"
              "<command xmlns=\"\" xsi:type=\"UserSpeedDial100GetListResponse17sp1\"><prefix>#</prefix>"
              "<speedDialEntry><SPEEDCODE>10</SPEEDCODE><phoneNumber>5510</phoneNumber></speedDialEntry>"
              "<speedDialEntry><speedCode>11</speedCode><Description>Zoë</Description></speedDialEntry>"
              "</command>"));
    EXPECT_EQ(answer.GetPrefix(), "#");
    EXPECT_FALSE(answer.IsSpeedDial8Rejected());
    EXPECT_FALSE(answer.IsSpeedDial100Rejected());
    CContactList list;
    answer.GetContacts(&list);
    // Entry 11 has no phone number and still counts, unlike in the personal directory.
    ASSERT_EQ(list.GetCount(), 3u);
    // Kind 0 marks an entry of the 8-entry list and kind 1 one of the 100-entry list. The prefix
    // goes only to the latter, so the first entry's stays empty.
    EXPECT_EQ(list.GetAt(0)->GetSpeedDialKind(), 0);
    EXPECT_EQ(list.GetAt(0)->GetPrefix(), "");
    EXPECT_EQ(list.GetAt(0)->GetDescription(), u"Desk");
    EXPECT_EQ(list.GetAt(1)->GetSpeedDialKind(), 1);
    EXPECT_EQ(list.GetAt(1)->GetSpeedCode(), "10");
    EXPECT_EQ(list.GetAt(1)->GetPrefix(), "#");
    EXPECT_EQ(list.GetAt(2)->GetPrefix(), "#");
    EXPECT_EQ(list.GetAt(2)->GetPhoneNumber(), "");
    EXPECT_EQ(list.GetAt(2)->GetDescription(), u"Zoë");
    // The count stays at 3: the second call has no entries left to add, and it does not empty the
    // list either, as the group directory's GetContacts does.
    answer.GetContacts(&list); // the entries were handed out
    EXPECT_EQ(list.GetCount(), 3u);
}

// An entry of the 100-entry list takes the prefix read before it.
TEST_F(ZRIDirectoryAnswersTest, SpeedDialPrefixAsReadSoFar)
{
    CZRIGetSpeedDialResponse answer;
    // The command type is written in another case as well, and it is still recognised as the
    // 100-entry list.
    Parse(answer,
          SpeedDialDocument("<command xmlns=\"\" xsi:type=\"userspeeddial100getlistresponse17SP1\">"
                            "<speedDialEntry><speedCode>10</speedCode></speedDialEntry>"
                            "<Prefix>*</Prefix><speedDialEntry><speedCode>11</speedCode></speedDialEntry>"
                            "</command>"));
    CContactList list;
    answer.GetContacts(&list);
    ASSERT_EQ(list.GetCount(), 2u);
    // The entry was read before the prefix element and is not corrected afterwards, so the order
    // of elements in the document matters.
    EXPECT_EQ(list.GetAt(0)->GetPrefix(), "");
    EXPECT_EQ(list.GetAt(1)->GetPrefix(), "*");
    EXPECT_EQ(list.GetAt(1)->GetSpeedDialKind(), 1);
    EXPECT_EQ(answer.GetPrefix(), "*");
}

TEST_F(ZRIDirectoryAnswersTest, SpeedDialRejectionsByEcho)
{
    CZRIGetSpeedDialResponse answer;
    // An error answer does not say by its type which list failed, so the echo decides, matched in
    // any case. The second command is a normal answer, to show that one refusal does not stop the
    // other list from being read.
    Parse(answer,
          SpeedDialDocument(
              "<command xmlns=\"\" xsi:type=\"c:ErrorResponse\" echo=\"userspeeddial8getlistrequest\">"
              "<summary>no</summary></command>"
              "<command xmlns=\"\" xsi:type=\"UserSpeedDial100GetListResponse17sp1\"><prefix>*</prefix>"
              "<speedDialEntry><speedCode>10</speedCode></speedDialEntry></command>"));
    EXPECT_TRUE(answer.IsSpeedDial8Rejected());
    EXPECT_FALSE(answer.IsSpeedDial100Rejected());
    CContactList list;
    answer.GetContacts(&list);
    // Only the entry of the list that was not refused is handed out.
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetAt(0)->GetPrefix(), "*");
}

TEST_F(ZRIDirectoryAnswersTest, LDAPHeadingsBecomeAttributesAndEmptyRowsAreDropped)
{
    CZRILDAPDirectoryResponse answer;
    // Of the four rows two survive. The row of empty cells and the row with a foreign element are
    // dropped, and the third cell of the first row has no heading to name it, so it is ignored.
    Parse(answer,
          Received("xsi:type=\"UserLDAPIntegrationGetDirectoryListResponse\"",
                   Table("ldapEntryTable", "<colHeading>Name</colHeading><colHeading>Telephone</colHeading>" +
                                               Row({"Ann", "5551", "ignored"}) + Row({"", ""}) +
                                               "<row><col>X</col><b/></row>" + Row({"", "5553"})) +
                       "<hasMoreEntries>TRUE</hasMoreEntries>"));
    const std::vector<CQXContact> contacts = answer.GetContacts();
    ASSERT_EQ(contacts.size(), 2u);
    // Attribute names are the heading texts as sent, not a fixed set of fields, so they follow the
    // server's table.
    EXPECT_EQ(contacts[0].GetAttributeNames(), (std::vector<std::string>{"Name", "Telephone"}));
    EXPECT_EQ(contacts[0].GetAttributeBstr("Telephone"), u"5551");
    // The empty Name cell creates no attribute at all, so a reader has to allow for a missing
    // name.
    EXPECT_EQ(contacts[1].GetAttributeNames(), std::vector<std::string>{"Telephone"});
    EXPECT_TRUE(answer.HasMoreEntries());
    // With more entries to come the last page is not yet known, which is given as -1. The cases
    // below expect 0 where no further entries are reported.
    EXPECT_EQ(answer.GetLastPageNumber(), -1);
    EXPECT_EQ(answer.GetCommandName(), "");
}

TEST_F(ZRIDirectoryAnswersTest, LDAPTableEdgeCases)
{
    struct Case {
        const char *what;
        std::string content;
        bool tableMissing, hasMore;
        int lastPage;
    };
    // hasMoreEntries counts only after a table that could be read. Headings alone are enough,
    // giving true and -1. After a bad first child, or with no table, the same element is passed
    // over and the defaults false and 0 remain. A bad table still counts as present.
    const Case cases[] = {
        {"headings only",
         "<ldapEntryTable><colHeading>Name</colHeading></ldapEntryTable><hasMoreEntries>true</"
         "hasMoreEntries>",
         false, true, -1},
        {"no hasMoreEntries", "<ldapEntryTable><colHeading>Name</colHeading></ldapEntryTable>", false, false,
         0},
        {"bad first child", "<ldapEntryTable><x/></ldapEntryTable><hasMoreEntries>true</hasMoreEntries>",
         false, false, 0},
        {"no table", "<hasMoreEntries>true</hasMoreEntries>", true, false, 0},
    };
    for (const Case &c : cases) {
        // A new object for each case, so that the values expected as defaults are not left over
        // from the case before.
        CZRILDAPDirectoryResponse answer;
        Parse(answer, Received("xsi:type=\"UserLDAPIntegrationGetDirectoryListResponse\"", c.content));
        EXPECT_TRUE(answer.GetContacts().empty()) << c.what;
        EXPECT_EQ(answer.IsTableMissing(), c.tableMissing) << c.what;
        EXPECT_EQ(answer.HasMoreEntries(), c.hasMore) << c.what;
        EXPECT_EQ(answer.GetLastPageNumber(), c.lastPage) << c.what;
    }
}

TEST_F(ZRIDirectoryAnswersTest, AnywhereLocationsStayAlignedWithTheRequest)
{
    CZRIAnywhereGetPhoneNumberResponse answer;
    // The first answer gives its flags as "TRUE", "true" and "True" to show which spellings count.
    // The error in the middle stands for one location whose request failed.
    Parse(answer, SpeedDialDocument(
                      "<command xmlns=\"\" xsi:type=\"UserCalVoraAnywhereGetPhoneNumberResponse\">"
                      "<useDiversionInhibitor>TRUE</useDiversionInhibitor><isActive>true</isActive>"
                      "<description>Car</description><calvoraCallControl>True</calvoraCallControl>"
                      "<outboundAlternateNumber>77</outboundAlternateNumber>"
                      "<answerConfirmationRequired>true</answerConfirmationRequired></command>"
                      "<command xmlns=\"\" xsi:type=\"c:ErrorResponse\"><summary>failed</summary></command>"
                      "<command xmlns=\"\" xsi:type=\"UserCalVoraAnywhereGetPhoneNumberResponse\">"
                      "<description>Home</description></command>"));
    const std::vector<SVYLocation> locations = answer.GetLocations();
    // The failed command still takes a place, as an empty location. Position 2 therefore belongs
    // to the third request, and dropping the error would have given "Home" to the second.
    ASSERT_EQ(locations.size(), 3u);
    EXPECT_EQ(locations[0].description, "Car");
    EXPECT_EQ(locations[0].outboundAlternateNumber, "77");
    EXPECT_TRUE(locations[0].isActive);
    EXPECT_TRUE(locations[0].useDiversionInhibitor);
    EXPECT_TRUE(locations[0].answerConfirmationRequired);
    EXPECT_FALSE(locations[0].calvoraCallControl); // only "true" and "TRUE"
    // An empty, inactive location is all that marks the failed request.
    EXPECT_EQ(locations[1].description, "");
    EXPECT_FALSE(locations[1].isActive);
    EXPECT_EQ(locations[2].description, "Home");
    EXPECT_EQ(answer.GetMessageType(), 2);
}

TEST_F(ZRIDirectoryAnswersTest, PortalTableHeadings)
{
    struct Case {
        const char *what;
        std::string headings;
        SVYPortal expected;
    };
    // Headings are matched exactly here, unlike in the group directory. In the last case Portal
    // Name and Phone Number are not found and both point at column 0, so "Main" goes to the name
    // and the phone number stays empty. Extension and Language are found at columns 2 and 3.
    // Without a Language heading, the fourth cell is left unread.
    const Case cases[] = {
        {"all headings",
         "<colHeading>Portal Name</colHeading><colHeading>Phone Number</colHeading>"
         "<colHeading>Extension</colHeading><colHeading>Language</colHeading>",
         SVYPortal("Main", "5550", "50", "English")},
        {"no Language heading",
         "<colHeading>Portal Name</colHeading><colHeading>Phone Number</colHeading>"
         "<colHeading>Extension</colHeading>",
         SVYPortal("Main", "5550", "50", "")},
        {"lower-case headings stay at column 0, which goes to the first field",
         "<colHeading>portal name</colHeading><colHeading>phone number</colHeading>"
         "<colHeading>Extension</colHeading><colHeading>Language</colHeading>",
         SVYPortal("Main", "", "50", "English")},
    };
    for (const Case &c : cases) {
        CZRIAnywhereGetPortalListResponse answer;
        Parse(answer, Received("xsi:type=\"UserCalVoraAnywhereGetAvailablePortalListResponse\"",
                               "<portalTable>" + c.headings + Row({"Main", "5550", "50", "English"}) +
                                   "</portalTable>"));
        const std::vector<SVYPortal> portals = answer.GetPortals();
        // Fatal, because the only portal is indexed below.
        ASSERT_EQ(portals.size(), 1u) << c.what;
        EXPECT_EQ(portals[0].portalName, c.expected.portalName) << c.what;
        EXPECT_EQ(portals[0].phoneNumber, c.expected.phoneNumber) << c.what;
        EXPECT_EQ(portals[0].extension, c.expected.extension) << c.what;
        EXPECT_EQ(portals[0].language, c.expected.language) << c.what;
    }
    CZRIAnywhereGetPortalListResponse other; // another command type is not read
    // Reuses the headings of the first case, which are known to work, so only the command type can
    // be the reason for the empty result.
    Parse(other, Received("xsi:type=\"SomethingElse\"",
                          "<portalTable>" + cases[0].headings + Row({"M"}) + "</portalTable>"));
    EXPECT_TRUE(other.GetPortals().empty());
}

TEST_F(ZRIDirectoryAnswersTest, VoicePortalExtension)
{
    CZRIGroupVoiceMessagingGroupGetVoicePortalResponse answer;
    // Two extension elements are sent, and only the one inside serviceInstanceProfile counts: 8000
    // is taken and the 1 directly under the command is not.
    Parse(
        answer,
        Received("xsi:type=\"GroupVoiceMessagingGroupGetVoicePortalResponse17sp4\"",
                 "<extension>1</extension><serviceInstanceProfile><name>VP</name><extension>8000</extension>"
                 "</serviceInstanceProfile>"));
    EXPECT_EQ(answer.GetExtension(), "8000");
    EXPECT_EQ(answer.GetMessageType(), 1);
    CZRIGroupVoiceMessagingGroupGetVoicePortalResponse none;
    Parse(none, Received("xsi:type=\"GroupVoiceMessagingGroupGetVoicePortalResponse17sp4\"",
                         "<extension>1</extension>"));
    // With no profile the outer extension is not used as a substitute, so the result is empty.
    EXPECT_EQ(none.GetExtension(), "");
}

} // namespace
