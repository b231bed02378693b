/*
 * Asks for the user's service settings and reads the answers, one class serving as both request
 * and answer. CreateXML walks kGetRows and writes the Get commands of each position flagged in
 * m_requestFlags. ParseXML matches each answer's xsi:type against kAnswers and calls the reader
 * listed there. The readers describe the elements they know as tables of names and setters, which
 * ReadFields applies to the records held by the object. A service that was read gets the letter
 * 'E' and a rejected one 'D', and both have their flag set; the advanced voice management answer
 * changes neither letter nor flag.
 */
#include "dataprotocol/ZRIGetServices.h"

#include "core/Logger.h"
#include "dataprotocol/ZRICommandFrame.h"
#include "dataprotocol/ZRITableReader.h"

#include <exception>
#include <functional>
#include <strings.h>
#include <utility>
#include <vector>

namespace {

constexpr const char *kClass = "CZRIGetServices";

// ---- The command table -------------------------------------------------------------------

// The Get commands of one service position, in the order the request writes them. A null first
// name stands for the no-answer request name that the message holds.
struct SGetRow {
    int position;
    const char *request;
    // Null for a position with a single command. The voice messaging row fills it, so that
    // position writes two commands, the plain request before the advanced one.
    const char *secondRequest = nullptr;
};

// The row order is the order of the commands in the document, and a flagged position without a row
// here writes nothing. The no-answer name is not fixed in the table, because it is taken from
// m_noAnswerRequestName when the request is built.
const SGetRow kGetRows[] = {
    {SERVICE_INDEX_CFA, "UserCallForwardingAlwaysGetRequest"},
    {SERVICE_INDEX_CFB, "UserCallForwardingBusyGetRequest"},
    {SERVICE_INDEX_CFNA, nullptr},
    {SERVICE_INDEX_DND, "UserDoNotDisturbGetRequest"},
    {SERVICE_INDEX_ACB, "UserAutomaticCallbackGetRequest"},
    {SERVICE_INDEX_ECLID, "UserExternalCallingLineIDDeliveryGetRequest"},
    {SERVICE_INDEX_CALL_WAITING, "UserCallWaitingGetRequest17sp4"},
    {SERVICE_INDEX_ACR, "UserAnonymousCallRejectionGetRequest"},
    {SERVICE_INDEX_CLIDB, "UserCallingLineIDDeliveryBlockingGetRequest"},
    {SERVICE_INDEX_ICLID, "UserInternalCallingLineIDDeliveryGetRequest"},
    {SERVICE_INDEX_TPX, "UserTarvexExpressGetRequest"},
    {SERVICE_INDEX_RO, "UserRemoteOfficeGetRequest"},
    {SERVICE_INDEX_VM, "UserVoiceMessagingUserGetVoiceManagementRequest13mp8",
     "UserVoiceMessagingUserGetAdvancedVoiceManagementRequest14sp3"},
    {SERVICE_INDEX_SR, "UserSimultaneousRingPersonalGetRequest14sp4"},
    {SERVICE_INDEX_VY, "UserCalVoraAnywhereGetRequest"},
    {SERVICE_INDEX_VM_GREETING, "UserVoiceMessagingUserGetGreetingRequest18"},
};

// The answers the parse knows, with their readers; the advanced voice management answer marks
// no position.
struct SAnswer {
    const char *type;
    int position;
    // A member pointer lets ParseXML call the reader on its own object, and lets several answer
    // types share one reader.
    void (CZRIGetServices::*parse)(const XmlNode &);
};

// Not an index into m_requestFlags, so ParseXML has to test for it before it sets a flag.
constexpr int kNoPosition = -1;

// Types are compared whole and with their letter case, so a type with a different suffix needs a
// row of its own. Both simultaneous ring types, for example, lead to ParseSRResponse, and both
// no-answer types to ParseCFNAResponse.
const SAnswer kAnswers[] = {
    {"UserCallForwardingAlwaysGetResponse", SERVICE_INDEX_CFA, &CZRIGetServices::ParseCFAResponse},
    {"UserCallForwardingBusyGetResponse", SERVICE_INDEX_CFB, &CZRIGetServices::ParseCFBResponse},
    {"UserCallForwardingNoAnswerGetResponse", SERVICE_INDEX_CFNA, &CZRIGetServices::ParseCFNAResponse},
    {"UserCallForwardingNoAnswerGetResponse13mp16", SERVICE_INDEX_CFNA, &CZRIGetServices::ParseCFNAResponse},
    {"UserDoNotDisturbGetResponse", SERVICE_INDEX_DND, &CZRIGetServices::ParseDNDResponse},
    {"UserAutomaticCallbackGetResponse", SERVICE_INDEX_ACB, &CZRIGetServices::ParseACBResponse},
    {"UserExternalCallingLineIDDeliveryGetResponse", SERVICE_INDEX_ECLID,
     &CZRIGetServices::ParseECLIDResponse},
    {"UserCallWaitingGetResponse17sp4", SERVICE_INDEX_CALL_WAITING,
     &CZRIGetServices::ParseCallWaitingResponse},
    {"UserAnonymousCallRejectionGetResponse", SERVICE_INDEX_ACR, &CZRIGetServices::ParseACRResponse},
    {"UserCallingLineIDDeliveryBlockingGetResponse", SERVICE_INDEX_CLIDB,
     &CZRIGetServices::ParseCLIDBResponse},
    {"UserInternalCallingLineIDDeliveryGetResponse", SERVICE_INDEX_ICLID,
     &CZRIGetServices::ParseICLIDResponse},
    {"UserTarvexExpressGetResponse", SERVICE_INDEX_TPX, &CZRIGetServices::ParseTPXResponse},
    {"UserRemoteOfficeGetResponse", SERVICE_INDEX_RO, &CZRIGetServices::ParseROResponse},
    {"UserVoiceMessagingUserGetVoiceManagementResponse13mp8", SERVICE_INDEX_VM,
     &CZRIGetServices::ParseVMResponse},
    {"UserVoiceMessagingUserGetAdvancedVoiceManagementResponse", kNoPosition,
     &CZRIGetServices::ParseAdvancedVMResponse},
    {"UserSimultaneousRingPersonalGetResponse14sp4", SERVICE_INDEX_SR, &CZRIGetServices::ParseSRResponse},
    {"UserSimultaneousRingPersonalGetResponse", SERVICE_INDEX_SR, &CZRIGetServices::ParseSRResponse},
    {"UserCalVoraAnywhereGetResponse", SERVICE_INDEX_VY, &CZRIGetServices::ParseVYResponse},
    {"UserVoiceMessagingUserGetGreetingResponse18", SERVICE_INDEX_VM_GREETING,
     &CZRIGetServices::ParseVMGreetingResponse},
};

// The requests whose rejection marks a service; the advanced voice management request is not
// among them, since its service is marked by the plain voice management request.
const std::pair<const char *, int> kRejectableRequests[] = {
    {"UserCallForwardingAlwaysGetRequest", SERVICE_INDEX_CFA},
    {"UserCallForwardingBusyGetRequest", SERVICE_INDEX_CFB},
    {"UserCallForwardingNoAnswerGetRequest", SERVICE_INDEX_CFNA},
    {"UserCallForwardingNoAnswerGetRequest13mp16", SERVICE_INDEX_CFNA},
    {"UserDoNotDisturbGetRequest", SERVICE_INDEX_DND},
    {"UserAnonymousCallRejectionGetRequest", SERVICE_INDEX_ACR},
    {"UserAutomaticCallbackGetRequest", SERVICE_INDEX_ACB},
    {"UserSimultaneousRingPersonalGetRequest14sp4", SERVICE_INDEX_SR},
    {"UserRemoteOfficeGetRequest", SERVICE_INDEX_RO},
    {"UserCallWaitingGetRequest17sp4", SERVICE_INDEX_CALL_WAITING},
    {"UserCalVoraAnywhereGetRequest", SERVICE_INDEX_VY},
    {"UserExternalCallingLineIDDeliveryGetRequest", SERVICE_INDEX_ECLID},
    {"UserInternalCallingLineIDDeliveryGetRequest", SERVICE_INDEX_ICLID},
    {"UserCallingLineIDDeliveryBlockingGetRequest", SERVICE_INDEX_CLIDB},
    {"UserTarvexExpressGetRequest", SERVICE_INDEX_TPX},
    {"UserVoiceMessagingUserGetVoiceManagementRequest13mp8", SERVICE_INDEX_VM},
    {"UserVoiceMessagingUserGetGreetingRequest18", SERVICE_INDEX_VM_GREETING},
};

// ---- Reading the elements of an answer ---------------------------------------------------

bool EqualsNoCase(const std::string &text, const char *other) { return strcasecmp(text.c_str(), other) == 0; }

// The text of an element is "true" in any letter case.
bool IsTrue(const XmlNode &node) { return EqualsNoCase(node.text(), "true"); }

using FieldReader = std::function<void(const XmlNode &)>;

// An element name the parse knows (compared ignoring case) and what reading it does.
struct SField {
    // Kept as a pointer, so the name must live as long as the field table. String literals do, and
    // so does the argument that ChildText passes on.
    const char *name;
    FieldReader read;
};
using Fields = std::vector<SField>;

// Hands each element child of `parent`, in document order, to the reader of its name; children
// of other names are ignored. A name that occurs twice is read twice, so the later one wins.
void ReadFields(const XmlNode &parent, const Fields &fields)
{
    // Only direct children are looked at. An element one level deeper, such as the action inside
    // busySetting, is reached through a Group entry that calls this function again on the inner
    // element.
    for (const XmlNode &child : parent.childNodes())
        for (const SField &field : fields)
            if (IsNamedNoCase(child, field.name))
                field.read(child);
}

// Record and Base are deduced separately because a pointer to an inherited setter has the type of
// the class that declares it. With a single parameter, a derived record and a setter of its base
// would give conflicting deductions and not compile.
template <class Record, class Base> FieldReader Flag(Record &record, void (Base::*set)(bool))
{
    // The reader holds the record by reference, so the record must outlive the field table. The
    // tables here are temporaries of one ReadFields call, and the records are members of the
    // message or parts of them.
    return [&record, set](const XmlNode &node) { (record.*set)(IsTrue(node)); };
}

template <class Record, class Base> FieldReader Text(Record &record, void (Base::*set)(const std::string &))
{
    // The text is passed on as it stands, so an element that is present but empty overwrites the
    // field with an empty string, while an absent element leaves it alone.
    return [&record, set](const XmlNode &node) { (record.*set)(node.text()); };
}

// A text that picks one of several values, compared ignoring case; any other text leaves the field.
template <class Record, class Base, class Value>
FieldReader Choice(Record &record, void (Base::*set)(Value),
                   std::vector<std::pair<const char *, Value>> choices)
{
    // The list is moved into the lambda because the reader runs after this function has returned.
    // The first matching name wins: for the ring mode, "Ring For All Incoming Calls" matches the
    // second pair and sets true, and an unlisted text calls no setter.
    return [&record, set, choices = std::move(choices)](const XmlNode &node) {
        const std::string text = node.text();
        for (const auto &[name, value] : choices)
            if (EqualsNoCase(text, name)) {
                (record.*set)(value);
                return;
            }
    };
}

// An element whose children are read as fields of their own.
FieldReader Group(Fields fields)
{
    // The reader owns the inner table and applies it to the children of the element it is given.
    // This gives nested elements a name space of their own, so the same child name can mean
    // different fields in different groups.
    return [fields = std::move(fields)](const XmlNode &node) { ReadFields(node, fields); };
}

template <class Record> FieldReader Action(Record &record, void (Record::*set)(int))
{
    // The numbers equal the indexes of kActions in the express profile command, so a value read
    // here is written back as the same action: "Forward" becomes 1 and goes out as "Forward".
    // Change both places together.
    return Choice<Record, Record, int>(record, set, {{"transfer to voice mail", 0}, {"forward", 1}});
}

// The elements that the busy and unavailable profiles share inside `incomingCalls`.
Fields ExcludedNumbersFields(CServiceTPXExcludedNumbersConfig &profile)
{
    using P = CServiceTPXExcludedNumbersConfig;
    // Built on the shared record type, so one table serves both profiles. The setters write into
    // the profile object passed in, which must still exist when the table is applied.
    return {
        {"sendCallsToVoiceMailExceptExcludedNumbers",
         Flag(profile, &P::SetSendCallsToVoiceMailExceptExcludedNumbers)},
        {"excludedPhoneNumber01", Text(profile, &P::SetExcludedPhoneNumber01)},
        {"excludedPhoneNumber02", Text(profile, &P::SetExcludedPhoneNumber02)},
        {"excludedPhoneNumber03", Text(profile, &P::SetExcludedPhoneNumber03)},
        {"forwardExcludedNumbersTo", Text(profile, &P::SetForwardExcludedNumbersTo)},
    };
}

// The element children of a node, in order.
std::vector<XmlNode> ElementsOf(const XmlNode &node)
{
    // Text nodes are dropped, so white space between tags does not shift the column positions that
    // the table readers count.
    std::vector<XmlNode> elements;
    for (const XmlNode &child : node.childNodes())
        if (child.nodeType() == XmlNodeType::Element)
            elements.push_back(child);
    return elements;
}

// The ring list of the newer answer: per row the number, then "true" when the number needs an
// answer confirmation. The rows end at the first one without a child.
void ReadSimRingTable(const XmlNode &table, CServiceSRConfig &record)
{
    for (const XmlNode &row : ElementsOf(table)) {
        if (!IsNamedNoCase(row, "row"))
            continue;
        const std::vector<XmlNode> cols = ElementsOf(row);
        if (cols.empty())
            return;
        // The size is tested before cols[1] is read, so a row that holds just a number counts as
        // needing no confirmation. The text has to be exactly "true".
        const bool confirmation = cols.size() > 1 && cols[1].text() == "true";
        record.SetPhoneNumberEntry("", cols[0].text(), confirmation, false);
    }
}

// The numbers of the Anywhere locations: the column headed "Phone Number" (position among the
// table's children before the first row), else the first one. Each number becomes a location
// with default settings, which the Anywhere phone-number query fills later.
void ReadLocationNumbers(const XmlNode &table, CServiceVYConfig &record)
{
    const std::vector<XmlNode> children = ElementsOf(table);
    std::size_t numberColumn = 0;
    // The index counts the elements in front of the first row. With the headings "Description" and
    // "Phone Number", the second matches at i = 1, and cols[1] of each row is read. If the heading
    // occurs twice, the later position is used.
    for (std::size_t i = 0; i < children.size() && !IsNamedNoCase(children[i], "row"); ++i)
        if (IsNamedNoCase(children[i], "colHeading") && children[i].text() == "Phone Number")
            numberColumn = i;
    for (const XmlNode &row : children) {
        if (!IsNamedNoCase(row, "row"))
            continue;
        const std::vector<XmlNode> cols = ElementsOf(row);
        // The bounds test has to come first, as a row can have fewer cells than there are
        // headings. Such a row, or one with another element in that place, adds no location.
        if (numberColumn < cols.size() && IsNamedNoCase(cols[numberColumn], "col")) {
            SVYLocation location;
            location.phoneNumber = cols[numberColumn].text();
            record.AddLocation(location.phoneNumber, location);
        }
    }
}

// The text of the last child of that name; "" when there is none.
std::string ChildText(const XmlNode &parent, const char *name)
{
    // The lambda writes to this local by reference, which holds because ReadFields runs it before
    // returning.
    std::string text;
    ReadFields(parent, {{name, [&text](const XmlNode &node) { text = node.text(); }}});
    return text;
}

// Reads an answer that holds only the on/off flag.
void ReadSwitch(const XmlNode &command, CServiceBaseConfig &record)
{
    // Six services have nothing but this flag to read, and the base record is enough for them
    // since it has both setters. The letter comes last, so an exception during the read leaves the
    // earlier one in place.
    ReadFields(command, {{"isActive", Flag(record, &CServiceBaseConfig::SetActive)}});
    record.SetState('E');
}

} // namespace

