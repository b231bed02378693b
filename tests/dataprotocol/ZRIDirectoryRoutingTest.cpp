// The message factory with the data protocol's classes joined (as the ZRI manager joins them):
// each directory, speed-dial, server LDAP, Anywhere, voice portal and call log answer, and each
// error answer to these requests, becomes the message the decision rules name, parsed.

#include "dataprotocol/ZRIAnywhereGetPhoneNumberResponse.h"
#include "dataprotocol/ZRIAnywhereGetPortalListResponse.h"
#include "dataprotocol/ZRIErrorGroupResponse.h"
#include "dataprotocol/ZRIGetSpeedDialResponse.h"
#include "dataprotocol/ZRIGroupDirectoryResponse.h"
#include "dataprotocol/ZRIGroupVoiceMessagingGroupGetVoicePortalResponse.h"
#include "dataprotocol/ZRILDAPDirectoryResponse.h"
#include "dataprotocol/ZRIManager.h"
#include "dataprotocol/ZRIPersonalDirectoryResponse.h"
#include "dataprotocol/ZRIUserCallLogsResponse.h"
#include "dataprotocol/ZRIUserEnhancedCallLogsResponse.h"

#include "ZRITestDocuments.h"
#include "connection/XMLMessageProcessor.h"
#include "core/ContactList.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace directory_routing_test {

// Builds answer documents as text, lets the message factory turn each into a message object, and
// compares a one-line description of that object with the expected one. The small text helpers
// nest: Command and Error give a single command, Document wraps commands in the root element, and
// Answer does both for one command. Route writes the text to a file, because the factory reads
// from a path, and passes the result to Describe, which finds the class by casting. The data
// protocol's classes must be joined to the factory first, which the fixture's manager member does.
std::string Command(const std::string &type, const std::string &echo, const std::string &body)
{
    // Without an echo the attribute is left out altogether, which is not the same as an empty
    // echo.
    const std::string echoAttribute = echo.empty() ? "" : " echo=\"" + echo + "\"";
    return "<command xmlns=\"\" xsi:type=\"" + type + "\"" + echoAttribute + ">" + body + "</command>";
}

// The root puts its own name in namespace "C", while the session id and the commands step out of
// it again with xmlns="".
std::string Document(const std::string &commands)
{
    return std::string(zri_test::kDeclaration) +
           "<QuorvelDocument protocol=\"ZRI\" xmlns=\"C\" xmlns:xsi=\"" + zri_test::kXsi +
           "\"><sessionId xmlns=\"\">S-1</sessionId>" + commands + "</QuorvelDocument>";
}

// Fits the cases with one plain answer. Cases with several commands, or with an error, put
// Document around Command and Error themselves.
std::string Answer(const std::string &type, const std::string &body)
{
    return Document(Command(type, "", body));
}

// Gives a bare command, so errors and answers can be mixed in one document. The echo names the
// request that failed, and it is what tells one error from another here, apart from the validation
// text in the summary.
std::string Error(const std::string &echo, const std::string &summaryEnglish = "[Error 4000] failed")
{
    return Command("c:ErrorResponse", echo,
                   "<summary>x</summary><summaryEnglish>" + summaryEnglish + "</summaryEnglish>");
}

// Headings come before the rows, and a row's columns are matched to them by position.
std::string Table(const std::string &name, const std::string &headings, const std::string &rows)
{
    return "<" + name + ">" + headings + rows + "</" + name + ">";
}

// Shared by the three group directory answer types, which must all yield the numbers 5551 and
// 5552.
const std::string kDirectoryTable =
    Table("directoryTable", "<colHeading>Name</colHeading><colHeading>Number</colHeading>",
          "<row><col>Ann</col><col>5551</col></row><row><col>Bo</col><col>5552</col></row>");

const std::string kCallLogs16 =
    "<totalNumberOfRows>2</totalNumberOfRows>"
    "<callLog><callLogType>Placed</callLogType><callLogId>p1</callLogId></callLog>"
    "<callLog><callLogType>Missed</callLogType><callLogId>m1</callLogId></callLog>";
// A 17sp4 answer also carries the plain entries: the 16 form reads those, the 17sp4 form the
// extended ones.
const std::string kCallLogs17sp4 =
    kCallLogs16 +
    "<extendedEntry><extendedCallLog><callLogType>Received</callLogType><callLogId>x1</callLogId>"
    "<answerTime>1768471200000</answerTime><releaseTime>1768471290000</releaseTime></extendedCallLog>"
    "</extendedEntry>";

