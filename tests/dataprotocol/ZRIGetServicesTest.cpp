// The services query: the request document for the positions asked for, and the answer's parse
// into the service records (answered services 'E', rejected ones 'D'), also through the message
// factory.

#include "dataprotocol/ZRIGetServices.h"
#include "connection/XMLMessageProcessor.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "dataprotocol/ZRIManager.h"
#include "dataprotocol/ZRIMessageClasses.h"
#include "dataprotocol/ZRIProtocolValues.h"

#include "ZRITestDocuments.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <tuple>
#include <vector>

using zri_test::EchoCommand;
using zri_test::Parse;
using zri_test::Request;
using zri_test::Wire;

namespace {

// Exercises one class in both its roles: CZRIGetServices writes the query for a set of service
// positions, and it also parses the answer into one record per service. For a request the flags go
// in through SetHeaderValues and come out as commands; for an answer the parse sets the flags, so
// they tell which services the document spoke of. Answers are matched to records by their command
// type, rejections by the echoed request name. The last tests go through the message factory,
// which needs the message classes registered first.
constexpr const char *kVM = "UserVoiceMessagingUserGetVoiceManagementRequest13mp8";
// Sent along with the plain voice management request. It has no position of its own, neither when
// asking nor when it is rejected.
constexpr const char *kAdvancedVM = "UserVoiceMessagingUserGetAdvancedVoiceManagementRequest14sp3";
// The newer of two names for the no-answer query; the other lacks the suffix. Which one is sent is
// the caller's choice, and a rejection of either marks the same position.
constexpr const char *kNoAnswer13mp16 = "UserCallForwardingNoAnswerGetRequest13mp16";

// Positions not listed stay false, and an empty list gives a set that asks for nothing. The
// numbers index the flags directly, so they must be SERVICE_INDEX_ values.
SServiceFlags Positions(std::initializer_list<int> positions)
{
    SServiceFlags flags;
    for (int position : positions)
        flags[position] = true;
    return flags;
}

// One Get command of the request with the user id "alice".
std::string GetCommand(const std::string &type)
{
    return EchoCommand(type) + "<userId>alice</userId></command>";
}

// An answer command as the server writes it.
std::string Answer(const std::string &type, const std::string &content, const std::string &echo = "")
{
    // An empty echo leaves the attribute out, which is how the test for an error without an echo
    // is made.
    return "<command xmlns=\"\" xsi:type=\"" + type + "\"" + (echo.empty() ? "" : " echo=\"" + echo + "\"") +
           ">" + content + "</command>";
}

// The echo is the request's name, not the answer's; it is the one thing that links the error to a
// service.
std::string Rejected(const std::string &echo, const std::string &summary = "[Error 4410] Not assigned")
{
    return Answer("c:ErrorResponse", "<summaryEnglish>" + summary + "</summaryEnglish>", echo);
}

// The answer document around its commands.
std::string AnswerDocument(const std::string &commands)
{
    // Declares the prefix c as well, since the error and success types are written with it.
    return std::string(zri_test::kDeclaration) +
           "<QuorvelDocument protocol=\"ZRI\" xmlns=\"C\" xmlns:c=\"C\" xmlns:xsi=\"" + zri_test::kXsi +
           "\"><sessionId xmlns=\"\">S-1</sessionId>" + commands + "</QuorvelDocument>";
}

class ZRIGetServicesTest : public testing_support::StateRootTest {
protected:
    // The request text for the positions, user "alice", session "S-9".
    static std::string RequestFor(const SServiceFlags &flags,
                                  const std::string &noAnswerName = kNoAnswer13mp16)
    {
        // The no-answer name is a separate setting on the request, not one of the header values,
        // so it has to be given even when that service may not be asked for.
        CZRIGetServices request;
        request.SetNoAnswerRequestName(noAnswerName);
        request.SetHeaderValues("alice", "17.0", "S-9", flags);
        return Wire(request);
    }

    // The types of the request's commands, in document order.
    static std::vector<std::string> CommandTypes(const std::string &text)
    {
        XmlDocument document = XmlDocument::Create();
        // A check that returns from the function cannot be used in one that returns a value, so a
        // document that does not load is reported here and the types then come out empty.
        EXPECT_TRUE(document.loadXML(text)) << text;
        std::vector<std::string> types;
        // Looks at the root's direct children only and passes over the session id by name. A
        // command without a type is kept as "(none)", so it cannot drop out of the comparison
        // unseen.
        for (const XmlNode &command : document.documentElement().childNodes())
            if (command.nodeName() == "command")
                types.push_back(command.getAttribute("xsi:type").value_or("(none)"));
        return types;
    }