CZRIGetServices::CZRIGetServices()
{
    SetMessageType(2);
    SetMessageName("ZRIGetServicesResponse");
}

void CZRIGetServices::SetHeaderValues(const std::string &userId, const std::string &serverVersion,
                                      const std::string &sessionId, const SServiceFlags &flags)
{
    SetUserVersionSession(*this, userId, serverVersion, sessionId);
    // The same member has two uses: CreateXML reads it to choose the commands, and ParseXML sets
    // positions in it as answers arrive. Parsing does not clear flags, so positions requested
    // through the same object remain set whether or not they were answered.
    m_requestFlags = flags;
}

// ---- Build -------------------------------------------------------------------------------

bool CZRIGetServices::CreateXML()
{
    CreateCommandHeaders();
    AddSessionId();
    // With only call forwarding always and voice messaging flagged, this writes three commands:
    // the forwarding request, then the plain and the advanced voice management requests.
    for (const SGetRow &row : kGetRows) {
        if (!m_requestFlags[row.position])
            continue;
        AddGetCommand(row.request ? row.request : m_noAnswerRequestName);
        if (row.secondRequest)
            AddGetCommand(row.secondRequest);
    }
    // With no position set, the command the headers opened stays, empty, as the only one.
    ReleaseDocument();
    return true;
}

