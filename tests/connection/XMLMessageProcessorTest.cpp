// The message factory: KTP dispatch by command type, the protocol and document element checks,
// the ZRI decision tables with stand-in classes registered in place of the data protocol's, and
// the copy of the last received document.

#include "connection/KTPCallControlInfoMsg.h"
#include "connection/KTPCallUpdateMessage.h"
#include "connection/KTPProfileUpdateMessage.h"
#include "connection/KTPRegisterResponse.h"
#include "connection/KTPResponseAuthentication.h"
#include "connection/KTPSessionUpdateMessage.h"
#include "connection/KTPUnRegisterMessage.h"
#include "connection/XMLMessageProcessor.h"
#include "connection/XmlTrafficLog.h"
#include "connection/ZRIXMLMessage.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "testing/documents/ReceivedDocuments.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <typeinfo>
#include <utility>

#include <sys/stat.h>

using testing_documents::KTPDocument;
using testing_documents::ZRIDocument;
using testing_support::ReadFileText;
using testing_support::WriteFileText;

namespace {

using Class = ZRIMessageClass;
constexpr int kClassCount = static_cast<int>(Class::UserEnhancedCallLogsResponse17sp4) + 1;

// Stands in for the data protocol's class of its kind: remembers which class it is and whether
// its parse ran.
class CStandInZRIMessage : public CZRIXMLMessage {
public:
    // The kind is fixed at construction and later tells the test which registry entry the factory
    // picked.
    explicit CStandInZRIMessage(Class kind) : m_kind(kind) {}
    bool ParseXML() override
    {
        // Returning true reports a successful parse, so the factory keeps the message and the test
        // can inspect it.
        m_parsed = true;
        return true;
    }
    Class Kind() const { return m_kind; }
    bool Parsed() const { return m_parsed; }

private:
    Class m_kind;
    bool m_parsed = false;
};

// The registry takes the address of a function without arguments, so the kind has to be compiled
// into the function itself: one instantiation for each class. The object is created with new and
// reaches the test inside the unique_ptr that CreateGenericMessage returns.
template <int Kind> CZRIXMLMessage *NewStandIn() { return new CStandInZRIMessage(static_cast<Class>(Kind)); }

// Takes the class numbers as a sequence and unfolds it over the comma operator, giving one
// registration for each number. With make_integer_sequence<int, 3> it would register the classes
// 0, 1 and 2 in that order, each with its own NewStandIn instantiation.
template <int... Kinds> void RegisterStandIns(std::integer_sequence<int, Kinds...>)
{
    (XMLMessageProcessor::RegisterZRIClass(static_cast<Class>(Kinds), &NewStandIn<Kinds>), ...);
}

// Registering nullptr takes a class out of the registry again. The registry belongs to the
// processor class and not to a test object, so entries left behind would change what the next test
// in the same process sees.
void UnregisterAll()
{
    for (int kind = 0; kind < kClassCount; ++kind)
        XMLMessageProcessor::RegisterZRIClass(static_cast<Class>(kind), nullptr);
}

// Base of the factory tests: it starts each test from whatever the previous teardown left, an
// empty registry, so a test has to register the ZRI classes it expects to get. KTP documents need
// no registration.
class XMLMessageProcessorTest : public testing_support::StateRootTest {
protected:
    void TearDown() override { UnregisterAll(); }

    // The factory reads from a path, so the text is first written to a file under the test's state
    // root. Successive calls within a test reuse the same file name. The result is null when the
    // factory drops the document.
    std::unique_ptr<CGenericMessage> Create(const std::string &text,
                                            CXMLMessage::ParseVariant variant = &CXMLMessage::ParseXML)
    {
        const std::string path = StateRootPath() + "/CurrentMessageReceived.xml";
        WriteFileText(path, text);
        return XMLMessageProcessor::CreateGenericMessage(path, variant);
    }