// Writes each entry as " kind:id", with "/duration" added only when there is one. For x1 the
// release time less the answer time is 1768471290000 - 1768471200000 = 90000 milliseconds, shown
// as "/00:01:30". An entry without an id still shows its kind, as in "placed:" for an empty placed
// element.
void Ids(std::ostream &out, const char *kind, const std::vector<SCallLogEntry> &entries)
{
    for (const SCallLogEntry &entry : entries)
        out << " " << kind << ":" << entry.callLogId << (entry.duration.empty() ? "" : "/" + entry.duration);
}

// What the test compares: the class, the name and category it is dispatched by, and the fields
// its consumer takes.
std::string Describe(CGenericMessage *message)
{
    // A null message is an expected result for several cases, so it gets a word of its own instead
    // of a failure.
    if (!message)
        return "none";
    std::ostringstream out;
    // The LDAP answer has an empty command name, which is why its expected text begins with a
    // blank before "(3)".
    out << message->GetCommandName() << " (" << message->GetMessageType() << ")";
    // The casts are tried in turn and the first that fits writes the rest of the line. A class
    // derived from another one listed here would be caught by its base if that came first, so a
    // new branch has to be placed with that in mind.
    if (auto *group = dynamic_cast<CZRIGroupDirectoryResponse *>(message)) {
        out << " group directory:";
        for (const SDirectoryRow &row : group->GetRows())
            out << " " << row.number;
        // Tells a missing table from a table without rows, which would both show no numbers
        // otherwise.
        out << (group->IsTableMissing() ? " no table" : "");
    } else if (auto *personal = dynamic_cast<CZRIPersonalDirectoryResponse *>(message)) {
        out << " personal list:";
        for (const SPersonalEntry &entry : personal->GetEntries())
            out << " " << entry.phoneNumber;
        out << (personal->IsTableMissing() ? " no table" : "");
    } else if (dynamic_cast<CZRIErrorGroupResponse *>(message)) {
        out << " error group";
    } else if (auto *speedDials = dynamic_cast<CZRIGetSpeedDialResponse *>(message)) {
        // The contacts are copied out into a list supplied by the caller, so both speed-dial lists
        // end up in one sequence.
        CContactList list;
        speedDials->GetContacts(&list);
        out << " speed dials:";
        // Each contact reads as kind, slash, prefix and code: "0/2" is code 2 of the 8-entry list
        // with no prefix, and "1/#10" is code 10 of the 100-entry list with prefix "#".
        for (std::size_t i = 0; i < list.GetCount(); ++i)
            out << " " << list.GetAt(i)->GetSpeedDialKind() << "/" << list.GetAt(i)->GetPrefix()
                << list.GetAt(i)->GetSpeedCode();
        // The two marks have a fixed order here, so the case with both lists rejected expects "8
        // rejected 100 rejected" although its document holds the 100 error first.
        out << (speedDials->IsSpeedDial8Rejected() ? " 8 rejected" : "")
            << (speedDials->IsSpeedDial100Rejected() ? " 100 rejected" : "");
    } else if (auto *ldap = dynamic_cast<CZRILDAPDirectoryResponse *>(message)) {
        out << " LDAP:";
        // The attributes of all contacts run on in one line, each as name=value, so both the
        // column names and the cell texts are checked.
        for (const CQXContact &contact : ldap->GetContacts())
            for (const std::string &name : contact.GetAttributeNames()) {
                const std::u16string value = contact.GetAttributeBstr(name); // ASCII in these cases
                out << " " << name << "=" << std::string(value.begin(), value.end());
            }
        out << (ldap->HasMoreEntries() ? " more" : "");
    } else if (auto *locations = dynamic_cast<CZRIAnywhereGetPhoneNumberResponse *>(message)) {
        out << " locations:";
        // The brackets keep an empty description visible: a location whose command failed shows as
        // "[]" and can be counted.
        for (const SVYLocation &location : locations->GetLocations())
            out << " [" << location.description << "]";
    } else if (auto *portals = dynamic_cast<CZRIAnywhereGetPortalListResponse *>(message)) {
        out << " portals:";
        for (const SVYPortal &portal : portals->GetPortals())
            out << " " << portal.portalName << "/" << portal.extension;
    } else if (auto *voicePortal =
                   dynamic_cast<CZRIGroupVoiceMessagingGroupGetVoicePortalResponse *>(message)) {
        out << " voice portal " << voicePortal->GetExtension();
    } else if (auto *callLogs = dynamic_cast<CZRIUserCallLogsResponse *>(message)) {
        // The enhanced class also passes the cast to the basic one, so it shares this branch and
        // is told apart by a second cast.
        out << (dynamic_cast<CZRIUserEnhancedCallLogsResponse *>(message) ? " enhanced call logs:"
                                                                          : " call logs:");
        // The lists are written in the order placed, received, missed, whatever their order in the
        // document.
        Ids(out, "placed", callLogs->GetPlacedCalls());
        Ids(out, "received", callLogs->GetReceivedCalls());
        Ids(out, "missed", callLogs->GetMissedCalls());
        out << (callLogs->IsRejected() ? " rejected" : "");
    } else {
        // Keeps a message of an unexpected class from looking like no message at all.
        out << " another class";
    }
    return out.str();
}