void CZRIGetServices::AddGetCommand(const std::string &requestName)
{
    // The first call uses the command that CreateCommandHeaders left pending, and later calls
    // create their own. The member is cleared right after it is taken; otherwise the second
    // request would stamp its type on the element of the first.
    XmlNode command = m_pendingCommand ? m_pendingCommand : m_document.createElement("command");
    m_pendingCommand = XmlNode();
    SetCommandAttributes(*this, command, requestName, true);
    AddUserId(command);
    // Added at the end of the document element, which keeps the commands in the order of kGetRows.
    m_documentElement.appendChild(command);
}

// ---- Parse -------------------------------------------------------------------------------

bool CZRIGetServices::ParseXML()
{
    // One document can hold the answers to many requests, so each command is handled by itself and
    // a problem with one does not stop the rest.
    for (const XmlNode &command : m_document.selectNodes("//command")) {
        // A missing attribute and an empty one are treated alike: the command has no type to look
        // up and is skipped.
        const std::string type = command.getAttribute("xsi:type").value_or("");
        if (type.empty())
            continue;
        // Needed for error answers alone, where it names the request that was rejected.
        const std::string echo = command.getAttribute("echo").value_or("");
        bool known = false;
        for (const SAnswer &answer : kAnswers) {
            if (type != answer.type)
                continue;
            known = true;
            // A failed read keeps what was read and the record's earlier state letter; the
            // service still counts as answered.
            try {
                (this->*answer.parse)(command);
            } catch (const std::exception &error) {
                LogEntry(LOG_ERROR, kClass, "ParseXML", type + ": " + error.what());
            }
            if (answer.position != kNoPosition)
                m_requestFlags[answer.position] = true;
            break;
        }
        // A type that is neither listed nor an error answer is passed over without a log entry.
        if (!known && type == "c:ErrorResponse")
            ParseErrorResponse(echo);
    }
    return true;
}

