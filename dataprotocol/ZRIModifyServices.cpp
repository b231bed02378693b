/*
 * Turns the service records flagged in the modified mask into one document of Modify commands, and
 * maps error answers back to the services they concern. The table kServices drives both
 * directions: CreateXML runs the builder of each selected row, and ParseXML looks up an error's
 * echo among the rows' request names. A builder opens a command, adds its values and closes it.
 * Since OpenCommand and CloseCommand share one pending-command slot, commands have to be finished
 * one after another and cannot be nested.
 */
#include "dataprotocol/ZRIModifyServices.h"

#include "core/ServiceConfig.h"
#include "dataprotocol/ZRIAnywhereCommands.h"
#include "dataprotocol/ZRICommandFrame.h"
#include "dataprotocol/ZRIExpressProfileCommands.h"
#include "dataprotocol/ZRISimRingCommands.h"
#include "dataprotocol/ZRIVoiceMessagingCommands.h"

#include <strings.h>

#include <cstdint>

namespace {

// The simple builders and the table use the same constants, so the name sent and the name matched
// against an answer's echo cannot drift apart.
constexpr const char *kCFA = "UserCallForwardingAlwaysModifyRequest";
constexpr const char *kCFB = "UserCallForwardingBusyModifyRequest";
constexpr const char *kCFNA = "UserCallForwardingNoAnswerModifyRequest";
constexpr const char *kDND = "UserDoNotDisturbModifyRequest";
constexpr const char *kACR = "UserAnonymousCallRejectionModifyRequest";
constexpr const char *kACB = "UserAutomaticCallbackModifyRequest";
constexpr const char *kRO = "UserRemoteOfficeModifyRequest";
constexpr const char *kCallWaiting = "UserCallWaitingModifyRequest";
constexpr const char *kECLID = "UserExternalCallingLineIDDeliveryModifyRequest";
constexpr const char *kICLID = "UserInternalCallingLineIDDeliveryModifyRequest";
constexpr const char *kCLIDB = "UserCallingLineIDDeliveryBlockingModifyRequest";

using Builder = void (*)(CZRIModifyServices &, CServiceConfig &);

// One service of the change. `bits`: any of them selects the row. `requests`: every request
// name the row writes, each of which an answer echoes.
struct ServiceRow {
    std::uint32_t bits;
    // Index of the flag in SServiceFlags that RecordCommandResult sets when one of this row's
    // requests fails.
    EServiceIndex position;
    // Places not filled by a row are null, and RowOfRequest skips them. A service with a fifth
    // request name needs a larger array.
    const char *requests[4];
    Builder build;
};

// The services in the order in which the document carries them.
constexpr ServiceRow kServices[] = {
    {SERVICE_MODIFIED_CFA,
     SERVICE_INDEX_CFA,
     {kCFA},
     [](CZRIModifyServices &m, CServiceConfig &c) { m.CreateCFAModifyRequest(c.GetCFAConfig()); }},
    {SERVICE_MODIFIED_CFB,
     SERVICE_INDEX_CFB,
     {kCFB},
     [](CZRIModifyServices &m, CServiceConfig &c) { m.CreateCFBModifyRequest(c.GetCFBConfig()); }},
    {SERVICE_MODIFIED_CFNA,
     SERVICE_INDEX_CFNA,
     {kCFNA},
     [](CZRIModifyServices &m, CServiceConfig &c) { m.CreateCFNAModifyRequest(c.GetCFNAConfig()); }},
    {SERVICE_MODIFIED_DND,
     SERVICE_INDEX_DND,
     {kDND},
     [](CZRIModifyServices &m, CServiceConfig &c) { m.CreateDNDModifyRequest(c.GetDNDConfig()); }},
    {SERVICE_MODIFIED_ACR,
     SERVICE_INDEX_ACR,
     {kACR},
     [](CZRIModifyServices &m, CServiceConfig &c) { m.CreateACRModifyRequest(c.GetACRConfig()); }},
    {SERVICE_MODIFIED_ACB,
     SERVICE_INDEX_ACB,
     {kACB},
     [](CZRIModifyServices &m, CServiceConfig &c) { m.CreateACBModifyRequest(c.GetACBConfig()); }},
    {SERVICE_MODIFIED_SR | SERVICE_MODIFIED_SR_LIST,
     SERVICE_INDEX_SR,
     {CZRISimRingCommands::kSettingsRequest, CZRISimRingCommands::kAddRequest,
      CZRISimRingCommands::kModifyRequest, CZRISimRingCommands::kDeleteRequest},
     [](CZRIModifyServices &m, CServiceConfig &c) {
         // Either of two bits selects this row, so the builder passes on whether the settings bit
         // itself is set. With only SERVICE_MODIFIED_SR_LIST set, the list commands go out without
         // the settings command.
         CZRISimRingCommands(m).CreateSRModifyRequest(c.GetSRConfig(), c.IsModified(SERVICE_MODIFIED_SR));
     }},
    {SERVICE_MODIFIED_RO,
     SERVICE_INDEX_RO,
     {kRO},
     [](CZRIModifyServices &m, CServiceConfig &c) { m.CreateROModifyRequest(c.GetROConfig()); }},
    {SERVICE_MODIFIED_CALL_WAITING,
     SERVICE_INDEX_CALL_WAITING,
     {kCallWaiting},
     [](CZRIModifyServices &m, CServiceConfig &c) {
         m.CreateCallWaitingModifyRequest(c.GetCallWaitingConfig());
     }},
    {SERVICE_MODIFIED_ECLID,
     SERVICE_INDEX_ECLID,
     {kECLID},
     [](CZRIModifyServices &m, CServiceConfig &c) { m.CreateECLIDModifyRequest(c.GetECLIDConfig()); }},
    {SERVICE_MODIFIED_ICLID,
     SERVICE_INDEX_ICLID,
     {kICLID},
     [](CZRIModifyServices &m, CServiceConfig &c) { m.CreateICLIDModifyRequest(c.GetICLIDConfig()); }},
    {SERVICE_MODIFIED_CLIDB,
     SERVICE_INDEX_CLIDB,
     {kCLIDB},
     [](CZRIModifyServices &m, CServiceConfig &c) { m.CreateCLIDBModifyRequest(c.GetCLIDBConfig()); }},
    {SERVICE_MODIFIED_TPX,
     SERVICE_INDEX_TPX,
     {CZRIExpressProfileCommands::kRequest},
     [](CZRIModifyServices &m, CServiceConfig &c) {
         // This writer receives the whole configuration, where the other rows hand over the record
         // of their service.
         CZRIExpressProfileCommands(m).CreateTPXModifyRequest(c);
     }},
    {SERVICE_MODIFIED_VM,
     SERVICE_INDEX_VM,
     {CZRIVoiceMessagingCommands::kManagementRequest},
     [](CZRIModifyServices &m, CServiceConfig &c) {
         CZRIVoiceMessagingCommands(m).CreateVMModifyRequest(c.GetVMConfig());
     }},
    {SERVICE_MODIFIED_VY,
     SERVICE_INDEX_VY,
     {CZRIAnywhereCommands::kSettingsRequest, CZRIAnywhereCommands::kAddRequest,
      CZRIAnywhereCommands::kModifyRequest, CZRIAnywhereCommands::kDeleteRequest},
     [](CZRIModifyServices &m, CServiceConfig &c) {
         // The commands have to be written before the commit below; after it the location changes
         // no longer count as pending and the writer would not send them.
         CZRIAnywhereCommands(m).CreateVYModifyRequest(c.GetVYConfig());
         // Sent: the locations' changes count as made.
         c.GetVYConfig().CommitLocationChanges();
     }},
    {SERVICE_MODIFIED_VM_GREETING_ONLY,
     SERVICE_INDEX_VM_GREETING,
     {CZRIVoiceMessagingCommands::kGreetingRequest},
     [](CZRIModifyServices &m, CServiceConfig &c) {
         CZRIVoiceMessagingCommands(m).CreateVMGreetingModifyRequest(c.GetVMGreetingOnlyConfig());
     }},
};

// The row one of whose request names `echo` is, letter case ignored; null when none.
const ServiceRow *RowOfRequest(const std::string &echo)
{
    // Rows with several requests, such as simultaneous ring, are found by each of their names, so
    // a failed add or delete is reported against the service as a whole.
    for (const ServiceRow &row : kServices)
        for (const char *request : row.requests)
            if (request && strcasecmp(request, echo.c_str()) == 0)
                return &row;
    return nullptr;
}

// The summary less its error prefix: from the first "[Error" through the next "]" and the one
// character after it. A summary without the whole prefix stays as it is.
std::string WithoutErrorPrefix(const std::string &summary)
{
    // Example: in "[Error 12] Busy" the prefix starts at 0 and the bracket closes at 9, so 0 + 11
    // characters are erased and "Busy" remains. Text in front of the prefix is kept.
    const std::size_t start = summary.find("[Error");
    if (start == std::string::npos)
        return summary;
    const std::size_t close = summary.find(']', start);
    if (close == std::string::npos)
        return summary;
    std::string message = summary;
    // The count may run past the end when "]" is the last character; erase then stops at the end
    // of the string, so "[Error 12]" becomes empty.
    message.erase(start, close + 2 - start);
    return message;
}

} // namespace