    // The stand-in class the factory chose for the document; nullopt when it gave no message.
    std::optional<Class> ZRIClassOf(const std::string &text)
    {
        // The unique_ptr keeps the message alive while the cast pointer below is used; the kind is
        // returned by value, so nothing refers to the message afterwards.
        const std::unique_ptr<CGenericMessage> message = Create(text);
        if (!message)
            return std::nullopt;
        auto *standIn = dynamic_cast<CStandInZRIMessage *>(message.get());
        // Non-fatal checks are used because the fatal ASSERT macros need a function returning
        // void. The code therefore goes on with a null pointer after a failure, which is why the
        // next two lines test standIn before using it.
        EXPECT_NE(standIn, nullptr);
        EXPECT_TRUE(standIn && standIn->Parsed());
        return standIn ? std::optional<Class>(standIn->Kind()) : std::nullopt;
    }
};

// Opens the process's log file for the test and reads it back.
class LoggedFactoryTest : public XMLMessageProcessorTest {
protected:
    void SetUp() override
    {
        // The level has to be low enough for INFO entries to be written, because
        // DroppedDocumentsAreLogged searches for them as well as for warnings and errors.
        SetLogOptions(LOG_DEBUG, 1 << 20);
        OpenLogFile("Factory_Log.txt");
    }
    void TearDown() override
    {
        CloseLogFile();
        XMLMessageProcessorTest::TearDown();
    }
    // Tests call this while the log file is still open, so they depend on entries having reached
    // the file by the time the factory returns.
    std::string LogText() const { return ReadFileText(GetLogFilePath("Factory_Log.txt")); }
};

TEST_F(XMLMessageProcessorTest, KTPCommandTypesSelectTheirClasses)
{
    struct Case {
        const char *type;
        // A reference, because std::type_info objects cannot be copied.
        const std::type_info &expected;
        int category;
    };
    // The last column is the message type the created object reports: 0 for the three
    // authentication and registration commands, 1 for the session, profile and call commands.
    const Case cases[] = {
        {"responseAuthentication", typeid(CKTPResponseAuthentication), 0},
        {"registerResponse", typeid(CKTPRegisterResponse), 0},
        {"unRegister", typeid(CKTPUnRegisterMessage), 0},
        {"sessionUpdate", typeid(CKTPSessionUpdateMessage), 1},
        {"profileUpdate", typeid(CKTPProfileUpdateMessage), 1},
        {"callControlInfo", typeid(CKTPCallControlInfoMsg), 1},
        {"callUpdate", typeid(CKTPCallUpdateMessage), 1},
    };
    for (const Case &c : cases) {
        const std::unique_ptr<CGenericMessage> message = Create(KTPDocument(c.type, "<user/>"));
        // Fatal, since the next line dereferences the pointer.
        ASSERT_NE(message, nullptr) << c.type;
        // typeid applied to a reference to a polymorphic object yields its dynamic type. The
        // comparison below is exact, so a class merely derived from the expected one would fail.
        const CGenericMessage &made = *message;
        EXPECT_EQ(typeid(made), c.expected) << c.type;
        EXPECT_EQ(message->GetMessageType(), c.category) << c.type;
    }
    // The command type is compared with its letter case; other types give no message.
    for (const char *type : {"CallUpdate", "callupdate", "registerAuthentication", "callAction", ""})
        EXPECT_EQ(Create(KTPDocument(type, "<user/>")), nullptr) << type;
}

TEST_F(XMLMessageProcessorTest, CreatedMessageRunsTheGivenParseVariantOnTheLatin1Document)
{
    // Passes a variant other than the default of Create, so the check on GetParseVariant shows
    // that the factory handed over its argument. The field checks then show that the parse really
    // ran: the 7 given here comes back in the call id and at the end of the remote name.
    const std::unique_ptr<CGenericMessage> message =
        Create(testing_documents::CallUpdateDocument(7), &CXMLMessage::ParseXML12);
    auto *update = dynamic_cast<CKTPCallUpdateMessage *>(message.get());
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->GetParseVariant(), &CXMLMessage::ParseXML12);
    EXPECT_EQ(update->GetCallId(), "callhalf-7:0");
    EXPECT_EQ(update->GetState(), 1);
    // The accented letter must arrive as the single UTF-16 unit U+00E9, which fails if the
    // document's bytes are decoded with the wrong encoding.
    EXPECT_EQ(update->GetRemoteName(), u"Ren\u00E9 Aebischer 7");
}