// Shows the pattern of most readers: a table that binds element names to setters of the record,
// then the letter 'E'. The order of the elements does not matter, and a field whose element is
// missing keeps its earlier value, since no setter is called for it.
void CZRIGetServices::ParseCFAResponse(const XmlNode &command)
{
    using R = CServiceCFAConfig;
    ReadFields(command, {
                            {"isActive", Flag(m_cfa, &R::SetActive)},
                            {"forwardToPhoneNumber", Text(m_cfa, &R::SetForwardToPhoneNumber)},
                            {"isRingSplashActive", Flag(m_cfa, &R::SetRingSplashActive)},
                        });
    m_cfa.SetState('E');
}

void CZRIGetServices::ParseCFBResponse(const XmlNode &command)
{
    using R = CServiceCFBConfig;
    ReadFields(command, {
                            {"isActive", Flag(m_cfb, &R::SetActive)},
                            {"forwardToPhoneNumber", Text(m_cfb, &R::SetForwardToPhoneNumber)},
                        });
    m_cfb.SetState('E');
}

// Serves both no-answer answer types in kAnswers. The number of rings is stored as the text
// received; nothing here converts it or checks its range.
void CZRIGetServices::ParseCFNAResponse(const XmlNode &command)
{
    using R = CServiceCFNAConfig;
    ReadFields(command, {
                            {"isActive", Flag(m_cfna, &R::SetActive)},
                            {"forwardToPhoneNumber", Text(m_cfna, &R::SetForwardToPhoneNumber)},
                            {"numberOfRings", Text(m_cfna, &R::SetNumberOfRings)},
                        });
    m_cfna.SetState('E');
}

