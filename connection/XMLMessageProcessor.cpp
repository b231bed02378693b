/*
 * Turns a received XML document into a message object that has parsed itself. Text from a file
 * passes through Create, which first stores a masked copy, while CreateReceivedMessage goes
 * straight to Parse. Parse loads the document and reads the protocol attribute of its document
 * element; the KTP or ZRI branch then picks a class by the first command in the document. KTP
 * classes stand in a fixed table, whereas ZRI classes must have been entered through
 * RegisterZRIClass before a document arrives that needs them. A document that cannot be loaded or
 * matched to a class gives a null result.
 */
#include "connection/XMLMessageProcessor.h"

#include "connection/KTPCallControlInfoMsg.h"
#include "connection/KTPCallUpdateMessage.h"
#include "connection/KTPProfileUpdateMessage.h"
#include "connection/KTPRegisterResponse.h"
#include "connection/KTPResponseAuthentication.h"
#include "connection/KTPSessionUpdateMessage.h"
#include "connection/KTPUnRegisterMessage.h"
#include "connection/XmlTrafficLog.h"
#include "connection/ZRIXMLMessage.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "platform/files/PrivateFile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <strings.h>

namespace {

constexpr const char *kClass = "XMLMessageProcessor";
// XPath 1.0 ignores a default namespace in name tests, so an element in the namespace "C" can be
// selected only through a prefix bound here, whatever prefix the document itself uses.
constexpr const char *kSelectionNamespaces =
    "xmlns:QRVL='C' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'";
constexpr const char *kParsingError = "WARNING:: XML Parsing error has occurred.";

bool EqualsIgnoringCase(const std::string &a, const char *b) { return ::strcasecmp(a.c_str(), b) == 0; }

template <std::size_t N> bool InList(const std::string &name, const std::array<const char *, N> &list)
{
    // The left side is a std::string, so the characters are compared and not the pointers. Case
    // counts, and the whole name must match.
    return std::any_of(list.begin(), list.end(), [&](const char *entry) { return name == entry; });
}

// Reads the received file whole; false when it cannot be read.
bool ReadReceivedFile(const std::string &path, std::string &bytes)
{
    std::ifstream source(path, std::ios::binary);
    if (!source)
        return false;
    // A file that opens but is empty counts as read; the empty text goes on to the parser.
    bytes.assign(std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>());
    return !source.bad();
}

// Makes the factory's copy, a per-user file, hold the document with its secrets masked. False when
// it cannot.
bool MakeLastMessage(const std::string &text)
{
    // The mask produces a separate text, so the document that is parsed afterwards keeps its real
    // values.
    const std::string record = MaskXmlSecrets(text);
    return platform::WritePrivateFile(GetLogFilePath(kLastMessageFileName), {record});
}

// Gives a created message its document and parse variant and lets it parse itself; the parse's
// result does not matter.
template <typename Message>
std::unique_ptr<CGenericMessage> Parsed(std::unique_ptr<Message> message, const XmlDocument &document,
                                        CXMLMessage::ParseVariant parseVariant)
{
    // The document must be attached before ReadXML, since the parse methods work on it. A false
    // result still returns the message, but an exception destroys it through the unique_ptr and
    // ends in the caller's catch as a null result. With a null parse variant the base ReadXML does
    // nothing, and the message is returned unparsed.
    message->SetDocument(document);
    message->SetParseVariant(parseVariant);
    message->ReadXML();
    return message;
}

// ---- KTP ----------------------------------------------------------------------------------

template <typename Message> CKTPXMLMessage *NewKTPMessage() { return new Message(); }

// Pairs a commandType with the function that makes its message. The template gives each class a
// function of the same type, so they fit one table; the raw pointer it returns belongs to the
// caller, which wraps it at once.
struct KTPRule {
    const char *commandType;
    CKTPXMLMessage *(*create)();
};

const KTPRule kKTPRules[] = {
    {"responseAuthentication", &NewKTPMessage<CKTPResponseAuthentication>},
    {"registerResponse", &NewKTPMessage<CKTPRegisterResponse>},
    {"unRegister", &NewKTPMessage<CKTPUnRegisterMessage>},
    {"sessionUpdate", &NewKTPMessage<CKTPSessionUpdateMessage>},
    {"profileUpdate", &NewKTPMessage<CKTPProfileUpdateMessage>},
    {"callControlInfo", &NewKTPMessage<CKTPCallControlInfoMsg>},
    {"callUpdate", &NewKTPMessage<CKTPCallUpdateMessage>},
};

// ---- ZRI ----------------------------------------------------------------------------------

using Class = ZRIMessageClass;
// Sizes the creator array by this enumerator, which must therefore keep the highest value. A class
// numbered above it would index past the end of the array unless this line is changed too.
constexpr std::size_t kZRIClassCount = static_cast<std::size_t>(Class::UserEnhancedCallLogsResponse17sp4) + 1;

// The lock guards the creators; a null entry means that the class has not been registered.
struct ZRIClassTable {
    std::mutex lock;
    std::array<ZRIMessageCreator, kZRIClassCount> creators{};
};

ZRIClassTable &ZRIClasses()
{
    // Built on the first call, so a registration made by a static initialiser in another source
    // file finds the table ready. The language also makes that first construction thread-safe.
    static ZRIClassTable table;
    return table;
}

ZRIMessageCreator CreatorOf(Class messageClass)
{
    ZRIClassTable &table = ZRIClasses();
    std::lock_guard lock(table.lock);
    // The pointer is copied out under the lock and called after it is released, so a message's
    // constructor never runs while the table is locked.
    return table.creators[static_cast<std::size_t>(messageClass)];
}

// What the decision reads of the first command.
struct ZRICommand {
    std::string type;
    // Empty when the command has no echo attribute; the name lists hold no empty entry, so it
    // matches none of them.
    std::string echo;
    // Taken only for an error answer: each is a search through the whole document, which for a
    // directory answer of hundreds of rows costs as much as parsing it.
    std::string summary;
    std::string detail;
    // Derived from `detail` by DetailEcho, for an error whose request is named only inside the
    // detail text.
    std::string detailEcho;
};

// The rules by command type, in order; a rule without a type asks its name list.
struct TypeRule {
    const char *type;
    Class messageClass;
    bool ignoreCase = false;
    bool (*inList)(const std::string &) = nullptr;