TEST_F(XMLMessageProcessorTest, ProtocolInAnyLetterCaseAndThePrefixedRootAreAccepted)
{
    for (const char *protocol : {"KTP", "ktp", "kTp"})
        EXPECT_NE(Create(KTPDocument("callUpdate", "", protocol)), nullptr) << protocol;
    // The fourth argument is the prefix of the document element. A prefix alone is not enough:
    // DocumentsWithoutAMessageGiveNull has a c: root bound to the namespace D, and that one is
    // refused.
    EXPECT_NE(Create(KTPDocument("callUpdate", "", "KTP", "c")), nullptr);
    EXPECT_NE(Create(KTPDocument("callUpdate", "", "KTP", "QRVL")), nullptr);

    XMLMessageProcessor::RegisterZRIClass(Class::AuthenticationResponse, &NewStandIn<0>);
    for (const char *protocol : {"ZRI", "zri", "Zri"}) {
        std::string text = ZRIDocument("AuthenticationResponse", "AuthenticationRequest", "");
        // Swaps the first quoted ZRI, five characters with its quotes, for the spelling under
        // test. If the document did not contain it, find would give npos and replace would throw
        // std::out_of_range, so the test cannot pass on an unchanged text by accident.
        text.replace(text.find("\"ZRI\""), 5, std::string("\"") + protocol + "\"");
        EXPECT_EQ(ZRIClassOf(text), Class::AuthenticationResponse) << protocol;
    }
}

TEST_F(XMLMessageProcessorTest, DocumentsWithoutAMessageGiveNull)
{
    // The entries stop the factory at different points: loading, the document element's name or
    // namespace, the protocol, and then the command and its type. KTPX shows that the protocol is
    // compared as a whole and not by its beginning. The last entry refers to an external entity
    // inside an attribute value, which XML does not allow.
    const char *texts[] = {
        "",
        "<QuorvelDocument protocol=\"KTP\"><command commandType=\"callUpdate\">",      // not well-formed
        "<OtherDocument protocol=\"KTP\"><command commandType=\"callUpdate\"/></OtherDocument>",
        "<c:QuorvelDocument xmlns:c=\"D\" protocol=\"KTP\"><command commandType=\"callUpdate\"/></c:QuorvelDocument>",
        "<QuorvelDocument><command commandType=\"callUpdate\"/></QuorvelDocument>",    // no protocol
        "<QuorvelDocument protocol=\"KTPX\"><command commandType=\"callUpdate\"/></QuorvelDocument>",
        "<QuorvelDocument protocol=\"KTP\"><commandData/></QuorvelDocument>",         // no command
        "<QuorvelDocument protocol=\"KTP\"><command/></QuorvelDocument>",             // no commandType
        "<QuorvelDocument protocol=\"ZRI\"><command echo=\"x\"/></QuorvelDocument>", // no xsi:type
        "<!DOCTYPE d [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><QuorvelDocument protocol=\"&x;\"/>",
    };
    for (const char *text : texts)
        EXPECT_EQ(Create(text), nullptr) << text;
}