    // Parses the answer document of the commands into `answer`.
    static void ParseAnswer(CZRIGetServices &answer, const std::string &commands)
    {
        // A failure here ends this helper but not the calling test, which goes on to check
        // whatever was parsed.
        ASSERT_TRUE(Parse(answer, AnswerDocument(commands)));
    }
};

// ---- The request -------------------------------------------------------------------------

TEST_F(ZRIGetServicesTest, IsTheServiceControllersAnswer)
{
    // States of an object that has neither asked nor parsed. The state letters do not all start
    // alike: call forwarding always begins at 'H', Anywhere at 'D'. The ring count of 3 is the
    // value that remains when an answer gives none.
    CZRIGetServices message;
    EXPECT_EQ(message.GetCommandName(), "ZRIGetServicesResponse");
    EXPECT_EQ(message.GetMessageType(), 2);
    EXPECT_EQ(message.GetNoAnswerRequestName(), "");
    EXPECT_EQ(message.GetRequestFlags().Count(), 0u);
    EXPECT_EQ(message.GetCFAConfig().GetState(), 'H');
    EXPECT_EQ(message.GetVYConfig().GetState(), 'D');
    EXPECT_EQ(message.GetCFNAConfig().GetNumberOfRings(), "3");
}

// One position gives two commands, the plain one first, both with the same user id.
TEST_F(ZRIGetServicesTest, VoiceMessagingAloneSendsBothVoiceManagementCommands)
{
    EXPECT_EQ(RequestFor(Positions({SERVICE_INDEX_VM})),
              Request("S-9", GetCommand(kVM) + GetCommand(kAdvancedVM)));
}

TEST_F(ZRIGetServicesTest, NoPositionSendsOneEmptyCommand)
{
    // The user id "alice" is set but does not appear, since it is written inside a service's
    // command and there is none.
    EXPECT_EQ(RequestFor(SServiceFlags()), Request("S-9", "<command/>"));
}

TEST_F(ZRIGetServicesTest, CommandsFollowTheTableNotThePositions)
{
    // All 16 positions give 17 commands, because voice messaging sends two. The vectors are
    // compared as a whole, so a missing, doubled or moved command fails.
    SServiceFlags all;
    all.flags.fill(true);
    const std::vector<std::string> expected = {
        "UserCallForwardingAlwaysGetRequest",
        "UserCallForwardingBusyGetRequest",
        kNoAnswer13mp16,
        "UserDoNotDisturbGetRequest",
        "UserAutomaticCallbackGetRequest",
        "UserExternalCallingLineIDDeliveryGetRequest",
        "UserCallWaitingGetRequest17sp4",
        "UserAnonymousCallRejectionGetRequest",
        "UserCallingLineIDDeliveryBlockingGetRequest",
        "UserInternalCallingLineIDDeliveryGetRequest",
        "UserTarvexExpressGetRequest",
        "UserRemoteOfficeGetRequest",
        kVM,
        kAdvancedVM,
        "UserSimultaneousRingPersonalGetRequest14sp4",
        "UserCalVoraAnywhereGetRequest",
        "UserVoiceMessagingUserGetGreetingRequest18",
    };
    EXPECT_EQ(CommandTypes(RequestFor(all)), expected);

    // Call waiting (11) right after external delivery (5); simultaneous ring and Anywhere after
    // voice messaging.
    EXPECT_EQ(RequestFor(Positions({SERVICE_INDEX_VY, SERVICE_INDEX_SR, SERVICE_INDEX_VM,
                                    SERVICE_INDEX_CALL_WAITING, SERVICE_INDEX_ECLID})),
              Request("S-9", GetCommand("UserExternalCallingLineIDDeliveryGetRequest") +
                                 GetCommand("UserCallWaitingGetRequest17sp4") + GetCommand(kVM) +
                                 GetCommand(kAdvancedVM) +
                                 GetCommand("UserSimultaneousRingPersonalGetRequest14sp4") +
                                 GetCommand("UserCalVoraAnywhereGetRequest")));
}

TEST_F(ZRIGetServicesTest, NoAnswerCommandIsNamedAsChosen)
{
    // The name is used as it stands: even an empty one is sent as the command's type, with no
    // fall-back to a default.
    for (const std::string name : {kNoAnswer13mp16, "UserCallForwardingNoAnswerGetRequest", ""})
        EXPECT_EQ(RequestFor(Positions({SERVICE_INDEX_CFNA}), name), Request("S-9", GetCommand(name)))
            << name;
}

// Both values may be empty: without a user id the command has no child, and the session is written
// as Request does for an empty id.
TEST_F(ZRIGetServicesTest, EmptyUserAndSessionAreLeftOut)
{
    CZRIGetServices request;
    request.SetHeaderValues("", "17.0", "", Positions({SERVICE_INDEX_DND}));
    std::string command = EchoCommand("UserDoNotDisturbGetRequest");
    // EchoCommand ends with ">", so a slash put in before the last character turns the open tag
    // into a self-closed one.
    command.insert(command.size() - 1, "/");
    EXPECT_EQ(Wire(request), Request("", command));
}

// The manager supplies session id, version and user id; the positions and the no-answer name come
// from the caller.
TEST_F(ZRIGetServicesTest, ManagerFillsTheHeaderValuesAndPositions)
{
    CZRIManager manager;
    // This value must come back as the session id of the request document, commas and all.
    manager.SetSessionId("127,0,0,1,7");
    manager.SetServerVersion("14.0", false);
    CZRIGetServices request;
    // Set before the manager prepares the request, and still in force afterwards, as the expected
    // text shows.
    request.SetNoAnswerRequestName("UserCallForwardingNoAnswerGetRequest");
    SServiceFlags flags = Positions({SERVICE_INDEX_CFNA, SERVICE_INDEX_RO});
    ASSERT_TRUE(manager.PrepareGetServicesRequest(request, flags, "bob"));
    flags[SERVICE_INDEX_DND] = true; // the request keeps its own copy
    EXPECT_EQ(request.GetVersion(), "14.0");
    // Compared with a freshly made set, because the local flags now also hold do-not-disturb.
    EXPECT_EQ(request.GetRequestFlags().flags, Positions({SERVICE_INDEX_CFNA, SERVICE_INDEX_RO}).flags);
    EXPECT_EQ(Wire(request),
              Request("127,0,0,1,7",
                      EchoCommand("UserCallForwardingNoAnswerGetRequest") + "<userId>bob</userId></command>" +
                          EchoCommand("UserRemoteOfficeGetRequest") + "<userId>bob</userId></command>"));
    // The version is kept outside the manager and would otherwise remain at "14.0" for later
    // tests.
    SetServerVersionValue("");
}

// ---- The answer --------------------------------------------------------------------------

TEST_F(ZRIGetServicesTest, MultiCommandAnswerFillsTheRecords)
{
    // Eleven services in one document, each found by its own answer type. The bodies mix ordinary
    // values with odd ones: another letter case, "1" for true, and a repeated element.
    CZRIGetServices answer;
    ParseAnswer(
        answer,
        Answer("UserCallForwardingAlwaysGetResponse",
               "<isActive>TRUE</isActive><forwardToPhoneNumber>5551000</forwardToPhoneNumber>"
               "<isRingSplashActive>true</isRingSplashActive>") +
            Answer("UserCallForwardingBusyGetResponse",
                   "<isActive>1</isActive><forwardToPhoneNumber>5552000</forwardToPhoneNumber>") +
            Answer("UserCallForwardingNoAnswerGetResponse13mp16",
                   "<isActive>true</isActive><forwardToPhoneNumber>5553000</forwardToPhoneNumber>"
                   "<numberOfRings>5</numberOfRings>") +
            Answer("UserDoNotDisturbGetResponse", "<ISACTIVE>true</ISACTIVE><ringSplash>true</ringSplash>") +
            Answer("UserRemoteOfficeGetResponse",
                   "<isActive>false</isActive><remoteOfficePhoneNumber>5554000</remoteOfficePhoneNumber>"
                   "<isActive>true</isActive>") +
            Answer("UserCallWaitingGetResponse17sp4", "<isActive>true</isActive>") +
            Answer("UserAnonymousCallRejectionGetResponse", "<isActive>true</isActive>") +
            Answer("UserAutomaticCallbackGetResponse", "<isActive>true</isActive>") +
            Answer("UserExternalCallingLineIDDeliveryGetResponse", "<isActive>true</isActive>") +
            Answer("UserInternalCallingLineIDDeliveryGetResponse", "<isActive>true</isActive>") +
            Answer("UserCallingLineIDDeliveryBlockingGetResponse", "<isActive>true</isActive>"));

    const CServiceCFAConfig cfa = answer.GetCFAConfig();
    EXPECT_TRUE(cfa.IsActive());
    EXPECT_EQ(cfa.GetForwardToPhoneNumber(), "5551000");
    EXPECT_TRUE(cfa.IsRingSplashActive());
    const CServiceCFBConfig cfb = answer.GetCFBConfig();
    EXPECT_FALSE(cfb.IsActive()) << "only \"true\" in any letter case is true";
    EXPECT_EQ(cfb.GetForwardToPhoneNumber(), "5552000");
    // The document gives 5 rings, so this differs from the starting value 3 and proves that the
    // element was read.
    EXPECT_EQ(answer.GetCFNAConfig().GetNumberOfRings(), "5");
    EXPECT_EQ(answer.GetCFNAConfig().GetForwardToPhoneNumber(), "5553000");
    EXPECT_TRUE(answer.GetDNDConfig().IsActive()) << "element names are compared ignoring case";
    EXPECT_TRUE(answer.GetDNDConfig().GetRingSplash());
    EXPECT_TRUE(answer.GetROConfig().IsActive()) << "the later element wins";
    EXPECT_EQ(answer.GetROConfig().GetRemoteOfficePhoneNumber(), "5554000");
    // These six answers hold nothing but the active element, so one shared check covers them.
    for (bool active : {answer.GetCallWaitingConfig().IsActive(), answer.GetACRConfig().IsActive(),
                        answer.GetACBConfig().IsActive(), answer.GetECLIDConfig().IsActive(),
                        answer.GetICLIDConfig().IsActive(), answer.GetCLIDBConfig().IsActive()})
        EXPECT_TRUE(active);

    // Being answered sets the state to 'E' whether or not the service is active: call forwarding
    // busy is in this list although its active flag came out false.
    const char states[] = {answer.GetCFAConfig().GetState(),   answer.GetCFBConfig().GetState(),
                           answer.GetCFNAConfig().GetState(),  answer.GetDNDConfig().GetState(),
                           answer.GetROConfig().GetState(),    answer.GetCallWaitingConfig().GetState(),
                           answer.GetACRConfig().GetState(),   answer.GetACBConfig().GetState(),
                           answer.GetECLIDConfig().GetState(), answer.GetICLIDConfig().GetState(),
                           answer.GetCLIDBConfig().GetState()};
    for (char state : states)
        EXPECT_EQ(state, 'E');
    // No flags were set by the test; the parse marked these positions itself from the commands it
    // recognised.
    EXPECT_EQ(answer.GetRequestFlags().flags,
              Positions({SERVICE_INDEX_CFA, SERVICE_INDEX_CFB, SERVICE_INDEX_CFNA, SERVICE_INDEX_DND,
                         SERVICE_INDEX_RO, SERVICE_INDEX_CALL_WAITING, SERVICE_INDEX_ACR, SERVICE_INDEX_ACB,
                         SERVICE_INDEX_ECLID, SERVICE_INDEX_ICLID, SERVICE_INDEX_CLIDB})
                  .flags);
    // Services the answer did not carry keep their records untouched.
    EXPECT_EQ(answer.GetTPXConfig().GetState(), 'H');
    // This 'D' is the letter the record starts with, not a rejection, and the voice messaging flag
    // is not set above.
    EXPECT_EQ(answer.GetVMConfig().GetState(), 'D');
}

// An answer with an unknown element, or with no elements at all, still counts as answered. What it
// does not give keeps its starting value, such as 3 rings and not active.
TEST_F(ZRIGetServicesTest, MissingElementsKeepTheDefaults)
{
    // The no-answer type used here has no suffix, so the older answer name is read into the same
    // record as the newer one.
    CZRIGetServices answer;
    ParseAnswer(answer,
                Answer("UserCallForwardingNoAnswerGetResponse", "<isActive>true</isActive><other>9</other>") +
                    Answer("UserAutomaticCallbackGetResponse", ""));
    EXPECT_EQ(answer.GetCFNAConfig().GetNumberOfRings(), "3");
    EXPECT_EQ(answer.GetCFNAConfig().GetState(), 'E');
    EXPECT_FALSE(answer.GetACBConfig().IsActive());
    EXPECT_EQ(answer.GetACBConfig().GetState(), 'E');
}

TEST_F(ZRIGetServicesTest, UnknownOrMiscasedTypesAreIgnored)
{
    // Five commands that must leave no trace: a type with a small first letter, an empty type, no
    // type attribute, a request's name in place of an answer's, and a success that merely echoes a
    // request. Element names ignore letter case, but command types do not.
    CZRIGetServices answer;
    ParseAnswer(answer, Answer("userDoNotDisturbGetResponse", "<isActive>true</isActive>") +
                            Answer("", "<isActive>true</isActive>") +
                            "<command xmlns=\"\"><isActive>true</isActive></command>" +
                            Answer("UserDoNotDisturbGetRequest", "<isActive>true</isActive>") +
                            Answer("c:SuccessResponse", "", "UserDoNotDisturbGetRequest"));
    EXPECT_EQ(answer.GetRequestFlags().Count(), 0u);
    EXPECT_FALSE(answer.GetDNDConfig().IsActive());
    EXPECT_EQ(answer.GetDNDConfig().GetState(), 'H');
}

// Adds an open log to the same helpers, for the test that also checks what the parse reports.
class ZRIGetServicesLogTest : public ZRIGetServicesTest {
protected:
    void SetUp() override
    {
        SetLogOptions(LOG_DEBUG, 1 << 20);
        OpenLogFile("Services_Log.txt");
    }
    void TearDown() override { CloseLogFile(); }
    // The test calls this while the log is still open, so it relies on lines having reached the
    // file by then.
    std::string LogText() const { return testing_support::ReadFileText(GetLogFilePath("Services_Log.txt")); }
};

// Runs one rejection per document through a fresh object, so that a marked position can come from
// that echo alone.
TEST_F(ZRIGetServicesLogTest, RejectedCommandsMarkTheirServicesDisabled)
{
    struct Case {
        const char *echo;
        int position; // -1: none
    };
    // Both no-answer names lead to one position. The last two rows lead to none: the advanced
    // voice command, and a name that differs only in its first letter.
    const Case cases[] = {
        {"UserCallForwardingAlwaysGetRequest", SERVICE_INDEX_CFA},
        {"UserCallForwardingBusyGetRequest", SERVICE_INDEX_CFB},
        {"UserCallForwardingNoAnswerGetRequest", SERVICE_INDEX_CFNA},
        {kNoAnswer13mp16, SERVICE_INDEX_CFNA},
        {"UserDoNotDisturbGetRequest", SERVICE_INDEX_DND},
        {"UserAutomaticCallbackGetRequest", SERVICE_INDEX_ACB},
        {"UserExternalCallingLineIDDeliveryGetRequest", SERVICE_INDEX_ECLID},
        {"UserInternalCallingLineIDDeliveryGetRequest", SERVICE_INDEX_ICLID},
        {"UserAnonymousCallRejectionGetRequest", SERVICE_INDEX_ACR},
        {"UserCallingLineIDDeliveryBlockingGetRequest", SERVICE_INDEX_CLIDB},
        {"UserTarvexExpressGetRequest", SERVICE_INDEX_TPX},
        {"UserRemoteOfficeGetRequest", SERVICE_INDEX_RO},
        {"UserCallWaitingGetRequest17sp4", SERVICE_INDEX_CALL_WAITING},
        {kVM, SERVICE_INDEX_VM},
        {"UserSimultaneousRingPersonalGetRequest14sp4", SERVICE_INDEX_SR},
        {"UserCalVoraAnywhereGetRequest", SERVICE_INDEX_VY},
        {"UserVoiceMessagingUserGetGreetingRequest18", SERVICE_INDEX_VM_GREETING},
        {kAdvancedVM, -1},
        {"userDoNotDisturbGetRequest", -1},
    };
    for (const Case &c : cases) {
        CZRIGetServices answer;
        ParseAnswer(answer, Rejected(c.echo));
        const SServiceFlags flags = answer.GetRequestFlags();
        EXPECT_EQ(flags.Count(), c.position < 0 ? 0u : 1u) << c.echo;
        // Without a position there is no record to look up, and -1 must not reach the flags or the
        // arrays below.
        if (c.position < 0)
            continue;
        EXPECT_TRUE(flags[c.position]) << c.echo;
        // The array is indexed by service position, so its order must follow the SERVICE_INDEX_
        // values from 0 to 15; call waiting, for example, stands at 11. A new service needs an
        // entry here and a letter in the defaults.
        const char states[] = {
            answer.GetCFAConfig().GetState(),   answer.GetCFBConfig().GetState(),
            answer.GetCFNAConfig().GetState(),  answer.GetDNDConfig().GetState(),
            answer.GetACBConfig().GetState(),   answer.GetECLIDConfig().GetState(),
            answer.GetICLIDConfig().GetState(), answer.GetACRConfig().GetState(),
            answer.GetCLIDBConfig().GetState(), answer.GetTPXConfig().GetState(),
            answer.GetROConfig().GetState(),    answer.GetCallWaitingConfig().GetState(),
            answer.GetVMConfig().GetState(),    answer.GetSRConfig().GetState(),
            answer.GetVYConfig().GetState(),    answer.GetVMGreetingOnlyConfig().GetState()};
        // The records that start with 'D' show the change only through the flag.
        const std::string defaults = "HHHHHHHHHHHHDHDD";
        // Checks all records, not just the rejected one. Rejecting remote office, position 10,
        // must turn that letter from 'H' to 'D' and leave the other 15 as they were. For positions
        // 12, 14 and 15 the letter is 'D' before and after, which is why the flag is checked
        // first.
        for (int position = 0; position < 16; ++position)
            EXPECT_EQ(states[position], position == c.position ? 'D' : defaults[position])
                << c.echo << " position " << position;
    }
    // An error that names no request cannot be tied to a service, so nothing is marked and the log
    // says why.
    CZRIGetServices noEcho;
    ParseAnswer(noEcho, Rejected(""));
    EXPECT_EQ(noEcho.GetRequestFlags().Count(), 0u);
    const std::string log = LogText();
    EXPECT_NE(log.find("No echo attribute set for ErrorResponse."), std::string::npos) << log;
    // The rejected advanced command marks nothing, but its name must be found in the log.
    EXPECT_NE(log.find(kAdvancedVM), std::string::npos) << log;
}

// Each command is judged by itself: a rejection between two answers disables its own service and
// does not stop the reading of the next one.
TEST_F(ZRIGetServicesTest, AnsweredAndRejectedServicesInOneDocument)
{
    CZRIGetServices answer;
    ParseAnswer(answer, Answer("UserDoNotDisturbGetResponse", "<isActive>true</isActive>") +
                            Rejected("UserRemoteOfficeGetRequest") +
                            Answer("UserAnonymousCallRejectionGetResponse", "<isActive>true</isActive>"));
    EXPECT_EQ(answer.GetRequestFlags().flags,
              Positions({SERVICE_INDEX_DND, SERVICE_INDEX_RO, SERVICE_INDEX_ACR}).flags);
    EXPECT_EQ(answer.GetDNDConfig().GetState(), 'E');
    EXPECT_EQ(answer.GetROConfig().GetState(), 'D');
    EXPECT_EQ(answer.GetACRConfig().GetState(), 'E');
}

// Covers both shapes of the answer: a table with a confirmation column, and a plain list of number
// elements. Both fill the same list of records.
TEST_F(ZRIGetServicesTest, SimultaneousRingNumbers)
{
    struct Case {
        const char *name;
        std::string answer;
        bool ringForAll;
        std::vector<std::pair<std::string, int>> numbers; // number, check state
    };
    // The second column gives the check state, and there only a lower-case "true" counts: 5553
    // with "TRUE" gets 0. The incoming-calls text, by contrast, matches in capitals. In the second
    // case the empty row ends the reading, so 5552 after it is not taken. The older shape has no
    // confirmation, so its numbers get 0.
    const Case cases[] = {
        {"table of the newer answer",
         Answer(
             "UserSimultaneousRingPersonalGetResponse14sp4",
             "<isActive>true</isActive><incomingCalls>RING FOR ALL INCOMING CALLS</incomingCalls>"
             "<phoneNumberTable><colHeading>Phone Number</colHeading><colHeading>Answer Confirmation Required"
             "</colHeading><row><col>5551</col><col>false</col></row><row><col>5552</col><col>true</col></"
             "row>"
             "<row><col>5553</col><col>TRUE</col></row></phoneNumberTable>"),
         true,
         {{"5551", 0}, {"5552", 1}, {"5553", 0}}},
        {"rows end at one without a child",
         Answer("UserSimultaneousRingPersonalGetResponse14sp4",
                "<incomingCalls>Do not Ring if on a "
                "Call</incomingCalls><phoneNumberTable><row><col>5551</col></row>"
                "<row/><row><col>5552</col></row></phoneNumberTable>"),
         false,
         {{"5551", 0}}},
        {"older answer: one element per number",
         Answer("UserSimultaneousRingPersonalGetResponse",
                "<incomingCalls>something else</incomingCalls><simRingPhoneNumber>5551</simRingPhoneNumber>"
                "<simRingPhoneNumber>5552</simRingPhoneNumber>"),
         false,
         {{"5551", 0}, {"5552", 0}}},
    };
    for (const Case &c : cases) {
        CZRIGetServices answer;
        ParseAnswer(answer, c.answer);
        const CServiceSRConfig sr = answer.GetSRConfig();
        EXPECT_EQ(sr.GetState(), 'E') << c.name;
        EXPECT_TRUE(answer.GetRequestFlags()[SERVICE_INDEX_SR]) << c.name;
        // The ring-for-all text gives true; the do-not-ring text and an unknown text both give
        // false.
        EXPECT_EQ(sr.GetIncomingCallsMode(), c.ringForAll) << c.name;
        const CServiceSRConfig::PhoneNumberList list = sr.GetPhoneNumberList();
        // Stops the test on a different size, because the loop below indexes both lists by the
        // same counter.
        ASSERT_EQ(list.size(), c.numbers.size()) << c.name;
        for (std::size_t i = 0; i < list.size(); ++i) {
            // A number just parsed has equal stored and current values, and so is neither changed
            // nor pending.
            EXPECT_EQ(list[i].GetStoredPhoneNumber(), c.numbers[i].first) << c.name;
            EXPECT_EQ(list[i].GetPhoneNumber(), c.numbers[i].first) << c.name;
            EXPECT_EQ(list[i].GetCheckState(), c.numbers[i].second) << c.name << " " << i;
            EXPECT_FALSE(list[i].IsPhoneNumberChanged() || list[i].IsPending()) << "held by the server";
        }
    }
}

// The column is chosen by its heading, "Phone Number", and not by a fixed place. When that heading
// is not found the first column is used.
TEST_F(ZRIGetServicesTest, AnywhereNumbersComeFromThePhoneNumberColumn)
{
    struct Case {
        const char *name;
        std::string table;
        std::vector<std::string> numbers; // in key order
    };
    // With the heading second, 5559 and 5551 are taken. With "phone number" in small letters it
    // does not match, so the first column's "Home" is taken as the number. In the last case the
    // heading points at a second column that the row does not have, and no location is made.
    const Case cases[] = {
        {"second heading",
         "<colHeading>Description</colHeading><colHeading>Phone Number</colHeading>"
         "<row><col>Home</col><col>5559</col></row><row><col>Car</col><col>5551</col></row>",
         {"5551", "5559"}},
        {"no headings", "<row><col>5552</col><col>Home</col></row>", {"5552"}},
        {"heading text must match exactly",
         "<colHeading>Description</colHeading><colHeading>phone number</colHeading>"
         "<row><col>Home</col><col>5559</col></row>",
         {"Home"}},
        {"a row too short for the column",
         "<colHeading>Description</colHeading><colHeading>Phone "
         "Number</colHeading><row><col>Home</col></row>",
         {}},
    };
    for (const Case &c : cases) {
        CZRIGetServices answer;
        ParseAnswer(answer,
                    Answer("UserCalVoraAnywhereGetResponse",
                           "<alertAllLocationsForClickToDialCalls>true</alertAllLocationsForClickToDialCalls>"
                           "<phoneNumberTable>" +
                               c.table + "</phoneNumberTable>"));
        const CServiceVYConfig vy = answer.GetVYConfig();
        // The answer has no isActive element, yet the record must come out active.
        EXPECT_TRUE(vy.IsActive()) << c.name;
        EXPECT_EQ(vy.GetState(), 'E') << c.name;
        std::vector<std::string> numbers;
        // Locations are keyed by number, so the loop runs in number order: 5559 comes first in the
        // table but last here.
        for (const auto &[number, location] : vy.GetLocations()) {
            EXPECT_EQ(location.phoneNumber, number);
            EXPECT_EQ(location.description, "") << "details come from the Anywhere phone-number query";
            // A location read from the server starts as unchanged, which sets it apart from one
            // edited locally.
            EXPECT_EQ(location.changeState, SVYLocation::UNCHANGED);
            numbers.push_back(number);
        }
        EXPECT_EQ(numbers, c.numbers) << c.name;
    }
}

// One answer fills four nested profile records, and the same element names recur in several
// groups. The numbers run from 5550 upwards, so a value read from the wrong group shows at once.
TEST_F(ZRIGetServicesTest, ExpressProfiles)
{
    CZRIGetServices answer;
    ParseAnswer(
        answer,
        Answer(
            "UserTarvexExpressGetResponse",
            "<profile>Busy</profile>"
            "<availableInOffice><additionalPhoneNumberToRing>5550</additionalPhoneNumberToRing>"
            "<busySetting><action>Forward</action><forwardingPhoneNumber>5551</forwardingPhoneNumber>"
            "</busySetting><noAnswerSetting><action>Transfer To Voice Mail</action>"
            "<forwardingPhoneNumber>5552</forwardingPhoneNumber></noAnswerSetting></availableInOffice>"
            "<availableOutOfOffice><incomingCalls><action>forward</action>"
            "<forwardingPhoneNumber>5553</forwardingPhoneNumber></incomingCalls><incomingCallNotify>"
            "<sendEmail>true</sendEmail><emailAddress>a@example.com</emailAddress></incomingCallNotify>"
            "<emailAddress>ignored@example.com</emailAddress></availableOutOfOffice>"
            "<busy><incomingCalls><sendCallsToVoiceMailExceptExcludedNumbers>true"
            "</sendCallsToVoiceMailExceptExcludedNumbers><excludedPhoneNumber01>5561</excludedPhoneNumber01>"
            "<excludedPhoneNumber02>5562</excludedPhoneNumber02><excludedPhoneNumber03>5563"
            "</excludedPhoneNumber03><forwardExcludedNumbersTo>5564</forwardExcludedNumbersTo>"
            "</incomingCalls><voiceMailNotify><sendEmail>TRUE</sendEmail><emailAddress>b@example.com"
            "</emailAddress></voiceMailNotify></busy>"
            "<unavailable><incomingCalls><excludedPhoneNumber02>5572</excludedPhoneNumber02>"
            "</incomingCalls><voiceMailGreeting>Unavailable</voiceMailGreeting></unavailable>"));
    const CServiceTPXConfig tpx = answer.GetTPXConfig();
    // This service is checked through GetEnabledState, where most of the other records here use
    // GetState.
    EXPECT_EQ(tpx.GetEnabledState(), 'E');
    EXPECT_EQ(tpx.GetActiveProfile(), CServiceTPXConfig::PROFILE_BUSY);
    const CServiceTPXInOfficeConfig &inOffice = tpx.GetInOfficeConfig();
    EXPECT_EQ(inOffice.GetAdditionalPhoneNumberToRing(), "5550");
    // Actions are kept as numbers: 1 for forwarding, 0 for the transfer to voice mail. The
    // forwarding number is stored either way, as 5552 shows for the no-answer setting.
    EXPECT_EQ(inOffice.GetBusySettingAction(), 1);
    EXPECT_EQ(inOffice.GetBusyForwardingPhoneNumber(), "5551");
    EXPECT_EQ(inOffice.GetNoAnswerSettingAction(), 0);
    EXPECT_EQ(inOffice.GetNoAnswerForwardingPhoneNumber(), "5552");
    const CServiceTPXOutOfOfficeConfig &outOfOffice = tpx.GetOutOfOfficeConfig();
    // The action is written "forward" in small letters here and still gives 1.
    EXPECT_EQ(outOfOffice.GetIncomingCallsAction(), 1);
    EXPECT_EQ(outOfOffice.GetIncomingCallsForwardingPhoneNumber(), "5553");
    EXPECT_TRUE(outOfOffice.GetSendEmail());
    EXPECT_EQ(outOfOffice.GetEmailAddress(), "a@example.com") << "only the two groups are read";
    const CServiceTPXBusyConfig &busy = tpx.GetBusyConfig();
    // The busy group's own elements land in its own record, its e-mail address included, which
    // differs from the out-of-office one.
    EXPECT_TRUE(busy.GetSendCallsToVoiceMailExceptExcludedNumbers());
    EXPECT_EQ(busy.GetExcludedPhoneNumber01(), "5561");
    EXPECT_EQ(busy.GetExcludedPhoneNumber02(), "5562");
    EXPECT_EQ(busy.GetExcludedPhoneNumber03(), "5563");
    EXPECT_EQ(busy.GetForwardExcludedNumbersTo(), "5564");
    EXPECT_TRUE(busy.GetSendEmail());
    EXPECT_EQ(busy.GetEmailAddress(), "b@example.com");
    const CServiceTPXUnavailableConfig &unavailable = tpx.GetUnavailableConfig();
    // The document gives the second excluded number without a first, so the number in the
    // element's name decides the slot, not its place among its siblings.
    EXPECT_EQ(unavailable.GetExcludedPhoneNumber02(), "5572");
    // Not given in this group, so it keeps its starting value; the true in the busy group does not
    // carry over.
    EXPECT_FALSE(unavailable.GetSendCallsToVoiceMailExceptExcludedNumbers());
    EXPECT_EQ(unavailable.GetVoiceMailGreeting(), 1);
}

TEST_F(ZRIGetServicesTest, ExpressChoiceTexts)
{
    struct Case {
        std::string profile, action, greeting;
        int expectedProfile, expectedAction, expectedGreeting;
    };
    // Choices are matched as whole texts, ignoring letter case. "Forwarding" begins like "Forward"
    // but is not equal to it, so it gives 0, the same as an unknown or empty action. The greeting
    // gives 1 for "unavailable" and 0 for anything else listed, and the profile "None" gives 0.
    const Case cases[] = {
        {"available in office", "TRANSFER TO VOICE MAIL", "No Answer", 1, 0, 0},
        {"Available Out Of Office", "Forward", "unavailable", 2, 1, 1},
        {"Unavailable", "Forwarding", "Busy", 4, 0, 0},
        {"None", "", "", 0, 0, 0},
    };
    // A new object per case keeps a 0 from being a leftover, or a 1 from being carried over from
    // the row before.
    for (const Case &c : cases) {
        CZRIGetServices answer;
        ParseAnswer(answer, Answer("UserTarvexExpressGetResponse",
                                   "<profile>" + c.profile +
                                       "</profile><availableInOffice><busySetting><action>" + c.action +
                                       "</action></busySetting></availableInOffice><unavailable>"
                                       "<voiceMailGreeting>" +
                                       c.greeting + "</voiceMailGreeting></unavailable>"));
        const CServiceTPXConfig tpx = answer.GetTPXConfig();
        EXPECT_EQ(tpx.GetActiveProfile(), c.expectedProfile) << c.profile;
        EXPECT_EQ(tpx.GetInOfficeConfig().GetBusySettingAction(), c.expectedAction) << c.action;
        EXPECT_EQ(tpx.GetUnavailableConfig().GetVoiceMailGreeting(), c.expectedGreeting) << c.greeting;
    }
}

// Two commands fill two separate records: the voice management answer and the greeting answer have
// their own state and their own position.
TEST_F(ZRIGetServicesTest, VoiceMessagingAndGreetingOnly)
{
    CZRIGetServices answer;
    ParseAnswer(
        answer,
        Answer("UserVoiceMessagingUserGetVoiceManagementResponse13mp8",
               "<isActive>true</isActive><processing>Deliver To Email Address Only</processing>"
               "<voiceMessageDeliveryEmailAddress>d@example.com</voiceMessageDeliveryEmailAddress>"
               "<usePhoneMessageWaitingIndicator>true</usePhoneMessageWaitingIndicator>"
               "<sendVoiceMessageNotifyEmail>true</sendVoiceMessageNotifyEmail>"
               "<voiceMessageNotifyEmailAddress>n@example.com</voiceMessageNotifyEmailAddress>"
               "<sendCarbonCopyVoiceMessage>true</sendCarbonCopyVoiceMessage>"
               "<voiceMessageCarbonCopyEmailAddress>c@example.com</voiceMessageCarbonCopyEmailAddress>"
               "<transferOnZeroToPhoneNumber>true</transferOnZeroToPhoneNumber>"
               "<transferPhoneNumber>5550</transferPhoneNumber>"
               "<alwaysRedirectToVoiceMail>true</alwaysRedirectToVoiceMail>"
               "<busyRedirectToVoiceMail>false</busyRedirectToVoiceMail>"
               "<noAnswerRedirectToVoiceMail>true</noAnswerRedirectToVoiceMail>") +
            Answer("UserVoiceMessagingUserGetGreetingResponse18",
                   "<disableMessageDeposit>true</disableMessageDeposit>"
                   "<disableMessageDepositAction>FORWARD</disableMessageDepositAction>"
                   "<greetingOnlyForwardDestination>5559</greetingOnlyForwardDestination>"));
    const CServiceVMConfig vm = answer.GetVMConfig();
    EXPECT_EQ(vm.GetState(), 'E');
    EXPECT_TRUE(vm.IsActive());
    // One processing text feeds two flags. The e-mail-only text sets this one and leaves unified
    // messaging false.
    EXPECT_TRUE(vm.GetDeliverToEmailOnly());
    EXPECT_FALSE(vm.GetUnifiedMessaging());
    EXPECT_EQ(vm.GetVoiceMessageDeliveryEmailAddress(), "d@example.com");
    EXPECT_TRUE(vm.GetUsePhoneMessageWaitingIndicator());
    EXPECT_TRUE(vm.GetSendVoiceMessageNotifyEmail());
    EXPECT_EQ(vm.GetVoiceMessageNotifyEmailAddress(), "n@example.com");
    EXPECT_TRUE(vm.GetSendCarbonCopyVoiceMessage());
    EXPECT_EQ(vm.GetVoiceMessageCarbonCopyEmailAddress(), "c@example.com");
    EXPECT_TRUE(vm.GetTransferOnZeroToPhoneNumber());
    EXPECT_EQ(vm.GetTransferPhoneNumber(), "5550");
    // The three redirect settings are sent as true, false, true, so a mix-up of busy with either
    // neighbour would show.
    EXPECT_TRUE(vm.GetAlwaysRedirectToVoiceMail());
    EXPECT_FALSE(vm.GetBusyRedirectToVoiceMail());
    EXPECT_TRUE(vm.GetNoAnswerRedirectToVoiceMail());
    const CServiceVMGreetingOnlyConfig greeting = answer.GetVMGreetingOnlyConfig();
    EXPECT_EQ(greeting.GetState(), 'E');
    EXPECT_TRUE(greeting.GetDisableMessageDeposit());
    // The action was sent in capitals and must still be recognised as forwarding.
    EXPECT_EQ(greeting.GetDisableMessageDepositAction(), CServiceVMGreetingOnlyConfig::ACTION_FORWARD);
    EXPECT_EQ(greeting.GetForwardDestination(), "5559");

    // The remaining processing texts: the unified one in mixed letter case sets just its own flag,
    // and an unknown one sets neither.
    for (const auto &[processing, unified, emailOnly] :
         {std::tuple{"unified VOICE and email messaging", true, false}, std::tuple{"other", false, false}}) {
        CZRIGetServices other;
        ParseAnswer(other, Answer("UserVoiceMessagingUserGetVoiceManagementResponse13mp8",
                                  std::string("<processing>") + processing + "</processing>"));
        EXPECT_EQ(other.GetVMConfig().GetUnifiedMessaging(), unified) << processing;
        EXPECT_EQ(other.GetVMConfig().GetDeliverToEmailOnly(), emailOnly) << processing;
    }
}

TEST_F(ZRIGetServicesTest, AdvancedVoiceManagementTellsWhetherAMailServerIsConfigured)
{
    // The personal settings without the password, so the cases can add a password, an empty one or
    // none.
    const std::string personal =
        "<personalMailServerNetAddress>mail.example.com</personalMailServerNetAddress>"
        "<personalMailServerEmailAddress>p@example.com</personalMailServerEmailAddress>"
        "<personalMailServerUserId>p</personalMailServerUserId>";
    // "before" is the value put in place first and "after" the value expected once the content has
    // been parsed on top of it.
    struct Case {
        const char *name;
        std::string content;
        bool before, after;
    };
    // A personal server counts as configured when all its settings are there; an empty password is
    // as bad as a missing one. A group server needs its own e-mail address, and personal settings
    // do not stand in for it. With an unknown or missing selection the earlier value stays. The
    // recognised selections start from the opposite value, so the parse must really change it.
    const Case cases[] = {
        {"personal, all set",
         "<mailServerSelection>Personal Mail Server</mailServerSelection>" + personal +
             "<personalMailServerPassword>pw</personalMailServerPassword>",
         false, true},
        {"personal in lower case, empty password",
         "<mailServerSelection>personal mail server</mailServerSelection>" + personal +
             "<personalMailServerPassword></personalMailServerPassword>",
         true, false},
        {"personal without a password",
         "<mailServerSelection>Personal Mail Server</mailServerSelection>" + personal, true, false},
        {"group with its address",
         "<mailServerSelection>Group Mail Server</mailServerSelection>"
         "<groupMailServerEmailAddress>g@example.com</groupMailServerEmailAddress>",
         false, true},
        {"group without its address",
         "<mailServerSelection>GROUP MAIL SERVER</mailServerSelection>" + personal, true, false},
        {"unknown selection", "<mailServerSelection>Other</mailServerSelection>", true, true},
        {"no selection", personal, true, true},
    };
    // The first command of a document holding the advanced answer with the content.
    const auto advancedCommand = [](const std::string &content) {
        // The parse function called directly below takes a command node, not a document. The node
        // is returned after the local document variable has gone, so it has to keep its tree alive
        // by itself.
        XmlDocument document = XmlDocument::Create();
        EXPECT_TRUE(document.loadXML(
            AnswerDocument(Answer("UserVoiceMessagingUserGetAdvancedVoiceManagementResponse", content))));
        // The command leaves the root's namespace with xmlns="", so the plain name finds it
        // without a prefix.
        return document.selectSingleNode("//command");
    };
    // Taken by index: case 0 must remain one that ends as configured and case 2 one that ends as
    // not configured, or the starting values below are wrong.
    const std::string configured = cases[0].content;
    const std::string notConfigured = cases[2].content;
    for (const Case &c : cases) {
        CZRIGetServices answer;
        answer.ParseAdvancedVMResponse(advancedCommand(c.before ? configured : notConfigured));
        // The starting value is checked first, and the case stops if it is wrong, because the
        // second check would then prove nothing.
        ASSERT_EQ(answer.GetVMConfig().GetMailServerSelection(), c.before) << c.name;
        answer.ParseAdvancedVMResponse(advancedCommand(c.content));
        EXPECT_EQ(answer.GetVMConfig().GetMailServerSelection(), c.after) << c.name;
    }

    // In a document it marks no position and leaves the state letter to the plain answer.
    CZRIGetServices alone;
    // Case 3 holds the group server with its address, a content that sets the selection to true.
    ParseAnswer(alone, Answer("UserVoiceMessagingUserGetAdvancedVoiceManagementResponse", cases[3].content));
    EXPECT_TRUE(alone.GetVMConfig().GetMailServerSelection());
    // The letter is still the starting 'D', though the mail server selection was read.
    EXPECT_EQ(alone.GetVMConfig().GetState(), 'D');
    EXPECT_EQ(alone.GetRequestFlags().Count(), 0u);
    // With the plain answer also present, even an empty one, the state becomes 'E' and the
    // position is marked. The advanced answer after it adds the selection without undoing either.
    CZRIGetServices both;
    ParseAnswer(both,
                Answer("UserVoiceMessagingUserGetVoiceManagementResponse13mp8", "") +
                    Answer("UserVoiceMessagingUserGetAdvancedVoiceManagementResponse", cases[3].content));
    EXPECT_TRUE(both.GetVMConfig().GetMailServerSelection());
    EXPECT_EQ(both.GetVMConfig().GetState(), 'E');
    EXPECT_EQ(both.GetRequestFlags().flags, Positions({SERVICE_INDEX_VM}).flags);
}

// ---- Through the message factory ---------------------------------------------------------

class ZRIGetServicesFactoryTest : public ZRIGetServicesTest {
protected:
    // Registers the message classes directly, without a manager, so that the factory can find the
    // query class.
    void SetUp() override { RegisterZRIMessageClasses(); }