    bool Applies(const std::string &commandType) const
    {
        // Asked first because a rule with a list has a null type, which must not reach the
        // comparisons below.
        if (inList)
            return inList(commandType);
        return ignoreCase ? EqualsIgnoringCase(commandType, type) : commandType == type;
    }
};

// Names are compared whole, so "LoginResponse14sp4" never falls to the "LoginResponse" row, even
// while its own class is unregistered. Several types may share a class, as the directory and basic
// call log answers do. A new service answer belongs in kServiceGetResponses, not in a row here.
const TypeRule kTypeRules[] = {
    {"AuthenticationResponse", Class::AuthenticationResponse},
    {"LoginResponse14sp4", Class::LoginResponse14sp4},
    {"SystemSoftwareVersionGetResponse", Class::SystemSoftwareVersionGetResponse},
    {"LoginResponse", Class::LoginResponse},
    {"LogoutRequest", Class::LogoutRequest, true},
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
    {nullptr, Class::GetServices, false, &XMLMessageProcessor::IsServiceGetResponse},
    {nullptr, Class::GetSpeedDialResponse, false, &XMLMessageProcessor::IsSpeedDialResponse},
};

// The rules of an error or success answer, by its echo, in order.
struct AnswerRule {
    // Lambdas without captures convert to this plain function pointer, so a rule can test nothing
    // but the command it is given.
    bool (*applies)(const ZRICommand &);
    Class messageClass;
};

constexpr const char *kValidationError = "[Error 6004] ZRI XML Request validation error";

// Order decides when several rules fit. A disabled account error (5202) that echoes
// "UserDoNotDisturbGetRequest" goes to GetServices, because the echo rule stands before the
// summary rule; it reaches ErrorResponse only while GetServices is unregistered.
const AnswerRule kErrorRules[] = {
    {[](const ZRICommand &c) { return XMLMessageProcessor::IsServiceGetRequest(c.echo); }, Class::GetServices},
    {[](const ZRICommand &c) { return XMLMessageProcessor::IsServiceModifyRequest(c.echo); },
     Class::ModifyServices},
    {[](const ZRICommand &c) { return c.echo == "UserPersonalPhoneListGetListRequest"; },
     Class::PersonalDirectoryResponse},
    {[](const ZRICommand &c) { return c.echo == "GroupPhoneDirectoryGetListRequest18"; },
     Class::GroupDirectoryResponse},
    {[](const ZRICommand &c) {
         return c.echo == "UserSpeedDial8GetListRequest" || c.echo == "UserSpeedDial100GetListRequest17sp1";
     },
     Class::GetSpeedDialResponse},
    {[](const ZRICommand &c) { return c.echo == "UserBasicCallLogsGetListRequest14sp4"; },
     Class::UserCallLogsResponse},
    {[](const ZRICommand &c) { return c.echo == "UserEnhancedCallLogsGetListRequest16"; },
     Class::UserEnhancedCallLogsResponse16},
    {[](const ZRICommand &c) { return c.echo == "UserEnhancedCallLogsGetListRequest17sp4"; },
     Class::UserEnhancedCallLogsResponse17sp4},
    {[](const ZRICommand &c) { return c.summary == "[Error 5202] Account is disabled."; }, Class::ErrorResponse},
    {[](const ZRICommand &c) { return c.summary == kValidationError && c.echo == "UserPhoneDirectoryGetListRequest"; },
     Class::ErrorGroupResponse},
    {[](const ZRICommand &c) { return c.echo == "PasswordModifyRequest"; }, Class::PasswordModifyResponse},
    {[](const ZRICommand &c) { return c.detailEcho == "UserGetLoginInfoRequest"; },
     Class::UserGetLoginInfoResponse},
};

// The summary and detail fields are not filled for a success answer, so rules here can rely only
// on the type and the echo.
const AnswerRule kSuccessRules[] = {
    {[](const ZRICommand &c) { return XMLMessageProcessor::IsServiceModifyRequest(c.echo); },
     Class::ModifyServices},
    {[](const ZRICommand &c) { return c.echo == "PasswordModifyRequest"; }, Class::PasswordModifyResponse},
};

// The first rule that applies and whose class has joined the factory.
template <typename Rule, typename Applies>
const Rule *FirstJoined(const Rule *begin, const Rule *end, Applies applies)
{
    // Registration is tested inside the search, so a rule whose class is missing is passed over
    // and a later one can still take the command. It is tested second, so the table is locked only
    // for rules that apply.
    const Rule *rule = std::find_if(begin, end, [&](const Rule &r) {
        return applies(r) && CreatorOf(r.messageClass) != nullptr;
    });
    return rule == end ? nullptr : rule;
}

const AnswerRule *ChooseAnswerRule(const AnswerRule *begin, const AnswerRule *end, const ZRICommand &command)
{
    return FirstJoined(begin, end, [&](const AnswerRule &rule) { return rule.applies(command); });
}

// The echo that an error's detail text carries: the characters after the first "echo" and two
// more (the "=" and the opening quote) up to the next double quote; "" without "echo". A value
// without its closing quote is an error of the document.
std::string DetailEcho(const std::string &detail)
{
    const std::size_t at = detail.find("echo");
    if (at == std::string::npos)
        return "";
    // The 6 skips the four letters of "echo" and the two characters after it. For the detail `id
    // echo="UserGetLoginInfoRequest"`, at is 3, start is 9, the closing quote is found at 32, and
    // the 23 characters between are returned.
    const std::size_t start = at + 6;
    const std::size_t end = start <= detail.size() ? detail.find('"', start) : std::string::npos;
    // Also reached when the text ends right after "echo", where start lies beyond the end. The
    // exception passes through ChooseZRIClass to the catch in CreateZRIMessage, so the whole
    // message is dropped, even if its command's own echo would have matched a rule.
    if (end == std::string::npos)
        throw std::out_of_range("the detail's echo has no closing quote");
    return detail.substr(start, end - start);
}

std::string SelectedText(const XmlDocument &document, const char *path)
{
    const XmlNode node = document.selectSingleNode(path);
    return node ? node.text() : "";
}

void LogWarning(const std::string &text) { LogEntry(LOG_WARNING, kClass, "CreateZRIMessage", text); }

// The class chosen for the command, or null when no class takes it (an error answer or a command
// of an unknown type is logged then).
const ZRIMessageClass *ChooseZRIClass(ZRICommand &command, const XmlDocument &document)
{
    // Static because the function returns a pointer to it; the other results point into the rule
    // tables, which live just as long.
    static const Class kLogout = Class::LogoutRequest;
    // The type rules come first. A listed type whose class is unregistered finds no rule here and
    // ends at the unhandled warning below.
    const TypeRule *typeRule = FirstJoined(std::begin(kTypeRules), std::end(kTypeRules),
                                           [&](const TypeRule &rule) { return rule.Applies(command.type); });
    if (typeRule)
        return &typeRule->messageClass;

    // The prefix is compared as plain text, so the same type written with another prefix is not
    // recognised as an error answer.
    if (command.type == "c:ErrorResponse") {
        // These paths search every command of the document, so the first summary or detail found
        // may belong to a later command than the one that gave the type and the echo.
        command.summary = SelectedText(document, "//command//summaryEnglish");
        command.detail = SelectedText(document, "//command//detail");
        command.detailEcho = DetailEcho(command.detail);
        const AnswerRule *rule = ChooseAnswerRule(std::begin(kErrorRules), std::end(kErrorRules), command);
        if (!rule) {
            LogWarning("c:ErrorResponse received with echo: " + command.echo);
            return nullptr;
        }
        if (rule->messageClass == Class::ErrorGroupResponse)
            std::fputs("[Error 6004] XMLBeans validation error\n", stderr);
        return &rule->messageClass;
    }
    // A bare "Error" is handed on as a logout request. While that class is unregistered, it falls
    // through to the unhandled warning instead.
    if (command.type == "Error" && CreatorOf(kLogout)) {
        LogWarning("Error: echo=" + command.echo);
        return &kLogout;
    }
    if (command.type == "c:SuccessResponse") {
        const AnswerRule *rule = ChooseAnswerRule(std::begin(kSuccessRules), std::end(kSuccessRules), command);
        // A success answer that no rule takes is dropped without a warning, unlike an error
        // answer.
        return rule ? &rule->messageClass : nullptr;
    }
    LogWarning("Unhandled ZRI message: " + command.type);
    return nullptr;
}

// The call waiting and the advanced voice management answers are in the list as well: a query for
// call waiting alone answers with that type first, and a document dropped for its first command
// would lose the read-back of every service it carries.
const std::array<const char *, 19> kServiceGetResponses = {
    "UserCallForwardingAlwaysGetResponse",
    "UserCallForwardingBusyGetResponse",
    "UserCallForwardingNoAnswerGetResponse",
    "UserCallForwardingNoAnswerGetResponse13mp16",
    "UserDoNotDisturbGetResponse",
    "UserAnonymousCallRejectionGetResponse",
    "UserAutomaticCallbackGetResponse",
    "UserSimultaneousRingPersonalGetResponse14sp4",
    "UserSimultaneousRingPersonalGetResponse",
    "UserRemoteOfficeGetResponse",
    "UserExternalCallingLineIDDeliveryGetResponse",
    "UserInternalCallingLineIDDeliveryGetResponse",
    "UserCallingLineIDDeliveryBlockingGetResponse",
    "UserTarvexExpressGetResponse",
    "UserVoiceMessagingUserGetVoiceManagementResponse13mp8",
    "UserCalVoraAnywhereGetResponse",
    "UserVoiceMessagingUserGetGreetingResponse18",
    "UserCallWaitingGetResponse17sp4",
    "UserVoiceMessagingUserGetAdvancedVoiceManagementResponse",
};

// The speed dial rule in kErrorRules names the two matching requests itself, so a new list needs
// an entry in both places for its answers and its errors to reach the same class.
const std::array<const char *, 2> kSpeedDialResponses = {
    "UserSpeedDial8GetListResponse",
    "UserSpeedDial100GetListResponse17sp1",
};

// Every Get request the services query sends, so that an error answer to any of them reaches it
// (the newer no-answer request and the Anywhere request among them).
const std::array<const char *, 17> kServiceGetRequests = {
    "UserCallForwardingAlwaysGetRequest",
    "UserCallForwardingBusyGetRequest",
    "UserCallForwardingNoAnswerGetRequest",
    "UserDoNotDisturbGetRequest",
    "UserAnonymousCallRejectionGetRequest",
    "UserAutomaticCallbackGetRequest",
    "UserSimultaneousRingPersonalGetRequest14sp4",
    "UserRemoteOfficeGetRequest",
    "UserCallWaitingGetRequest17sp4",
    "UserExternalCallingLineIDDeliveryGetRequest",
    "UserInternalCallingLineIDDeliveryGetRequest",
    "UserCallingLineIDDeliveryBlockingGetRequest",
    "UserTarvexExpressGetRequest",
    "UserVoiceMessagingUserGetVoiceManagementRequest13mp8",
    "UserVoiceMessagingUserGetGreetingRequest18",
    "UserCallForwardingNoAnswerGetRequest13mp16",
    "UserCalVoraAnywhereGetRequest",
};

// With the simultaneous ring number requests: a change that switches the service on sends its
// numbers ahead of the settings command, so the answer's first command may echo one of them.
const std::array<const char *, 19> kServiceModifyRequests = {
    "UserCallForwardingAlwaysModifyRequest",
    "UserCallForwardingBusyModifyRequest",
    "UserCallForwardingNoAnswerModifyRequest",
    "UserDoNotDisturbModifyRequest",
    "UserAnonymousCallRejectionModifyRequest",
    "UserAutomaticCallbackModifyRequest",
    "UserSimultaneousRingPersonalModifyRequest14sp4",
    "UserRemoteOfficeModifyRequest",
    "UserCallWaitingModifyRequest",
    "UserExternalCallingLineIDDeliveryModifyRequest",
    "UserInternalCallingLineIDDeliveryModifyRequest",
    "UserCallingLineIDDeliveryBlockingModifyRequest",
    "UserTarvexExpressModifyRequest",
    "UserVoiceMessagingUserModifyVoiceManagementRequest",
    "UserCalVoraAnywhereModifyRequest",
    "UserVoiceMessagingUserModifyGreetingRequest16",
    "UserSimultaneousRingPersonalAddPhoneNumberRequest",
    "UserSimultaneousRingPersonalModifyPhoneNumberRequest",
    "UserSimultaneousRingPersonalDeletePhoneNumberRequest",
};

// The document element: unprefixed, else in the namespace "C" (a default or a prefixed one).
XmlNode FindDocumentElement(const XmlDocument &document)
{
    XmlNode element = document.selectSingleNode("//QuorvelDocument");
    // Without "//" this looks only at the top of the document. It finds `<QuorvelDocument
    // xmlns="C">` and `<x:QuorvelDocument xmlns:x="C">` alike, as the namespace decides and not
    // the prefix.
    return element ? element : document.selectSingleNode("QRVL:QuorvelDocument");
}

} // namespace