// The splash element is called ringSplash here but isRingSplashActive in the forwarding answer, so
// the two tables cannot share an entry.
void CZRIGetServices::ParseDNDResponse(const XmlNode &command)
{
    using R = CServiceDNDConfig;
    ReadFields(command, {
                            {"isActive", Flag(m_dnd, &R::SetActive)},
                            {"ringSplash", Flag(m_dnd, &R::SetRingSplash)},
                        });
    m_dnd.SetState('E');
}

void CZRIGetServices::ParseACRResponse(const XmlNode &command) { ReadSwitch(command, m_acr); }
void CZRIGetServices::ParseACBResponse(const XmlNode &command) { ReadSwitch(command, m_acb); }
void CZRIGetServices::ParseCallWaitingResponse(const XmlNode &command) { ReadSwitch(command, m_callWaiting); }
void CZRIGetServices::ParseECLIDResponse(const XmlNode &command) { ReadSwitch(command, m_eclid); }
void CZRIGetServices::ParseICLIDResponse(const XmlNode &command) { ReadSwitch(command, m_iclid); }
void CZRIGetServices::ParseCLIDBResponse(const XmlNode &command) { ReadSwitch(command, m_clidb); }

// The number is stored whatever the flag says, so an inactive remote office still keeps its
// number.
void CZRIGetServices::ParseROResponse(const XmlNode &command)
{
    using R = CServiceROConfig;
    ReadFields(command, {
                            {"isActive", Flag(m_ro, &R::SetActive)},
                            {"remoteOfficePhoneNumber", Text(m_ro, &R::SetRemoteOfficePhoneNumber)},
                        });
    m_ro.SetState('E');
}