CZRIModifyServices::CZRIModifyServices()
{
    SetMessageType(2);
    SetMessageName("CZRIModifyServices");
}

// Has to run before CreateXML, because OpenCommand writes the user id into each command as it is
// built.
void CZRIModifyServices::SetFields(const std::string &userId, const std::string &serverVersion,
                                   const std::string &sessionId)
{
    SetUserVersionSession(*this, userId, serverVersion, sessionId);
}

// Returns true even when no bit is set; the document then carries no service command.
bool CZRIModifyServices::CreateXML()
{
    // The builders append to the document element, so the headers and the session id come before
    // any of them runs.
    CreateCommandHeaders();
    AddSessionId();
    CServiceConfig &config = *CServiceConfig::GetInstance();
    {
        // Held over the mask read, all builders and the Anywhere commit, so the document reflects
        // one state of the configuration towards others that take this lock. The inner block
        // releases it before the document is finished.
        CSingleLock lock(&config.GetLock());
        BuildServiceCommands(config);
    }
    ReleaseDocument();
    return true;
}

void CZRIModifyServices::BuildServiceCommands(CServiceConfig &config)
{
    // Read once before the loop, so every row is judged by the same mask. A row with two bits
    // still runs its builder only once when both are set.
    const std::uint32_t mask = config.GetModifiedMask();
    for (const ServiceRow &row : kServices)
        if (mask & row.bits)
            row.build(*this, config);
}