std::unique_ptr<CGenericMessage>
XMLMessageProcessor::CreateGenericMessage(const std::string &path, CXMLMessage::ParseVariant parseVariant)
{
    std::string text;
    if (!ReadReceivedFile(path, text)) {
        LogEntry(LOG_ERROR, kClass, "CreateGenericMessage",
                 "Could not copy the received message; the message is dropped.");
        return nullptr;
    }
    return Create(path, text, parseVariant);
}

std::unique_ptr<CGenericMessage>
XMLMessageProcessor::CreateReceivedMessage(const std::string &text, CXMLMessage::ParseVariant parseVariant)
{
    // No base address: the parse reads nothing but the text, and naming the file costs the
    // parser a conversion of its path for every document.
    return Parse(text, "", parseVariant);
}

std::unique_ptr<CGenericMessage> XMLMessageProcessor::Create(const std::string &path, const std::string &text,
                                                             CXMLMessage::ParseVariant parseVariant)
{
    // Stored before the parse, so the copy also exists for a document that then fails to load. If
    // it cannot be written, the message is dropped unparsed.
    if (!MakeLastMessage(text)) {
        LogEntry(LOG_ERROR, kClass, "CreateGenericMessage",
                 "Could not copy the received message; the message is dropped.");
        return nullptr;
    }
    return Parse(text, path, parseVariant);
}