// Serves the older and the newer answer with one table. The older one has a simRingPhoneNumber
// element per number, the newer one a phoneNumberTable with rows; both end in SetPhoneNumberEntry,
// called once per number in document order with an empty first argument.
void CZRIGetServices::ParseSRResponse(const XmlNode &command)
{
    using R = CServiceSRConfig;
    ReadFields(command,
               {
                   {"isActive", Flag(m_sr, &R::SetActive)},
                   {"incomingCalls", Choice<R, R, bool>(m_sr, &R::SetIncomingCallsMode,
                                                        {{"do not ring if on a call", false},
                                                         {"ring for all incoming calls", true}})},
                   // The older answer: one element per number, without a confirmation setting.
                   {"simRingPhoneNumber",
                    [this](const XmlNode &node) { m_sr.SetPhoneNumberEntry("", node.text(), false, false); }},
                   {"phoneNumberTable", [this](const XmlNode &table) { ReadSimRingTable(table, m_sr); }},
               });
    m_sr.SetState('E');
}

// The record's active flag comes from the alert-all-locations element, as this answer is not read
// for an isActive element. The table supplies just the numbers of the locations; their other
// settings stay at the defaults.
void CZRIGetServices::ParseVYResponse(const XmlNode &command)
{
    using R = CServiceVYConfig;
    ReadFields(command,
               {
                   {"alertAllLocationsForClickToDialCalls", Flag(m_vy, &R::SetActive)},
                   {"phoneNumberTable", [this](const XmlNode &table) { ReadLocationNumbers(table, m_vy); }},
               });
    m_vy.SetState('E');
}

void CZRIGetServices::ParseTPXResponse(const XmlNode &command)
{
    using R = CServiceTPXConfig;
    // Reset first because the choice below calls its setter for a listed text only. Without this,
    // an answer whose profile is empty or missing would keep the profile selected earlier.
    m_tpx.SetSelectedProfile(R::PROFILE_NONE);
    ReadFields(command,
               {
                   {"profile", Choice<R, R, int>(m_tpx, &R::SetSelectedProfile,
                                                 {{"available in office", R::PROFILE_IN_OFFICE},
                                                  {"available out of office", R::PROFILE_OUT_OF_OFFICE},
                                                  {"busy", R::PROFILE_BUSY},
                                                  {"unavailable", R::PROFILE_UNAVAILABLE}})},
                   {"availableInOffice", [this](const XmlNode &node) { ParseTPXInOffice(node); }},
                   {"availableOutOfOffice", [this](const XmlNode &node) { ParseTPXOutOfOffice(node); }},
                   {"busy", [this](const XmlNode &node) { ParseTPXBusy(node); }},
                   {"unavailable", [this](const XmlNode &node) { ParseTPXUnavailable(node); }},
               });
    // This reader stores its letter through SetEnabledState, unlike the others, which use
    // SetState.
    m_tpx.SetEnabledState('E');
}

void CZRIGetServices::ParseTPXInOffice(const XmlNode &profile)
{
    using P = CServiceTPXInOfficeConfig;
    // A reference, not a copy, so that the setters bound below change the profile inside m_tpx.
    P &p = m_tpx.GetInOfficeConfig();
    // Both settings contain an action and a forwardingPhoneNumber. The Group around each pair
    // keeps them apart, so the number under busySetting cannot end up in the no-answer field.
    ReadFields(
        profile,
        {
            {"additionalPhoneNumberToRing", Text(p, &P::SetAdditionalPhoneNumberToRing)},
            {"busySetting", Group({
                                {"action", Action(p, &P::SetBusySettingAction)},
                                {"forwardingPhoneNumber", Text(p, &P::SetBusyForwardingPhoneNumber)},
                            })},
            {"noAnswerSetting", Group({
                                    {"action", Action(p, &P::SetNoAnswerSettingAction)},
                                    {"forwardingPhoneNumber", Text(p, &P::SetNoAnswerForwardingPhoneNumber)},
                                })},
        });
}