XmlNode CZRIModifyServices::OpenCommand(const std::string &requestName)
{
    // Reuses an element that is already pending, otherwise creates one. Calling this twice without
    // CloseCommand in between returns the same element, and the values of two commands would mix
    // in it.
    XmlNode command = m_pendingCommand ? m_pendingCommand : m_document.createElement("command");
    m_pendingCommand = command;
    SetCommandAttributes(*this, command, requestName, true);
    // Added here, before the caller adds any value, so that the user id precedes the service's own
    // elements.
    AddUserId(command);
    return command;
}

void CZRIModifyServices::CloseCommand(const XmlNode &command)
{
    m_documentElement.appendChild(command);
    // Empties the slot so that the next OpenCommand creates a new element. Without this it would
    // write into the command just appended to the document.
    m_pendingCommand = XmlNode();
}

void CZRIModifyServices::AddFlag(const XmlNode &parent, const char *name, bool value)
{
    AddChildElement(parent, name, value ? "true" : "false", "", "");
}

void CZRIModifyServices::AddNilValue(const XmlNode &parent, const char *name, const std::string &value)
{
    // Unlike AddValueIfSet, this keeps the element in the command, so an empty value is stated as
    // nil and not merely left out.
    if (value.empty())
        AddChildElement(parent, name, "", "xsi:nil", "true");
    else
        AddChildElement(parent, name, value, "", "");
}

void CZRIModifyServices::AddValueIfSet(const XmlNode &parent, const char *name, const std::string &value)
{
    if (!value.empty())
        AddChildElement(parent, name, value, "", "");
}

void CZRIModifyServices::AddValue(const XmlNode &parent, const char *name, const std::string &value)
{
    // An empty value still produces the element, without the nil mark that AddNilValue would give
    // it.
    AddChildElement(parent, name, value, "", "");
}

XmlNode CZRIModifyServices::AddGroup(const XmlNode &parent, const char *name)
{
    return CreateChildElement(parent, name, "", "", "");
}

// Serves the services whose record contributes nothing but its on/off state. The request name must
// also stand in the service's table row, or an error answer could not be traced back to it.
void CZRIModifyServices::CreateSwitchModifyRequest(const char *requestName, bool isActive)
{
    XmlNode command = OpenCommand(requestName);
    AddFlag(command, "isActive", isActive);
    CloseCommand(command);
}

void CZRIModifyServices::CreateCFAModifyRequest(const CServiceCFAConfig &record)
{
    XmlNode command = OpenCommand(kCFA);
    AddFlag(command, "isActive", record.IsActive());
    // The number is written whatever isActive says, so switching forwarding off still sends the
    // stored number, or nil when there is none.
    AddNilValue(command, "forwardToPhoneNumber", record.GetForwardToPhoneNumber());
    AddFlag(command, "isRingSplashActive", record.IsRingSplashActive());
    CloseCommand(command);
}