    // The factory reads from a file, so the text is written under the state root first. The caller
    // owns the returned message, which may be null.
    std::unique_ptr<CGenericMessage> Create(const std::string &text)
    {
        const std::string path = StateRootPath() + "/CurrentMessageReceived.xml";
        testing_support::WriteFileText(path, text);
        return XMLMessageProcessor::CreateGenericMessage(path, &CXMLMessage::ParseXML);
    }
};

// The class must be found from whichever service comes first, answered or rejected, and the same
// parse must then have filled the records.
TEST_F(ZRIGetServicesFactoryTest, AnswersThatStartWithAnyServiceReachTheQuery)
{
    struct Case {
        const char *name;
        std::string commands;
        int position;
        char state;
    };
    // In the second case the first command marks no position, yet it must still lead to this
    // class, so that the plain answer behind it can mark voice messaging. The rejected cases are
    // recognised by the echoed request name, in the older and the newer form.
    const Case cases[] = {
        {"call waiting alone", Answer("UserCallWaitingGetResponse17sp4", "<isActive>true</isActive>"),
         SERVICE_INDEX_CALL_WAITING, 'E'},
        {"advanced voice management first",
         Answer("UserVoiceMessagingUserGetAdvancedVoiceManagementResponse", "") +
             Answer("UserVoiceMessagingUserGetVoiceManagementResponse13mp8", "<isActive>true</isActive>"),
         SERVICE_INDEX_VM, 'E'},
        {"newer no-answer request rejected", Rejected(kNoAnswer13mp16), SERVICE_INDEX_CFNA, 'D'},
        {"Anywhere request rejected", Rejected("UserCalVoraAnywhereGetRequest"), SERVICE_INDEX_VY, 'D'},
        {"older no-answer request rejected", Rejected("UserCallForwardingNoAnswerGetRequest"),
         SERVICE_INDEX_CFNA, 'D'},
    };
    for (const Case &c : cases) {
        const std::unique_ptr<CGenericMessage> message = Create(AnswerDocument(c.commands));
        auto *answer = dynamic_cast<CZRIGetServices *>(message.get());
        // Fails both when no message was made and when it is of another class; stopping here
        // protects the uses of the pointer below.
        ASSERT_NE(answer, nullptr) << c.name;
        EXPECT_EQ(answer->GetRequestFlags().flags, Positions({c.position}).flags) << c.name;
        // Picks the record that belongs to the case. Positions not named here fall through to the
        // Anywhere record, so a case for another service needs its own branch.
        const char state = c.position == SERVICE_INDEX_CALL_WAITING
                               ? answer->GetCallWaitingConfig().GetState()
                           : c.position == SERVICE_INDEX_VM   ? answer->GetVMConfig().GetState()
                           : c.position == SERVICE_INDEX_CFNA ? answer->GetCFNAConfig().GetState()
                                                              : answer->GetVYConfig().GetState();
        EXPECT_EQ(state, c.state) << c.name;
    }
}

} // namespace