TEST_F(XMLMessageProcessorTest, ZRITypesSelectTheirClasses)
{
    RegisterStandIns(std::make_integer_sequence<int, kClassCount>());
    // Letter case matters for some rules and not for others: authenticationResponse gives nothing,
    // while logoutrequest and LOGOUTrequest both reach LogoutRequest. Several types share a class,
    // for example the directory list and search answers all lead to GroupDirectoryResponse,
    // whereas the enhanced call logs of 16 and 17sp4 have one class each.
    const std::pair<const char *, std::optional<Class>> cases[] = {
        {"AuthenticationResponse", Class::AuthenticationResponse},
        {"authenticationResponse", std::nullopt},
        {"LoginResponse14sp4", Class::LoginResponse14sp4},
        {"SystemSoftwareVersionGetResponse", Class::SystemSoftwareVersionGetResponse},
        {"LoginResponse", Class::LoginResponse},
        {"LogoutRequest", Class::LogoutRequest},
        {"logoutrequest", Class::LogoutRequest},
        {"LOGOUTrequest", Class::LogoutRequest},
        {"UserPersonalPhoneListGetListResponse", Class::PersonalDirectoryResponse},
        {"UserBasicCallLogsGetListResponse14sp4", Class::UserCallLogsResponse},
        {"UserBasicCallLogsGetListResponse", Class::UserCallLogsResponse},
        {"UserEnhancedCallLogsGetListResponse16", Class::UserEnhancedCallLogsResponse16},
        {"UserEnhancedCallLogsGetListResponse17sp4", Class::UserEnhancedCallLogsResponse17sp4},
        {"UserPhoneDirectoryGetSearchedListResponse", Class::GroupDirectoryResponse},
        {"GroupPhoneDirectoryGetListResponse18", Class::GroupDirectoryResponse},
        {"UserPhoneDirectoryGetListResponse", Class::GroupDirectoryResponse},
        {"UserLDAPIntegrationGetDirectoryListResponse", Class::LDAPDirectoryResponse},
        {"GroupVoiceMessagingGroupGetVoicePortalResponse17sp4", Class::GroupVoiceMessagingGroupGetVoicePortalResponse},
        {"SystemActivatableFeatureGetListResponse", Class::SystemActivatableFeatureGetListResponse},
        {"UserCalVoraAnywhereGetPhoneNumberResponse", Class::AnywhereGetPhoneNumberResponse},
        {"UserCalVoraAnywhereGetAvailablePortalListResponse", Class::AnywhereGetPortalListResponse},
        {"UserGetLoginInfoResponse", Class::UserGetLoginInfoResponse},
        {"UserCallForwardingNoAnswerGetResponse13mp16", Class::GetServices},
        {"UserVoiceMessagingUserGetGreetingResponse18", Class::GetServices},
        {"UserSpeedDial8GetListResponse", Class::GetSpeedDialResponse},
        {"UserSpeedDial100GetListResponse17sp1", Class::GetSpeedDialResponse},
        {"Error", Class::LogoutRequest},
        // A query for call waiting alone, or an answer that starts with the advanced voice
        // management answer, still reaches the services query.
        {"UserCallWaitingGetResponse17sp4", Class::GetServices},
        {"UserVoiceMessagingUserGetAdvancedVoiceManagementResponse", Class::GetServices},
        {"userCallWaitingGetResponse17sp4", std::nullopt},
        {"SomethingNew", std::nullopt},
    };
    // Echo and body are the same for all rows, so the type alone accounts for the different
    // results.
    for (const auto &[type, expected] : cases)
        EXPECT_EQ(ZRIClassOf(ZRIDocument(type, "Request", "<userId>alice</userId>")), expected) << type;
}