// Here incomingCalls holds an action and a forwarding number, while the element of the same name
// in the busy and unavailable profiles holds the excluded numbers. That is why this profile does
// not use ExcludedNumbersFields.
void CZRIGetServices::ParseTPXOutOfOffice(const XmlNode &profile)
{
    using P = CServiceTPXOutOfOfficeConfig;
    P &p = m_tpx.GetOutOfOfficeConfig();
    ReadFields(profile,
               {
                   {"incomingCalls",
                    Group({
                        {"action", Action(p, &P::SetIncomingCallsAction)},
                        {"forwardingPhoneNumber", Text(p, &P::SetIncomingCallsForwardingPhoneNumber)},
                    })},
                   {"incomingCallNotify", Group({
                                              {"sendEmail", Flag(p, &P::SetSendEmail)},
                                              {"emailAddress", Text(p, &P::SetEmailAddress)},
                                          })},
               });
}

// Both groups write to the same profile object: the excluded numbers through its shared part, the
// e-mail notice through its own setters.
void CZRIGetServices::ParseTPXBusy(const XmlNode &profile)
{
    using P = CServiceTPXBusyConfig;
    P &p = m_tpx.GetBusyConfig();
    ReadFields(profile, {
                            {"incomingCalls", Group(ExcludedNumbersFields(p))},
                            {"voiceMailNotify", Group({
                                                    {"sendEmail", Flag(p, &P::SetSendEmail)},
                                                    {"emailAddress", Text(p, &P::SetEmailAddress)},
                                                })},
                        });
}

// The greeting numbers equal the indexes of kGreetings in the express profile command, so
// "Unavailable" is read as 1 and written back as "Unavailable". An unlisted text leaves the
// earlier greeting.
void CZRIGetServices::ParseTPXUnavailable(const XmlNode &profile)
{
    using P = CServiceTPXUnavailableConfig;
    P &p = m_tpx.GetUnavailableConfig();
    ReadFields(profile, {
                            {"incomingCalls", Group(ExcludedNumbersFields(p))},
                            {"voiceMailGreeting", Choice<P, P, int>(p, &P::SetVoiceMailGreeting,
                                                                    {{"no answer", 0}, {"unavailable", 1}})},
                        });
}

// Two similar names carry different things: transferPhoneNumber is the number itself,
// transferOnZeroToPhoneNumber the switch for using it. The mail server setting of this record is
// not read here; it comes from ParseAdvancedVMResponse, which writes to the same m_vm.
void CZRIGetServices::ParseVMResponse(const XmlNode &command)
{
    using R = CServiceVMConfig;
    ReadFields(
        command,
        {
            {"isActive", Flag(m_vm, &R::SetActive)},
            // Unified messaging and delivery to e-mail only are the two choices of one setting.
            {"processing", Choice<R, R, bool>(m_vm, &R::SetUnifiedMessaging,
                                              {{"unified voice and email messaging", true},
                                               {"deliver to email address only", false}})},
            {"voiceMessageDeliveryEmailAddress", Text(m_vm, &R::SetVoiceMessageDeliveryEmailAddress)},
            {"voiceMessageNotifyEmailAddress", Text(m_vm, &R::SetVoiceMessageNotifyEmailAddress)},
            {"voiceMessageCarbonCopyEmailAddress", Text(m_vm, &R::SetVoiceMessageCarbonCopyEmailAddress)},
            {"transferPhoneNumber", Text(m_vm, &R::SetTransferPhoneNumber)},
            {"usePhoneMessageWaitingIndicator", Flag(m_vm, &R::SetUsePhoneMessageWaitingIndicator)},
            {"sendVoiceMessageNotifyEmail", Flag(m_vm, &R::SetSendVoiceMessageNotifyEmail)},
            {"sendCarbonCopyVoiceMessage", Flag(m_vm, &R::SetSendCarbonCopyVoiceMessage)},
            {"transferOnZeroToPhoneNumber", Flag(m_vm, &R::SetTransferOnZeroToPhoneNumber)},
            {"alwaysRedirectToVoiceMail", Flag(m_vm, &R::SetAlwaysRedirectToVoiceMail)},
            {"busyRedirectToVoiceMail", Flag(m_vm, &R::SetBusyRedirectToVoiceMail)},
            {"noAnswerRedirectToVoiceMail", Flag(m_vm, &R::SetNoAnswerRedirectToVoiceMail)},
        });
    m_vm.SetState('E');
}

