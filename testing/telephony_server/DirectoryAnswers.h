#pragma once
// The simulator's answers to the directory commands: group directory (both forms), personal
// phone list, the two speed-dial lists, basic and enhanced call logs (16 and 17sp4 forms) and
// their clearing, the server LDAP search page by page, Anywhere location details and portals,
// and the group's voice portal. Each command of a request document gets one answer command, in
// order, in one answer document. The account's directory data below is what the server holds;
// clearing call logs removes them from it.

#include <optional>
#include <string>
#include <vector>

class XmlDocument;

namespace testing_telephony {

struct SAccount;
class TelephonyScenario;

struct SGroupDirectoryRow {
    std::string name, number, extension, mobile, emailAddress, department;
};

struct SPhoneListEntry {
    std::string name, number;
};

struct SSpeedDialEntry {
    std::string speedCode, phoneNumber, description;
};

struct SCallLogRecord {
    std::string type; // "Placed", "Received" or "Missed"
    std::string callLogId, phoneNumber, name;
    std::string time;                              // as the server writes it: "2026-01-15T10:00:00.000Z"
    long long answerTime = 0, releaseTime = 0;     // milliseconds since the epoch, 0: not answered
    std::string presentationIndicator = "Allowed"; // of the calling party (received and missed calls)
    std::string countryCode = "1";
};

struct SAnywhereLocationData {
    std::string phoneNumber, description, outboundAlternateNumber;
    bool isActive = true, callControl = false, diversionInhibitor = false, answerConfirmation = false;
};

struct SAnywherePortalData {
    std::string name, phoneNumber, extension, language;
};

struct SDirectoryData {
    std::vector<SGroupDirectoryRow> groupDirectory = {
        {"Ann Smith", "5551", "51", "0791111111", "ann@example.com", "Sales"},
        {"Bo Jones", "5552", "52", "", "bo@example.com", "Support"},
    };
    std::vector<SPhoneListEntry> personalList = {{"Dentist", "0441234567"}};
    std::vector<SSpeedDialEntry> speedDial8 = {{"2", "5551", "Ann"}};
    std::string speedDialPrefix = "#";
    std::vector<SSpeedDialEntry> speedDial100 = {{"10", "0449876543", "Garage"}};
    bool speedDialsRefused = false; // both lists answered with an error (services not assigned)
    std::vector<SCallLogRecord> callLogs = {
        {"Placed", "p1", "5551", "Ann Smith", "2026-01-15T10:00:00.000Z", 1768471200000, 1768471290000},
        {"Received", "r1", "5552", "Bo Jones", "2026-01-15T11:00:00.000Z", 1768474800000, 1768474803000},
        {"Missed", "m1", "", "", "2026-01-15T12:00:00.000Z", 0, 0, "Anonymous"},
    };
    // The LDAP directory the server searches: headings, then rows of one text per heading.
    std::vector<std::string> ldapHeadings = {"Name", "Telephone", "Mail"};
    std::vector<std::vector<std::string>> ldapRows = {
        {"Carl Smith", "5561", "carl@example.com"},
        {"Dora Smith", "5562", ""},
        {"Eve Miller", "5563", "eve@example.com"},
    };
    int ldapPageSize = 2;
    std::vector<SAnywhereLocationData> anywhereLocations = {
        {"0791234567", "Mobile", "", true, true, false, true},
    };
    std::vector<SAnywherePortalData> anywherePortals = {{"Main portal", "0445550000", "5500", "English"}};
    std::string voicePortalExtension = "8000";
};

// The answer documents to the request, or nullopt when its first command is none of the commands
// above. The scenario writes the document frame.
std::optional<std::vector<std::string>>
AnswerDirectoryCommand(const TelephonyScenario &scenario, SAccount &account, const XmlDocument &document);

} // namespace testing_telephony