TEST_F(XMLMessageProcessorTest, ErrorAndSuccessAnswersAreRoutedByTheirEcho)
{
    RegisterStandIns(std::make_integer_sequence<int, kClassCount>());
    // This summary routes an error whose echo matches no more specific rule. It is compared in
    // full: AnyRequest with this text gives ErrorResponse, but with one trailing space it gives no
    // message.
    const std::string disabled = "[Error 5202] Account is disabled.";
    // What this summary leads to depends on the echo: UserPhoneDirectoryGetListRequest gives
    // ErrorGroupResponse with it and no message without it, while PasswordModifyRequest gives
    // PasswordModifyResponse with this summary and with another one too.
    const std::string validation = "[Error 6004] ZRI XML Request validation error";
    struct Case {
        const char *type;
        // A null echo stands for a command without the attribute, as opposed to one whose echo is
        // empty. Both make the factory look for the request name in the detail text.
        const char *echo;
        std::string summary;
        std::string detail;
        std::optional<Class> expected;
    };
    // A known echo wins over the summary: UserDoNotDisturbGetRequest with the disabled account
    // text still gives GetServices. When the echo is empty or absent, the name is taken from the
    // echo="..." found in the detail, and without a closing quote there is no name and no message.
    // Success answers are routed for change requests, so the same Get echo that works in an error
    // gives nothing in a success.
    const Case cases[] = {
        {"c:ErrorResponse", "UserDoNotDisturbGetRequest", disabled, "", Class::GetServices},
        {"c:ErrorResponse", "UserCallWaitingGetRequest17sp4", "", "", Class::GetServices},
        {"c:ErrorResponse", "UserCalVoraAnywhereModifyRequest", "", "", Class::ModifyServices},
        {"c:ErrorResponse", "UserPersonalPhoneListGetListRequest", "", "", Class::PersonalDirectoryResponse},
        {"c:ErrorResponse", "GroupPhoneDirectoryGetListRequest18", "", "", Class::GroupDirectoryResponse},
        {"c:ErrorResponse", "UserSpeedDial8GetListRequest", "", "", Class::GetSpeedDialResponse},
        {"c:ErrorResponse", "UserSpeedDial100GetListRequest17sp1", "", "", Class::GetSpeedDialResponse},
        {"c:ErrorResponse", "UserBasicCallLogsGetListRequest14sp4", "", "", Class::UserCallLogsResponse},
        {"c:ErrorResponse", "UserEnhancedCallLogsGetListRequest16", "", "", Class::UserEnhancedCallLogsResponse16},
        {"c:ErrorResponse", "UserEnhancedCallLogsGetListRequest17sp4", "", "",
         Class::UserEnhancedCallLogsResponse17sp4},
        {"c:ErrorResponse", "AnyRequest", disabled, "", Class::ErrorResponse},
        {"c:ErrorResponse", "AnyRequest", disabled + " ", "", std::nullopt},
        {"c:ErrorResponse", "UserPhoneDirectoryGetListRequest", validation, "", Class::ErrorGroupResponse},
        {"c:ErrorResponse", "PasswordModifyRequest", validation, "", Class::PasswordModifyResponse},
        {"c:ErrorResponse", "UserPhoneDirectoryGetListRequest", "", "", std::nullopt},
        {"c:ErrorResponse", "PasswordModifyRequest", "[Error 4962] Invalid password", "",
         Class::PasswordModifyResponse},
        {"c:ErrorResponse", "", "", "<command echo=\"UserGetLoginInfoRequest\" xsi:type=\"x\">",
         Class::UserGetLoginInfoResponse},
        {"c:ErrorResponse", nullptr, "", "echo=\"UserGetLoginInfoRequest\"", Class::UserGetLoginInfoResponse},
        {"c:ErrorResponse", "", "", "echo=\"UserGetLoginInfoRequest", std::nullopt}, // no closing quote
        {"c:ErrorResponse", "", "", "the echo", std::nullopt},
        // Every Get request of the services query, the newer no-answer and the Anywhere one too.
        {"c:ErrorResponse", "UserCallForwardingNoAnswerGetRequest13mp16", "", "", Class::GetServices},
        {"c:ErrorResponse", "UserCalVoraAnywhereGetRequest", "", "", Class::GetServices},
        {"c:ErrorResponse", "UserCalVoraAnywhereGetRequest", disabled, "", Class::GetServices},
        // A change that switches simultaneous ring on sends its numbers first.
        {"c:ErrorResponse", "UserSimultaneousRingPersonalAddPhoneNumberRequest", "", "",
         Class::ModifyServices},
        {"c:ErrorResponse", "UserSimultaneousRingPersonalModifyPhoneNumberRequest", "", "",
         Class::ModifyServices},
        {"c:ErrorResponse", "UserSimultaneousRingPersonalDeletePhoneNumberRequest", "", "",
         Class::ModifyServices},
        {"c:SuccessResponse", "UserDoNotDisturbModifyRequest", "", "", Class::ModifyServices},
        {"c:SuccessResponse", "PasswordModifyRequest", "", "", Class::PasswordModifyResponse},
        {"c:SuccessResponse", "UserDoNotDisturbGetRequest", "", "", std::nullopt},
        {"c:SuccessResponse", "UserSimultaneousRingPersonalAddPhoneNumberRequest", "", "",
         Class::ModifyServices},
        {"c:SuccessResponse", "UserSimultaneousRingPersonalModifyPhoneNumberRequest", "", "",
         Class::ModifyServices},
        {"c:SuccessResponse", "UserSimultaneousRingPersonalDeletePhoneNumberRequest", "", "",
         Class::ModifyServices},
        {"c:SuccessResponse", "userSimultaneousRingPersonalAddPhoneNumberRequest", "", "", std::nullopt},
    };
    for (const Case &c : cases) {
        // An empty summary or detail leaves its elements out of the document entirely. The plain
        // summary is filled with x, so a match on the error text can come from summaryEnglish
        // alone.
        std::string body;
        if (!c.summary.empty())
            body += "<summary>x</summary><summaryEnglish>" + c.summary + "</summaryEnglish>";
        // CDATA keeps the detail as plain text. One row holds a command tag that is never closed,
        // which would otherwise make the whole document malformed and end the test at loading.
        if (!c.detail.empty())
            body += "<detail><![CDATA[" + c.detail + "]]></detail>";
        // The echo is replaced by a word in the failure text when it is null, because streaming a
        // null char pointer is undefined behaviour.
        EXPECT_EQ(ZRIClassOf(ZRIDocument(c.type, c.echo, body)), c.expected)
            << c.type << " echo " << (c.echo ? c.echo : "(none)") << " summary " << c.summary << " detail "
            << c.detail;
    }
}