// Reduces the mail server settings to one yes or no in m_vm. It sets no state letter, because the
// plain voice management answer decides that for the service. A missing or unlisted server
// selection returns early and leaves the earlier value.
void CZRIGetServices::ParseAdvancedVMResponse(const XmlNode &command)
{
    static const std::vector<const char *> kGroupServer = {"groupMailServerEmailAddress"};
    static const std::vector<const char *> kPersonalServer = {
        "personalMailServerNetAddress", "personalMailServerEmailAddress", "personalMailServerUserId",
        "personalMailServerPassword"};

    // Run on the owner document with a path that starts with //, so the selection element may
    // stand at any depth, whereas the settings below must be direct children of this command.
    const XmlNode selection = command.ownerDocument().selectSingleNode("//mailServerSelection");
    if (!selection)
        return;
    const std::string server = selection.text();
    const std::vector<const char *> *settings = nullptr;
    if (EqualsNoCase(server, "Group Mail Server"))
        settings = &kGroupServer;
    else if (EqualsNoCase(server, "Personal Mail Server"))
        settings = &kPersonalServer;
    else
        return;
    // Only whether every setting of the chosen server is there counts; the texts (a password
    // among them) are not kept.
    bool configured = true;
    // One missing or empty setting is enough for false: a personal server with address, e-mail and
    // user id but no password counts as not configured. After the first failure, the && skips the
    // remaining lookups.
    for (const char *name : *settings)
        configured = configured && !ChildText(command, name).empty();
    m_vm.SetMailServerSelection(configured);
}

// The action texts are compared ignoring case like all choices, so the capitals in the list do not
// matter. The forward destination is stored even when the action is to disconnect.
void CZRIGetServices::ParseVMGreetingResponse(const XmlNode &command)
{
    using R = CServiceVMGreetingOnlyConfig;
    ReadFields(
        command,
        {
            {"disableMessageDeposit", Flag(m_vmGreetingOnly, &R::SetDisableMessageDeposit)},
            {"disableMessageDepositAction",
             Choice<R, R, int>(m_vmGreetingOnly, &R::SetDisableMessageDepositAction,
                               {{"Disconnect", R::ACTION_DISCONNECT}, {"Forward", R::ACTION_FORWARD}})},
            {"greetingOnlyForwardDestination", Text(m_vmGreetingOnly, &R::SetForwardDestination)},
        });
    m_vmGreetingOnly.SetState('E');
}

// Marks the service named by the echo as rejected. For "UserRemoteOfficeGetRequest" it sets the
// SERVICE_INDEX_RO flag and gives m_ro the letter 'D'. The flag alone therefore does not say that
// settings were received; the letter tells a rejection from an answer.
void CZRIGetServices::ParseErrorResponse(const std::string &echo)
{
    if (echo.empty()) {
        LogEntry(LOG_WARNING, kClass, "ParseErrorResponse", "No echo attribute set for ErrorResponse.");
        // Without an echo there is no way to tell which service was rejected, so no flag or record
        // is changed.
        return;
    }
    for (const auto &[request, position] : kRejectableRequests)
        if (echo == request) {
            m_requestFlags[position] = true;
            RecordAt(position).SetState('D');
            return;
        }
    // Reached for a request that is not in the table, such as the advanced voice management one,
    // whose rejection is logged and changes nothing.
    LogEntry(LOG_WARNING, kClass, "ParseErrorResponse", echo);
}

// Gives the record of a position as its base type, so the caller can set the state letter without
// knowing which service it is. It returns a reference to the member, so the change stays in the
// message.
CServiceBaseConfig &CZRIGetServices::RecordAt(int position)
{
    switch (position) {
    case SERVICE_INDEX_CFA:
        return m_cfa;
    case SERVICE_INDEX_CFB:
        return m_cfb;
    case SERVICE_INDEX_CFNA:
        return m_cfna;
    case SERVICE_INDEX_DND:
        return m_dnd;
    case SERVICE_INDEX_ACB:
        return m_acb;
    case SERVICE_INDEX_ECLID:
        return m_eclid;
    case SERVICE_INDEX_ICLID:
        return m_iclid;
    case SERVICE_INDEX_ACR:
        return m_acr;
    case SERVICE_INDEX_CLIDB:
        return m_clidb;
    case SERVICE_INDEX_TPX:
        return m_tpx;
    case SERVICE_INDEX_RO:
        return m_ro;
    case SERVICE_INDEX_CALL_WAITING:
        return m_callWaiting;
    case SERVICE_INDEX_VM:
        return m_vm;
    case SERVICE_INDEX_SR:
        return m_sr;
    case SERVICE_INDEX_VY:
        return m_vy;
    // SERVICE_INDEX_VM_GREETING is the one position of kRejectableRequests that arrives here. A
    // position added to that table also needs a case above; otherwise its rejection would be
    // recorded on the greeting record.
    default:
        return m_vmGreetingOnly;
    }
}