std::unique_ptr<CGenericMessage> XMLMessageProcessor::Parse(const std::string &text, const std::string &path,
                                                            CXMLMessage::ParseVariant parseVariant)
{
    constexpr const char *kMethod = "CreateGenericMessage";
    try {
        XmlDocument document = XmlDocument::Create();
        // Needed before FindDocumentElement, whose second path uses the QRVL prefix.
        document.setSelectionNamespaces(kSelectionNamespaces);
        if (!document.loadBytes(text, path)) {
            LogEntry(LOG_ERROR, kClass, kMethod, "Failed to load XML Message");
            return nullptr;
        }
        const XmlNode element = FindDocumentElement(document);
        // A document without the expected element, or without its protocol attribute, is given up
        // without a log entry; an unknown protocol is logged.
        if (!element)
            return nullptr;
        const std::optional<std::string> protocol = element.getAttribute("protocol");
        if (!protocol)
            return nullptr;
        if (EqualsIgnoringCase(*protocol, "KTP"))
            return CreateKTPMessage(document, parseVariant);
        if (EqualsIgnoringCase(*protocol, "ZRI"))
            return CreateZRIMessage(document, parseVariant);
        LogEntry(LOG_CRITICAL, kClass, kMethod, "Unsupported protocol: " + *protocol);
    } catch (...) {
        LogEntry(LOG_ERROR, kClass, kMethod, kParsingError);
    }
    return nullptr;
}