class ZRIDirectoryRoutingTest : public testing_support::StateRootTest {
protected:
    // Takes a document through the factory and returns its description. The message is owned here
    // and freed on return, which is fine because Describe hands back a string of its own.
    std::string Route(const std::string &text)
    {
        // Each call writes to the same path under the test's state root, so a document is gone
        // once the next case runs.
        const std::string path = StateRootPath() + "/CurrentMessageReceived.xml";
        testing_support::WriteFileText(path, text);
        // The parse function is passed in as a pointer, so the factory chooses the class while the
        // parsing goes through CXMLMessage.
        const std::unique_ptr<CGenericMessage> message =
            XMLMessageProcessor::CreateGenericMessage(path, &CXMLMessage::ParseXML);
        return Describe(message.get());
    }

    // Being a member, it is constructed before the test body starts, and so before the first
    // document is routed.
    CZRIManager m_manager; // joins the data protocol's classes to the factory
};

// One table covers the choice of class as well as the parse: a wrong class, name, category or
// field changes the line and fails the case.
TEST_F(ZRIDirectoryRoutingTest, AnswersBecomeTheirMessages)
{
    // Differs from the default error text by its code. For the same user-level echo this summary
    // leads to the error group message, while the default "[Error 4000]" leads to no message.
    const std::string validation = "[Error 6004] ZRI XML Request validation error";
    const std::string portalTable =
        Table("portalTable", "<colHeading>Portal Name</colHeading><colHeading>Extension</colHeading>",
              "<row><col>Main</col><col>5500</col></row>");
    // Used on both sides of an error in one case, to show that the failed command keeps its place
    // between two good ones.
    const std::string location = Command("UserCalVoraAnywhereGetPhoneNumberResponse", "",
                                         "<description>Car</description><isActive>true</isActive>");
    struct Case {
        const char *what;
        std::string document;
        std::string expected;
    };
    // Where an error stands matters differently per class. A failed 8-entry list at the head of a
    // document still gives a speed-dial message, with the 100-entry list read after it. A failed
    // Anywhere location at the head gives no message, though a good location follows; in the
    // middle it becomes an empty location.
    const Case cases[] = {
        // Group directory: three answer types, and the error to the group-level command.
        {"user-level answer", Answer("UserPhoneDirectoryGetListResponse", kDirectoryTable),
         "ZRIGroupDirectoryResponse (3) group directory: 5551 5552"},
        {"searched answer", Answer("UserPhoneDirectoryGetSearchedListResponse", kDirectoryTable),
         "ZRIGroupDirectoryResponse (3) group directory: 5551 5552"},
        {"group-level answer", Answer("GroupPhoneDirectoryGetListResponse18", kDirectoryTable),
         "ZRIGroupDirectoryResponse (3) group directory: 5551 5552"},
        {"group-level error", Document(Error("GroupPhoneDirectoryGetListRequest18")),
         "ZRIGroupDirectoryResponse (3) group directory: no table"},
        {"user-level validation error: the switch to the group level",
         Document(Error("UserPhoneDirectoryGetListRequest", validation)),
         "ErrorGroupResponse (3) error group"},
        {"other user-level error", Document(Error("UserPhoneDirectoryGetListRequest")), "none"},
        // Personal list.
        {"personal list",
         Answer("UserPersonalPhoneListGetListResponse",
                "<entry><entryName>Doc</entryName><phoneNumber>0441</phoneNumber></entry>"),
         "ZRIPersonalDirectoryResponse (3) personal list: 0441"},
        {"personal list error", Document(Error("UserPersonalPhoneListGetListRequest")),
         "ZRIPersonalDirectoryResponse (3) personal list:"},
        // Speed dials: either list first, and an error to one list.
        {"both speed-dial lists",
         Document(Command("UserSpeedDial8GetListResponse", "",
                          "<speedDialEntry><speedCode>2</speedCode></speedDialEntry>") +
                  Command("UserSpeedDial100GetListResponse17sp1", "",
                          "<prefix>#</prefix><speedDialEntry><speedCode>10</speedCode></speedDialEntry>")),
         "ZRIGetSpeedDialResponse (3) speed dials: 0/2 1/#10"},
        {"100-entry list alone",
         Answer("UserSpeedDial100GetListResponse17sp1",
                "<prefix>*</prefix><speedDialEntry><speedCode>11</speedCode></speedDialEntry>"),
         "ZRIGetSpeedDialResponse (3) speed dials: 1/*11"},
        {"8-entry list rejected",
         Document(Error("UserSpeedDial8GetListRequest") +
                  Command("UserSpeedDial100GetListResponse17sp1", "",
                          "<prefix>#</prefix><speedDialEntry><speedCode>12</speedCode></speedDialEntry>")),
         "ZRIGetSpeedDialResponse (3) speed dials: 1/#12 8 rejected"},
        {"both rejected",
         Document(Error("UserSpeedDial100GetListRequest17sp1") + Error("UserSpeedDial8GetListRequest")),
         "ZRIGetSpeedDialResponse (3) speed dials: 8 rejected 100 rejected"},
        // Server LDAP; an error to it has no answer class.
        {"LDAP page",
         Answer("UserLDAPIntegrationGetDirectoryListResponse",
                Table("ldapEntryTable", "<colHeading>Name</colHeading><colHeading>Telephone</colHeading>",
                      "<row><col>Carl</col><col>5561</col></row>") +
                    "<hasMoreEntries>true</hasMoreEntries>"),
         " (3) LDAP: Name=Carl Telephone=5561 more"},
        {"LDAP error", Document(Error("UserLDAPIntegrationGetDirectoryListRequest")), "none"},
        // Anywhere: an error among the location answers keeps its place, a first error drops
        // the answer.
        {"Anywhere locations",
         Document(location + Error("UserCalVoraAnywhereGetPhoneNumberRequest") + location),
         "CZRIAnywhereGetPhoneNumberResponse (2) locations: [Car] [] [Car]"},
        {"Anywhere location error first",
         Document(Error("UserCalVoraAnywhereGetPhoneNumberRequest") + location), "none"},
        {"Anywhere portals", Answer("UserCalVoraAnywhereGetAvailablePortalListResponse", portalTable),
         "CZRIAnywhereGetPortalListResponse (2) portals: Main/5500"},
        // Voice portal.
        {"voice portal",
         Answer("GroupVoiceMessagingGroupGetVoicePortalResponse17sp4",
                "<serviceInstanceProfile><extension>8000</extension></serviceInstanceProfile>"),
         "ZRIGroupVoiceMessagingGroupGetVoicePortalResponse (1) voice portal 8000"},
        // Call logs: basic in both types, enhanced in both forms, and the errors of each.
        {"basic call logs 14sp4",
         Answer("UserBasicCallLogsGetListResponse14sp4", "<placed><callLogId>p1</callLogId></placed>"),
         "ZRIUserCallLogsResponse (2) call logs: placed:p1"},
        {"basic call logs",
         Answer("UserBasicCallLogsGetListResponse", "<placed/><missed><callLogId>m1</callLogId></missed>"),
         "ZRIUserCallLogsResponse (2) call logs: placed: missed:m1"},
        {"basic call log error", Document(Error("UserBasicCallLogsGetListRequest14sp4")),
         "ZRIUserCallLogsResponse (2) call logs: rejected"},
        {"enhanced 16 form", Answer("UserEnhancedCallLogsGetListResponse16", kCallLogs16),
         "ZRIUserEnhancedCallLogsResponse (2) enhanced call logs: placed:p1 missed:m1"},
        {"the 16 form does not read extended entries",
         Answer("UserEnhancedCallLogsGetListResponse16", kCallLogs17sp4),
         "ZRIUserEnhancedCallLogsResponse (2) enhanced call logs: placed:p1 missed:m1"},
        {"enhanced 17sp4 form", Answer("UserEnhancedCallLogsGetListResponse17sp4", kCallLogs17sp4),
         "ZRIUserEnhancedCallLogsResponse (2) enhanced call logs: received:x1/00:01:30"},
        {"enhanced 16 error", Document(Error("UserEnhancedCallLogsGetListRequest16")),
         "ZRIUserEnhancedCallLogsResponse (2) enhanced call logs: rejected"},
        {"enhanced 17sp4 error", Document(Error("UserEnhancedCallLogsGetListRequest17sp4")),
         "ZRIUserEnhancedCallLogsResponse (2) enhanced call logs: rejected"},
        // The clearing answer echoes nothing: no message.
        {"call log clearing answer", Answer("c:SuccessResponse", ""), "none"},
        {"call log clearing error", Document(Error("UserCallLogsClearRequest14sp4")), "none"},
    };
    // The check does not stop at a failure, so one run reports all cases that differ, each by its
    // short description.
    for (const Case &c : cases)
        EXPECT_EQ(Route(c.document), c.expected) << c.what;
}

} // namespace directory_routing_test