void CZRIModifyServices::CreateCFBModifyRequest(const CServiceCFBConfig &record)
{
    XmlNode command = OpenCommand(kCFB);
    AddFlag(command, "isActive", record.IsActive());
    AddNilValue(command, "forwardToPhoneNumber", record.GetForwardToPhoneNumber());
    CloseCommand(command);
}

void CZRIModifyServices::CreateCFNAModifyRequest(const CServiceCFNAConfig &record)
{
    XmlNode command = OpenCommand(kCFNA);
    AddFlag(command, "isActive", record.IsActive());
    AddNilValue(command, "forwardToPhoneNumber", record.GetForwardToPhoneNumber());
    // Passed on as the stored text without a range check here; an empty text gives an empty
    // element, not a nil one.
    AddValue(command, "numberOfRings", record.GetNumberOfRings());
    CloseCommand(command);
}

void CZRIModifyServices::CreateDNDModifyRequest(const CServiceDNDConfig &record)
{
    XmlNode command = OpenCommand(kDND);
    AddFlag(command, "isActive", record.IsActive());
    // The element is called "ringSplash" in this command, while call forwarding always uses
    // "isRingSplashActive"; the two names are not interchangeable.
    AddFlag(command, "ringSplash", record.GetRingSplash());
    CloseCommand(command);
}

void CZRIModifyServices::CreateROModifyRequest(const CServiceROConfig &record)
{
    XmlNode command = OpenCommand(kRO);
    AddFlag(command, "isActive", record.IsActive());
    AddNilValue(command, "remoteOfficePhoneNumber", record.GetRemoteOfficePhoneNumber());
    CloseCommand(command);
}

void CZRIModifyServices::CreateACRModifyRequest(const CServiceACRConfig &record)
{
    CreateSwitchModifyRequest(kACR, record.IsActive());
}

void CZRIModifyServices::CreateACBModifyRequest(const CServiceACBConfig &record)
{
    CreateSwitchModifyRequest(kACB, record.IsActive());
}

void CZRIModifyServices::CreateCallWaitingModifyRequest(const CServiceCallWaitingConfig &record)
{
    CreateSwitchModifyRequest(kCallWaiting, record.IsActive());
}

void CZRIModifyServices::CreateECLIDModifyRequest(const CServiceECLIDConfig &record)
{
    CreateSwitchModifyRequest(kECLID, record.IsActive());
}

void CZRIModifyServices::CreateICLIDModifyRequest(const CServiceICLIDConfig &record)
{
    CreateSwitchModifyRequest(kICLID, record.IsActive());
}

void CZRIModifyServices::CreateCLIDBModifyRequest(const CServiceCLIDBConfig &record)
{
    CreateSwitchModifyRequest(kCLIDB, record.IsActive());
}

bool CZRIModifyServices::ParseXML()
{
    // Cleared first, so parsing again does not carry over failures or the summary of an earlier
    // answer. Without a document the result is therefore an empty record.
    m_failedServices.Clear();
    if (!m_document)
        return true;
    for (const XmlNode &command : m_document.selectNodes("//command")) {
        // A command without a type, or with an empty one, is passed over and does not end the
        // loop, so later errors are still found.
        const std::optional<std::string> type = command.getAttribute("xsi:type");
        if (!type || type->empty())
            continue;
        // The comparison is exact, including the "c:" prefix and letter case. Answers of other
        // types leave no trace, so a service without a flag is one for which no error was
        // recorded.
        if (*type == "c:ErrorResponse")
            RecordCommandResult(command.getAttribute("echo").value_or(""), GetSummaryEnglish(command),
                                m_failedServices);
    }
    return true;
}

std::string CZRIModifyServices::GetSummaryEnglish(const XmlNode &command)
{
    if (!command)
        return "";
    // Looks at direct children only and stops at the first match, even if its text is empty.
    for (const XmlNode &child : command.childNodes())
        if (child.nodeName() == "summaryEnglish")
            return child.text();
    return "";
}

void CZRIModifyServices::RecordCommandResult(const std::string &echo, const std::string &summary,
                                             SServiceFlags &flags)
{
    // The first summary that leaves text wins. With "[Error 1] A" for one service and "[Error 2]
    // B" for another, "A" is kept and both flags are set. A summary consisting of the prefix alone
    // leaves the field empty, so the next error can still fill it.
    if (flags.errorSummary.empty() && !summary.empty())
        flags.errorSummary = WithoutErrorPrefix(summary);
    // An echo that matches no row sets no flag, but its summary has already been kept above, so an
    // error can be reported without a service.
    if (const ServiceRow *row = RowOfRequest(echo))
        flags[row->position] = true;
}