std::unique_ptr<CGenericMessage> XMLMessageProcessor::CreateKTPMessage(const XmlDocument &document,
                                                                       CXMLMessage::ParseVariant parseVariant)
{
    constexpr const char *kMethod = "CreateKTPMessage";
    // This try sits inside the one in Parse, so an exception from choosing or parsing a message is
    // logged under this method's name and does not reach Parse.
    try {
        // Only the first command decides the class; the message still receives the whole document
        // and can read the others.
        const XmlNode command = document.selectSingleNode("//command");
        if (!command)
            return nullptr;
        const std::optional<std::string> type = command.getAttribute("commandType");
        if (!type)
            return nullptr;
        LogEntry(LOG_INFO, kClass, kMethod, "KTP message received: " + *type);
        // The type must match exactly, case included, though the protocol name before it was
        // compared ignoring case.
        for (const KTPRule &rule : kKTPRules)
            if (*type == rule.commandType)
                return Parsed(std::unique_ptr<CKTPXMLMessage>(rule.create()), document, parseVariant);
        LogEntry(LOG_WARNING, kClass, kMethod, "Unhandled KTP message: " + *type);
    } catch (...) {
        LogEntry(LOG_ERROR, kClass, kMethod, kParsingError);
    }
    return nullptr;
}

std::unique_ptr<CGenericMessage> XMLMessageProcessor::CreateZRIMessage(const XmlDocument &document,
                                                                       CXMLMessage::ParseVariant parseVariant)
{
    try {
        const XmlNode commandNode = document.selectSingleNode("//command");
        if (!commandNode)
            return nullptr;
        const std::optional<std::string> type = commandNode.getAttribute("xsi:type");
        if (!type)
            return nullptr;
        ZRICommand command;
        command.type = *type;
        command.echo = commandNode.getAttribute("echo").value_or("");
        LogEntry(LOG_INFO, kClass, "CreateZRIMessage", "ZRI message received: " + command.type);

        const ZRIMessageClass *messageClass = ChooseZRIClass(command, document);
        // The choice returns only the class, so its creator is fetched again. Another thread may
        // have replaced the entry in between, hence the second test for null.
        const ZRIMessageCreator create = messageClass ? CreatorOf(*messageClass) : nullptr;
        if (!create)
            return nullptr;
        return Parsed(std::unique_ptr<CZRIXMLMessage>(create()), document, parseVariant);
    } catch (...) {
        LogEntry(LOG_ERROR, kClass, "CreateZRIMessage", kParsingError);
    }
    return nullptr;
}

