#pragma once
// The message factory: turns one received document into its message object. It keeps a copy of
// the document as "LastMessageReceived.xml" in the logs folder (for the socket reader's documents,
// a second name of the received file that the reader keeps), parses the document, picks the
// protocol half by the document element's `protocol` attribute (any letter case) and the class
// by the first `command`'s type, creates the message, attaches the document and the parse variant
// and runs its ReadXML. Documents that are broken, foreign or of an unhandled type give null.
//
// The KTP classes live in this folder and are built in. The received ZRI classes live in the data
// protocol folder, which builds on this one: each joins the factory by registering its creator
// under its `ZRIMessageClass` (one line each, see RegisterZRIClass). The decision tables below
// name every class; a rule whose class has not registered is skipped, so until a class joins,
// its documents take the path of an unhandled type (or the next rule that applies).
//
// Called on the socket reader thread, one document at a time.

#include "connection/GenericMessage.h"
#include "connection/XMLMessage.h"

#include <memory>
#include <string>

class CZRIXMLMessage;

// The factory's copy of the last received document, in the logs folder.
inline constexpr const char *kLastMessageFileName = "LastMessageReceived.xml";

// The received ZRI classes that the factory's decision tables name.
enum class ZRIMessageClass {
    AuthenticationResponse,
    LoginResponse,
    LoginResponse14sp4,
    LogoutRequest,
    UserGetLoginInfoResponse,
    PasswordModifyResponse,
    ErrorResponse,
    ErrorGroupResponse,
    SystemSoftwareVersionGetResponse,
    SystemActivatableFeatureGetListResponse,
    GetServices,
    ModifyServices,
    GroupDirectoryResponse,
    PersonalDirectoryResponse,
    GetSpeedDialResponse,
    LDAPDirectoryResponse,
    AnywhereGetPhoneNumberResponse,
    AnywhereGetPortalListResponse,
    GroupVoiceMessagingGroupGetVoicePortalResponse,
    UserCallLogsResponse,
    UserEnhancedCallLogsResponse16,    // the enhanced call log answer, 16 form
    UserEnhancedCallLogsResponse17sp4, // the same class, 17sp4 form
};

// The creator a ZRI class registers: a new object of the class, owned by the caller.
using ZRIMessageCreator = CZRIXMLMessage *(*)();

// The usual creator: `XMLMessageProcessor::RegisterZRIClass(ZRIMessageClass::GetServices,
// &NewZRIMessage<CZRIGetServices>);`
template <typename Message> CZRIXMLMessage *NewZRIMessage() { return new Message(); }

class XMLMessageProcessor {
public:
    // The message of the received file at `path`, or null. "LastMessageReceived.xml" is first made
    // to hold a copy of the same document; when it cannot be, the document is dropped (logged).
    static std::unique_ptr<CGenericMessage> CreateGenericMessage(const std::string &path,
                                                                 CXMLMessage::ParseVariant parseVariant);
    // The message of a document that the socket reader has saved to its files (the received file,
    // whose second name is the copy), or failed to (they are only a record): parsed from `text`,
    // no file is read or written.
    static std::unique_ptr<CGenericMessage> CreateReceivedMessage(const std::string &text,
                                                                  CXMLMessage::ParseVariant parseVariant);
    // The halves, for a loaded document (selection namespaces QRVL and xsi set).
    static std::unique_ptr<CGenericMessage> CreateKTPMessage(const XmlDocument &document,
                                                             CXMLMessage::ParseVariant parseVariant);
    static std::unique_ptr<CGenericMessage> CreateZRIMessage(const XmlDocument &document,
                                                             CXMLMessage::ParseVariant parseVariant);

    // Case-sensitive membership of the factory's name lists.
    static bool IsServiceGetResponse(const std::string &name);
    static bool IsSpeedDialResponse(const std::string &name);
    static bool IsServiceGetRequest(const std::string &name);
    static bool IsServiceModifyRequest(const std::string &name);

    // Lets the factory create `messageClass` with `creator` (null takes the class out again).
    // Classes register at start-up, before the connection opens.
    static void RegisterZRIClass(ZRIMessageClass messageClass, ZRIMessageCreator creator);
    static bool IsZRIClassRegistered(ZRIMessageClass messageClass);

private:
    static std::unique_ptr<CGenericMessage> Create(const std::string &path, const std::string &text,
                                                   CXMLMessage::ParseVariant parseVariant);
    // Parses `text`, the document of the file at `path` ("" for a document parsed from memory
    // alone), into its message.
    static std::unique_ptr<CGenericMessage> Parse(const std::string &text, const std::string &path,
                                                  CXMLMessage::ParseVariant parseVariant);
};
