/*
 * Turns the commands of a request document into answer commands made from one account's directory
 * data, and wraps them in a single document. Each command is read into a type and a map of child
 * texts; the type picks a handler, the user is checked, and the handler composes XML with the
 * Element and Table helpers, which do the escaping. Handlers work on the account by reference, and
 * clearing call logs changes it, so later requests see the shorter list. Nothing here locks the
 * account. An empty optional tells the caller that the document was not answered here.
 */
#include "testing/telephony_server/DirectoryAnswers.h"

#include "platform/win/TextConversion.h"
#include "platform/xml/XmlDocument.h"
#include "testing/telephony_server/TelephonyScenario.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

namespace testing_telephony {

namespace {

// One command of the request, with its children's texts by local name (the first of each).
struct SRequestCommand {
    // The xsi:type as the request writes it, which has to equal a handler's key exactly to be
    // served.
    std::string type;
    std::map<std::string, std::string> children;
    // Kept for elements below the direct children, which the map does not index: the LDAP page
    // number and the call log ids to delete.
    XmlNode node;

    // A missing child and an empty one both give "". Code that must tell them apart looks in
    // `children` itself, as IsOwnUser does.
    std::string Child(const std::string &name) const
    {
        auto found = children.find(name);
        return found == children.end() ? "" : found->second;
    }
};

// For "c:command" the colon is at 1 and "command" is returned; a name without a prefix comes back
// whole.
std::string LocalName(const XmlNode &node)
{
    const std::string name = node.nodeName();
    const std::size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::vector<SRequestCommand> Commands(const XmlDocument &document)
{
    std::vector<SRequestCommand> commands;
    // Matching on local-name() finds the commands whatever namespace or prefix the request gives
    // them, and at any depth.
    for (const XmlNode &node : document.selectNodes("//*[local-name()='command']")) {
        SRequestCommand command{node.getAttribute("xsi:type").value_or(""), {}, node};
        // Only elements are indexed, so whitespace between them is passed over. emplace leaves an
        // existing key alone, which is what keeps the first of several children with the same
        // name.
        for (const XmlNode &child : node.childNodes())
            if (child.nodeType() == XmlNodeType::Element)
                command.children.emplace(LocalName(child), child.text());
        commands.push_back(std::move(command));
    }
    return commands;
}

// Appends the UTF-8 text as the server writes it into its ISO-8859-1 documents: escaped, Latin-1
// bytes, and character references for what Latin-1 cannot hold. Appended in place: a directory
// answer carries tens of thousands of texts, and the time it takes to make one is the
// simulator's, not the client's.
void AppendWireText(std::string &wire, const std::string &text)
{
    // The loop has no step of its own: it relies on DecodeUtf8 to move `at` past the character it
    // read.
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = DecodeUtf8(text, at);
        switch (c) {
        case '&':
            wire += "&amp;";
            break;
        case '<':
            wire += "&lt;";
            break;
        case '>':
            wire += "&gt;";
            break;
        case '"':
            wire += "&quot;";
            break;
        default:
            // Code points below 256 equal their Latin-1 byte, so U+00E9 becomes the single byte
            // E9, while U+20AC becomes "&#8364;".
            if (c < 0x100)
                wire += static_cast<char>(c);
            else
                wire += "&#" + std::to_string(static_cast<unsigned long>(c)) + ";";
        }
    }
}

// The content is escaped but the name is written as it stands, so it must already be a valid
// element name.
void AppendElement(std::string &text, const std::string &name, const std::string &content)
{
    text.append("<").append(name).append(">");
    AppendWireText(text, content);
    text.append("</").append(name).append(">");
}

// Takes raw text, not markup: nested elements passed in here would come out escaped. Handlers
// therefore write the enclosing tags by hand and join the results of this function between them.
std::string Element(const std::string &name, const std::string &text)
{
    std::string element;
    AppendElement(element, name, text);
    return element;
}

std::string Flag(bool on) { return on ? "true" : "false"; }

// A table of headings and rows, as the directory answers carry them.
std::string Table(const std::string &name, const std::vector<std::string> &headings,
                  const std::vector<std::vector<std::string>> &rows)
{
    // Made in one block: a directory table is megabytes, and each copy of it as it grows would be
    // the simulator's time within the client's measured wait.
    std::size_t size = 2 * name.size() + 5;
    // 25 is the length of "<colHeading>" and "</colHeading>" together; the 11s below are the tags
    // of a row and of a col. A table "t" with the heading "Name" and one row holding "Bob" counts
    // 7 + 29 + 11 + 14 = 61 characters, which is its exact length.
    for (const std::string &heading : headings)
        size += heading.size() + 25;
    for (const std::vector<std::string> &row : rows) {
        size += 11;
        for (const std::string &col : row)
            size += col.size() + 11;
    }
    std::string text;
    // The sum is exact for plain ASCII without escapes. Text with many "&amp;" or character
    // references can exceed it, and the string then grows as usual, so a low estimate costs time
    // but not correctness.
    text.reserve(size);
    text.append("<").append(name).append(">");
    for (const std::string &heading : headings)
        AppendElement(text, "colHeading", heading);
    for (const std::vector<std::string> &row : rows) {
        text += "<row>";
        for (const std::string &col : row)
            AppendElement(text, "col", col);
        text += "</row>";
    }
    text.append("</").append(name).append(">");
    return text;
}

// Lowers byte by byte, so in the default C locale only ASCII letters are folded and accented
// letters must match exactly. An empty key is found in any text.
bool ContainsIgnoringCase(const std::string &text, const std::string &key)
{
    auto lower = [](std::string value) {
        // The parameter is unsigned because tolower is undefined for negative values, which bytes
        // above 127 would be where char is signed.
        std::transform(value.begin(), value.end(), value.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return value;
    };
    return lower(text).find(lower(key)) != std::string::npos;
}

// Serves the commands of one document for one account. It holds references and no state of its
// own, so it is cheap to make for each request, but the account must outlive it.
class DirectoryAnswers {
public:
    explicit DirectoryAnswers(SAccount &account) : m_account(account), m_data(account.directory) {}

    // The answer command to one request command; nullopt for a command this file does not serve.
    std::optional<SZRICommand> Answer(const SRequestCommand &command)
    {
        using Handler = SZRICommand (DirectoryAnswers::*)(const SRequestCommand &);
        // The release suffix is part of the key, so the 16 and 17sp4 forms of the enhanced call
        // log request reach different handlers. A new command needs an entry here and a handler
        // with the same signature.
        static const std::map<std::string, Handler> handlers = {
            {"UserPhoneDirectoryGetListRequest", &DirectoryAnswers::UserDirectory},
            {"GroupPhoneDirectoryGetListRequest18", &DirectoryAnswers::GroupDirectory},
            {"UserPersonalPhoneListGetListRequest", &DirectoryAnswers::PersonalList},
            {"UserSpeedDial8GetListRequest", &DirectoryAnswers::SpeedDial8},
            {"UserSpeedDial100GetListRequest17sp1", &DirectoryAnswers::SpeedDial100},
            {"UserBasicCallLogsGetListRequest14sp4", &DirectoryAnswers::BasicCallLogs},
            {"UserEnhancedCallLogsGetListRequest16", &DirectoryAnswers::EnhancedCallLogs16},
            {"UserEnhancedCallLogsGetListRequest17sp4", &DirectoryAnswers::EnhancedCallLogs17sp4},
            {"UserCallLogsClearRequest14sp4", &DirectoryAnswers::ClearCallLogs},
            {"UserLDAPIntegrationGetDirectoryListRequest", &DirectoryAnswers::LDAPPage},
            {"UserCalVoraAnywhereGetPhoneNumberRequest", &DirectoryAnswers::AnywhereLocation},
            {"UserCalVoraAnywhereGetAvailablePortalListRequest", &DirectoryAnswers::AnywherePortals},
            {"GroupVoiceMessagingGroupGetVoicePortalRequest17sp4", &DirectoryAnswers::VoicePortal},
        };
        auto handler = handlers.find(command.type);
        if (handler == handlers.end())
            return std::nullopt;
        // Checked after the lookup, so that a command not served here gives nullopt whoever it
        // names, and not an error. The check stands here once for the whole table; handlers for
        // group commands add IsOwnGroup themselves.
        if (!IsOwnUser(command))
            return ZRIErrorCommand(command.type, "[Error 4008] User not found: " + command.Child("userId"));
        return (this->*handler->second)(command);
    }

private:
    // Commands that name a user must name the logged-in one.
    bool IsOwnUser(const SRequestCommand &command) const
    {
        // A command without a userId passes, which lets group commands through to their handlers;
        // one with an empty userId does not, unless the account's user is empty too.
        return !command.children.count("userId") || command.Child("userId") == m_account.user;
    }
    bool IsOwnGroup(const SRequestCommand &command) const
    {
        // Both ids are needed: a missing one reads as "" and so fails to match an account that has
        // one.
        return command.Child("serviceProviderId") == m_account.serviceProviderId &&
               command.Child("groupId") == m_account.groupId;
    }

    std::string DirectoryTable() const
    {
        // "Group Id" is a column the client does not read.
        std::vector<std::vector<std::string>> rows;
        // The order of the values must follow the headings below, since a cell is tied to its
        // heading by position alone.
        for (const SGroupDirectoryRow &row : m_data.groupDirectory)
            rows.push_back({row.name, m_account.groupId, row.number, row.extension, row.mobile,
                            row.emailAddress, row.department});
        return Table("directoryTable",
                     {"Name", "Group Id", "Number", "Extension", "Mobile", "Email Address", "Department"},
                     rows);
    }

    SZRICommand UserDirectory(const SRequestCommand &)
    {
        // The user and group requests return the same table under different response types; search
        // criteria in the request are not applied.
        return {"UserPhoneDirectoryGetListResponse", "", DirectoryTable()};
    }

    SZRICommand GroupDirectory(const SRequestCommand &command)
    {
        if (!IsOwnGroup(command))
            return ZRIErrorCommand(command.type, "[Error 4010] Group not found");
        return {"GroupPhoneDirectoryGetListResponse18", "", DirectoryTable()};
    }

    SZRICommand PersonalList(const SRequestCommand &)
    {
        std::string content;
        for (const SPhoneListEntry &entry : m_data.personalList)
            content += "<entry>" + Element("entryName", entry.name) + Element("phoneNumber", entry.number) +
                       "</entry>";
        return {"UserPersonalPhoneListGetListResponse", "", content};
    }

    // Shared by both speed dial lists, whose entries have the same form; the responses differ in
    // type and in the prefix.
    static std::string SpeedDialEntries(const std::vector<SSpeedDialEntry> &entries)
    {
        std::string content;
        for (const SSpeedDialEntry &entry : entries)
            content += "<speedDialEntry>" + Element("speedCode", entry.speedCode) +
                       Element("phoneNumber", entry.phoneNumber) + Element("description", entry.description) +
                       "</speedDialEntry>";
        return content;
    }

    SZRICommand SpeedDial8(const SRequestCommand &command)
    {
        // The same switch refuses both speed dial requests, each with its own error text, so a
        // test can see how the client copes without either list.
        if (m_data.speedDialsRefused)
            return ZRIErrorCommand(command.type, "[Error 4000] Speed dial 8 not assigned");
        return {"UserSpeedDial8GetListResponse", "", SpeedDialEntries(m_data.speedDial8)};
    }

    SZRICommand SpeedDial100(const SRequestCommand &command)
    {
        if (m_data.speedDialsRefused)
            return ZRIErrorCommand(command.type, "[Error 4000] Speed dial 100 not assigned");
        // The prefix is a sibling written ahead of the entries, and is sent even when it is empty.
        return {"UserSpeedDial100GetListResponse17sp1", "",
                Element("prefix", m_data.speedDialPrefix) + SpeedDialEntries(m_data.speedDial100)};
    }

    // The fields common to the basic and the 16 form. The 17sp4 form names the parties differently
    // and writes its own.
    static std::string BasicFields(const SCallLogRecord &record)
    {
        return Element("countryCode", record.countryCode) + Element("callLogId", record.callLogId) +
               Element("phoneNumber", record.phoneNumber) + Element("name", record.name) +
               Element("time", record.time);
    }

    SZRICommand BasicCallLogs(const SRequestCommand &)
    {
        std::string content;
        // One pass for each type groups the records by kind, whatever their order in the data. The
        // element is the type with its first letter lowered, so a "Placed" record goes into
        // <placed>; a record of another type is left out.
        for (const char *type : {"Placed", "Received", "Missed"}) {
            std::string element(type);
            element[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(element[0])));
            for (const SCallLogRecord &record : m_data.callLogs)
                if (record.type == type)
                    content += "<" + element + ">" + BasicFields(record) + "</" + element + ">";
        }
        return {"UserBasicCallLogsGetListResponse14sp4", "", content};
    }

    std::string TotalRows() const
    {
        // Counts the records of all types, as the enhanced forms list them all.
        return Element("totalNumberOfRows", std::to_string(m_data.callLogs.size()));
    }

    SZRICommand EnhancedCallLogs16(const SRequestCommand &)
    {
        std::string content = TotalRows();
        for (const SCallLogRecord &record : m_data.callLogs)
            content += "<callLog>" + Element("callLogType", record.type) + BasicFields(record) + "</callLog>";
        return {"UserEnhancedCallLogsGetListResponse16", "", content};
    }

    // The 17sp4 form: the parties as presented, and the call's times in epoch milliseconds. The
    // requested date range is not applied.
    SZRICommand EnhancedCallLogs17sp4(const SRequestCommand &)
    {
        std::string content = TotalRows() + "<extendedEntry>";
        for (const SCallLogRecord &record : m_data.callLogs) {
            content += "<extendedCallLog>" + Element("callLogType", record.type) +
                       Element("countryCode", record.countryCode) + Element("callLogId", record.callLogId);
            // A placed call shows the party called. Any other type is treated as incoming and
            // shows the caller, along with the presentation indicator.
            if (record.type == "Placed")
                content +=
                    Element("calledNumber", record.phoneNumber) + Element("calledDirectoryName", record.name);
            else
                content += Element("callingPresentationNumber", record.phoneNumber) +
                           Element("callingPresentationName", record.name) +
                           Element("callingPresentationIndicator", record.presentationIndicator);
            content += Element("time", record.time);
            // An answerTime of 0 leaves out both times, even if the record has a releaseTime.
            if (record.answerTime != 0)
                content += Element("answerTime", std::to_string(record.answerTime)) +
                           Element("releaseTime", std::to_string(record.releaseTime));
            content += "</extendedCallLog>";
        }
        return {"UserEnhancedCallLogsGetListResponse17sp4", "", content + "</extendedEntry>"};
    }

    // Removes every call log, or those whose ids the request names for their kind.
    SZRICommand ClearCallLogs(const SRequestCommand &command)
    {
        std::vector<SCallLogRecord> &logs = m_data.callLogs;
        // The records are erased from the account itself, so the next call log request, from
        // whichever form, no longer lists them.
        if (command.Child("deleteAllCallLogs") == "true") {
            logs.clear();
        } else {
            // Ties each id element to a record type, because an id counts only within its kind: a
            // placedCallLogId of 7 leaves a "Missed" record with the id 7 in place.
            const std::pair<const char *, const char *> kinds[] = {{"placedCallLogId", "Placed"},
                                                                   {"receivedCallLogId", "Received"},
                                                                   {"missedCallLogId", "Missed"}};
            for (const XmlNode &id :
                 command.node.selectNodes(".//*[local-name()='deleteSpecifiedCallLogs']/*"))
                for (const auto &[element, type] : kinds)
                    if (LocalName(id) == element)
                        std::erase_if(logs, [&, type = type](const SCallLogRecord &record) {
                            return record.type == type && record.callLogId == id.text();
                        });
        }
        // Also the answer when the ids matched nothing, as no count of the removed records is
        // kept.
        return {"c:SuccessResponse", "", ""};
    }

    // One page of the rows holding the search key in any column. The client asks for the first
    // page without a number and then numbers the next ones 1, 2, ...: number N is page N + 1.
    SZRICommand LDAPPage(const SRequestCommand &command)
    {
        std::vector<std::vector<std::string>> hits;
        const std::string key = command.Child("searchKey");
        // A row that matches in several columns is still taken once, and the order of the data is
        // kept, so that successive pages fit together. An empty or missing key takes each row that
        // has a column.
        for (const std::vector<std::string> &row : m_data.ldapRows)
            if (std::any_of(row.begin(), row.end(),
                            [&](const std::string &col) { return ContainsIgnoringCase(col, key); }))
                hits.push_back(row);
        const XmlNode number =
            command.node.selectSingleNode(".//*[local-name()='page']/*[local-name()='number']");
        // No number and number 0 both give page 1. Text that is not a number reads as 0, and
        // negative numbers are raised to 0, so they give page 1 as well.
        const std::size_t page = number ? std::max(0, std::atoi(number.text().c_str())) + 1 : 1;
        // A configured size below 1 is raised to 1; with 0 the pages would stay empty while more
        // entries were still announced.
        const std::size_t size = static_cast<std::size_t>(std::max(1, m_data.ldapPageSize));
        // With 25 hits and a size of 10, number 2 is page 3: first is 20, last is 25, and
        // hasMoreEntries is false. Both bounds are capped at the number of hits, so a page beyond
        // the end is an empty table and the iterators below stay in range.
        const std::size_t first = std::min(hits.size(), (page - 1) * size);
        const std::size_t last = std::min(hits.size(), first + size);
        const std::vector<std::vector<std::string>> shown(hits.begin() + first, hits.begin() + last);
        return {"UserLDAPIntegrationGetDirectoryListResponse", "",
                Table("ldapEntryTable", m_data.ldapHeadings, shown) +
                    Element("hasMoreEntries", Flag(last < hits.size()))};
    }

    SZRICommand AnywhereLocation(const SRequestCommand &command)
    {
        const std::string number = command.Child("phoneNumber");
        // The first location with exactly this text as its number is used, so the same number
        // written with other punctuation is not found.
        for (const SAnywhereLocationData &location : m_data.anywhereLocations)
            if (location.phoneNumber == number)
                return {"UserCalVoraAnywhereGetPhoneNumberResponse", "",
                        Element("description", location.description) +
                            Element("outboundAlternateNumber", location.outboundAlternateNumber) +
                            Element("isActive", Flag(location.isActive)) +
                            Element("calvoraCallControl", Flag(location.callControl)) +
                            Element("useDiversionInhibitor", Flag(location.diversionInhibitor)) +
                            Element("answerConfirmationRequired", Flag(location.answerConfirmation))};
        return ZRIErrorCommand(command.type, "[Error 4401] Location not found: " + number);
    }

    SZRICommand AnywherePortals(const SRequestCommand &)
    {
        std::vector<std::vector<std::string>> rows;
        // As in the directory table, the values must stay in the order of the headings below.
        for (const SAnywherePortalData &portal : m_data.anywherePortals)
            rows.push_back({portal.name, portal.phoneNumber, portal.extension, portal.language});
        return {"UserCalVoraAnywhereGetAvailablePortalListResponse", "",
                Table("portalTable", {"Portal Name", "Phone Number", "Extension", "Language"}, rows)};
    }

    SZRICommand VoicePortal(const SRequestCommand &command)
    {
        // This request identifies a group, so the check on the user alone would let a request for
        // another group through.
        if (!IsOwnGroup(command))
            return ZRIErrorCommand(command.type, "[Error 4010] Group not found");
        return {"GroupVoiceMessagingGroupGetVoicePortalResponse17sp4", "",
                "<serviceInstanceProfile>" + Element("name", "Voice Portal") +
                    Element("extension", m_data.voicePortalExtension) + "</serviceInstanceProfile>"};
    }

    SAccount &m_account;
    // Refers into m_account, so changes made through it are changes to the account.
    SDirectoryData &m_data;
};

} // namespace

// Called once for a whole document, and returns one document with the answers in the order of the
// commands, or nullopt when the first command is not served here or there is no command. Errors
// such as an unknown user count as answers.
std::optional<std::vector<std::string>> AnswerDirectoryCommand(const TelephonyScenario &scenario,
                                                               SAccount &account, const XmlDocument &document)
{
    DirectoryAnswers answers(account);
    std::vector<SZRICommand> commands;
    for (const SRequestCommand &command : Commands(document)) {
        std::optional<SZRICommand> answer = answers.Answer(command);
        if (!answer && commands.empty())
            return std::nullopt; // the first command is not a directory command
        // A command not served here that follows an answered one is dropped, so a document with
        // one known and one unknown command gets a single answer.
        if (answer)
            commands.push_back(std::move(*answer));
    }
    // Reached only when the document held no command elements, since the first command either
    // returns above or adds an answer.
    if (commands.empty())
        return std::nullopt;
    std::vector<std::string> documents; // not from a list, which would copy the document
    documents.push_back(scenario.ZRICommandsDocument(commands));
    return documents;
}

} // namespace testing_telephony