TEST_F(XMLMessageProcessorTest, RulesOfClassesNotYetJoinedAreSkipped)
{
    // This document satisfies two rules at once, the one for service Get echoes and the one for
    // the disabled account summary, so the registry decides which of them produces the message.
    const std::string disabledForServiceGet =
        ZRIDocument("c:ErrorResponse", "UserDoNotDisturbGetRequest",
                    "<summaryEnglish>[Error 5202] Account is disabled.</summaryEnglish>");
    // The registry is still empty here, so even a type with a rule of its own gives no message.
    EXPECT_EQ(ZRIClassOf(ZRIDocument("AuthenticationResponse", "AuthenticationRequest", "")), std::nullopt);
    EXPECT_EQ(ZRIClassOf(disabledForServiceGet), std::nullopt);

    // The enumerator is converted to int because NewStandIn takes its kind as an int template
    // argument.
    XMLMessageProcessor::RegisterZRIClass(Class::ErrorResponse, &NewStandIn<int(Class::ErrorResponse)>);
    EXPECT_TRUE(XMLMessageProcessor::IsZRIClassRegistered(Class::ErrorResponse));
    EXPECT_FALSE(XMLMessageProcessor::IsZRIClassRegistered(Class::GetServices));
    // GetServices comes first in the rules but is not registered, so the search moves on to the
    // later summary rule instead of giving up.
    EXPECT_EQ(ZRIClassOf(disabledForServiceGet), Class::ErrorResponse);

    XMLMessageProcessor::RegisterZRIClass(Class::GetServices, &NewStandIn<int(Class::GetServices)>);
    // Once both classes are present the echo rule takes precedence. Removing GetServices again
    // brings back the earlier result, which shows that the registry is consulted for each document
    // and not remembered.
    EXPECT_EQ(ZRIClassOf(disabledForServiceGet), Class::GetServices);
    XMLMessageProcessor::RegisterZRIClass(Class::GetServices, nullptr);
    EXPECT_EQ(ZRIClassOf(disabledForServiceGet), Class::ErrorResponse);
}