// This check and the next also serve as list functions in kTypeRules, so their signature has to
// stay that of TypeRule's inList.
bool XMLMessageProcessor::IsServiceGetResponse(const std::string &name) { return InList(name, kServiceGetResponses); }
bool XMLMessageProcessor::IsSpeedDialResponse(const std::string &name) { return InList(name, kSpeedDialResponses); }
bool XMLMessageProcessor::IsServiceGetRequest(const std::string &name) { return InList(name, kServiceGetRequests); }
bool XMLMessageProcessor::IsServiceModifyRequest(const std::string &name)
{
    return InList(name, kServiceModifyRequests);
}

void XMLMessageProcessor::RegisterZRIClass(ZRIMessageClass messageClass, ZRIMessageCreator creator)
{
    ZRIClassTable &table = ZRIClasses();
    std::lock_guard lock(table.lock);
    // A later registration replaces the earlier one, and a null creator takes the class out again.
    // The index is not range-checked, so the value must be a real enumerator.
    table.creators[static_cast<std::size_t>(messageClass)] = creator;
}

bool XMLMessageProcessor::IsZRIClassRegistered(ZRIMessageClass messageClass)
{
    // True only for the moment of the call, as the lock is released before the answer is used.
    return CreatorOf(messageClass) != nullptr;
}