TEST_F(XMLMessageProcessorTest, NameListsMatchCaseSensitively)
{
    EXPECT_TRUE(XMLMessageProcessor::IsServiceGetResponse("UserCalVoraAnywhereGetResponse"));
    EXPECT_FALSE(XMLMessageProcessor::IsServiceGetResponse("userCalVoraAnywhereGetResponse"));
    EXPECT_TRUE(XMLMessageProcessor::IsServiceGetResponse("UserCallWaitingGetResponse17sp4"));
    EXPECT_TRUE(XMLMessageProcessor::IsSpeedDialResponse("UserSpeedDial8GetListResponse"));
    // The version suffix belongs to the name: ZRITypesSelectTheirClasses accepts the same type
    // with 17sp1 at its end.
    EXPECT_FALSE(XMLMessageProcessor::IsSpeedDialResponse("UserSpeedDial100GetListResponse"));
    EXPECT_TRUE(XMLMessageProcessor::IsServiceGetRequest("UserCallWaitingGetRequest17sp4"));
    EXPECT_TRUE(XMLMessageProcessor::IsServiceGetRequest("UserCalVoraAnywhereGetRequest"));
    // The reverse case: the name without a suffix is listed, and adding 13mp16 to it makes it
    // unknown.
    EXPECT_FALSE(XMLMessageProcessor::IsServiceGetRequest("UserCalVoraAnywhereGetRequest13mp16"));
    EXPECT_FALSE(XMLMessageProcessor::IsServiceGetRequest(
        "UserVoiceMessagingUserGetAdvancedVoiceManagementRequest14sp3"));
    EXPECT_TRUE(XMLMessageProcessor::IsServiceModifyRequest("UserVoiceMessagingUserModifyGreetingRequest16"));
    // An empty echo must not count as a match, since the factory meets one whenever an answer
    // carries no request name.
    EXPECT_FALSE(XMLMessageProcessor::IsServiceModifyRequest(""));
}

TEST_F(XMLMessageProcessorTest, KeepsAPrivateCopyOfTheLastDocumentWithItsSecretsMasked)
{
    const std::string text = KTPDocument("callUpdate", "<user><password>hunter2</password></user>");
    ASSERT_NE(Create(text), nullptr);
    const std::string copy = GetLogFilePath("LastMessageReceived.xml");
    // Comparing with the output of MaskXmlSecrets proves that the copy went through the masking
    // function, but would also hold if that function changed nothing. The next check therefore
    // looks for the password itself.
    EXPECT_EQ(ReadFileText(copy), MaskXmlSecrets(text));
    EXPECT_EQ(ReadFileText(copy).find("hunter2"), std::string::npos);
    struct stat status {};
    ASSERT_EQ(::stat(copy.c_str(), &status), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
    // the owner, nothing for group and others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(LoggedFactoryTest, AFailedCopyDropsTheDocumentInsteadOfParsingTheOldCopy)
{
    // Puts a valid copy in place first. Without it, the missing file below would give null simply
    // because there was nothing old to parse.
    ASSERT_NE(Create(KTPDocument("callUpdate", "<user/>")), nullptr);
    EXPECT_EQ(XMLMessageProcessor::CreateGenericMessage(StateRootPath() + "/missing.xml", &CXMLMessage::ParseXML),
              nullptr);

    // A copy that cannot be written (a folder in its place) drops the document as well.
    const std::string copy = GetLogFilePath("LastMessageReceived.xml");
    // The file has to go before a folder of the same name can be created. The folder then makes
    // writing the copy fail although the received document itself is fine.
    std::filesystem::remove(copy);
    std::filesystem::create_directory(copy);
    EXPECT_EQ(Create(KTPDocument("callUpdate", "<user/>")), nullptr);

    const std::string log = LogText();
    // Neither failure may get as far as loading; this message would mean that the factory went on
    // after the copy had failed.
    EXPECT_EQ(log.find("Failed to load XML Message"), std::string::npos) << log;
    const std::string dropped = "XMLMessageProcessor.CreateGenericMessage\n"
                                "Could not copy the received message; the message is dropped.";
    const std::size_t first = log.find(dropped);
    ASSERT_NE(first, std::string::npos) << log;
    // Searching from one position past the first hit requires a second entry, one for the missing
    // source and one for the copy that could not be written.
    EXPECT_NE(log.find(dropped, first + 1), std::string::npos) << log;
}

TEST_F(LoggedFactoryTest, DroppedDocumentsAreLogged)
{
    // All classes are registered, so the warnings below come from types and echoes without a rule,
    // not from missing classes.
    RegisterStandIns(std::make_integer_sequence<int, kClassCount>());
    Create("<QuorvelDocument protocol=\"KTP\">");
    // A document element without a namespace gets as far as the protocol check, so the entry names
    // SIP instead of reporting a load failure.
    Create("<QuorvelDocument protocol=\"SIP\"><command/></QuorvelDocument>");
    Create(KTPDocument("callAction", ""));
    Create(ZRIDocument("SomethingNew", "x", ""));
    Create(ZRIDocument("c:ErrorResponse", "OddRequest", ""));
    // The empty echo sends the factory to the detail, where the opening quote has no partner. That
    // is logged as a parsing error, unlike OddRequest above, whose echo is readable but has no
    // rule.
    Create(ZRIDocument("c:ErrorResponse", "", "<detail>echo=\"unterminated</detail>"));
    Create(ZRIDocument("Error", "LoginRequest14sp4", ""));
    const std::string log = LogText();
    // Seven documents give nine entries, because callAction and SomethingNew are each logged
    // twice: once as received and once as unhandled. The level is part of each text, so a change
    // of severity fails the test. The order of the entries is not checked.
    const char *expected[] = {
        "ERROR   | XMLMessageProcessor.CreateGenericMessage\nFailed to load XML Message\n",
        "CRITICAL | XMLMessageProcessor.CreateGenericMessage\nUnsupported protocol: SIP\n",
        "INFO    | XMLMessageProcessor.CreateKTPMessage\nKTP message received: callAction\n",
        "WARNING | XMLMessageProcessor.CreateKTPMessage\nUnhandled KTP message: callAction\n",
        "INFO    | XMLMessageProcessor.CreateZRIMessage\nZRI message received: SomethingNew\n",
        "WARNING | XMLMessageProcessor.CreateZRIMessage\nUnhandled ZRI message: SomethingNew\n",
        "WARNING | XMLMessageProcessor.CreateZRIMessage\nc:ErrorResponse received with echo: OddRequest\n",
        "ERROR   | XMLMessageProcessor.CreateZRIMessage\nWARNING:: XML Parsing error has occurred.\n",
        "WARNING | XMLMessageProcessor.CreateZRIMessage\nError: echo=LoginRequest14sp4\n",
    };
    for (const char *entry : expected)
        EXPECT_NE(log.find(entry), std::string::npos) << entry << "\n--- log:\n" << log;
}

// A parse that raises is caught by the factory, which drops the message.
class CThrowingZRIMessage : public CZRIXMLMessage {
public:
    // Leaves ParseXML by an exception instead of a false result, so the factory's handler is what
    // has to turn it into a null message.
    bool ParseXML() override { throw XmlError(E_FAIL, "broken"); }
};

TEST_F(XMLMessageProcessorTest, AMessageWhoseParseRaisesIsDropped)
{
    // LoginResponse has a rule and is registered here, so selection succeeds and the null below
    // can be put down to the parse.
    XMLMessageProcessor::RegisterZRIClass(Class::LoginResponse, &NewZRIMessage<CThrowingZRIMessage>);
    EXPECT_EQ(Create(ZRIDocument("LoginResponse", "LoginRequest", "")), nullptr);
}

} // namespace
