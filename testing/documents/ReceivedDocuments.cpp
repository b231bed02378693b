/*
 * Builds XML documents of the two protocols by joining strings. KTPDocument and ZRIDocument write
 * the frame around a body, and the call update and the group directory are bodies put into them.
 * The password request writes its own frame. No text is escaped on the way, so callers hand in
 * text that is already valid inside XML.
 */
#include "testing/documents/ReceivedDocuments.h"

namespace testing_documents {
namespace {

// The declaration fits the bytes used below: \xE9 and \xFC are single letters in ISO-8859-1 and
// would not be valid UTF-8 as they stand.
constexpr const char *kDeclaration = "<?xml version='1.0' encoding='ISO-8859-1'?>\n";

std::string Element(const std::string &name, const std::string &text)
{
    return "<" + name + ">" + text + "</" + name + ">";
}

} // namespace

// With the prefix "c" the document starts <c:QuorvelDocument xmlns:c="C" ...>; with none it has no
// namespace at all. The command inside has no prefix and so no namespace in both forms.
std::string KTPDocument(const std::string &commandType, const std::string &data, const std::string &protocol,
                        const std::string &rootPrefix)
{
    const std::string root = rootPrefix.empty() ? "QuorvelDocument" : rootPrefix + ":QuorvelDocument";
    const std::string declaration = rootPrefix.empty() ? "" : " xmlns:" + rootPrefix + "=\"C\"";
    // The parentheses make a std::string first; kDeclaration + "<" would add two character
    // pointers, which does not compile.
    return kDeclaration + ("<" + root + declaration + " protocol=\"" + protocol + "\" version=\"14.0\">") +
           "<command commandType=\"" + commandType + "\"><commandData>" + data + "</commandData></command></" +
           root + ">";
}

std::string ZRIDocument(const std::string &type, const char *echo, const std::string &body)
{
    // A null echo leaves the attribute out, while "" writes echo="".
    const std::string echoAttribute = echo ? " echo=\"" + std::string(echo) + "\"" : "";
    // The session id and the command carry xmlns="", which takes them out of the root's default
    // namespace "C".
    return kDeclaration + ("<QuorvelDocument protocol=\"ZRI\" xmlns=\"C\" xmlns:xsi=\"" +
                           std::string(kXsiNamespace) + "\">") +
           "<sessionId xmlns=\"\">10.1.2.3,1382952217,1702910012345</sessionId>" + "<command" + echoAttribute +
           " xsi:type=\"" + type + "\" xmlns=\"\">" + body + "</command></QuorvelDocument>";
}

// Index 3 gives callId "callhalf-3:0", extTrackingId "3:1" and the number "+414455563".
std::string CallUpdateDocument(int index)
{
    const std::string n = std::to_string(index);
    // The space after \xE9 also ends the escape; a hex digit placed right behind it would be read
    // as part of it.
    const std::string call =
        "<call callId=\"callhalf-" + n + ":0\" extTrackingId=\"" + n + ":1\">" + Element("state", "1") +
        Element("releaseCause", "0") + Element("personality", "2") +
        Element("startTime", "1702910012" + n) + "<remoteParty>" + Element("remoteName", "Ren\xE9 Aebischer " + n) +
        Element("remoteNumber", "+41445556" + n) + Element("remoteCountryCode", "41") +
        Element("remoteUserId", "raebischer" + n + "@example.test") + "</remoteParty>" +
        Element("addressOfRecord", "2001@example.test") + "</call>";
    return KTPDocument("callUpdate",
                       "<user userType=\"CallClient\" userUid=\"7f3a2c18-55e0-4d2b-9f0e-" + n + "\">" + call + "</user>");
}

// Row 0 has the extension 2000, row 1 has 2001. With rows at 0 the table has its headings only.
std::string GroupDirectoryDocument(int rows)
{
    std::string table = "<directoryTable>";
    for (const char *heading : {"Name", "Number", "Extension", "Mobile", "Email Address", "Department"})
        table += Element("colHeading", heading);
    for (int row = 0; row < rows; ++row) {
        const std::string r = std::to_string(row);
        // The cells follow the order of the headings above.
        table += "<row>" + Element("col", "M\xFCller, Anna " + r) + Element("col", "+4144555" + r) +
                 Element("col", std::to_string(2000 + row)) + Element("col", "+4179555" + r) +
                 Element("col", "anna.mueller" + r + "@example.test") + Element("col", "Sales &amp; Support") +
                 "</row>";
    }
    table += "</directoryTable>";
    return ZRIDocument("GroupPhoneDirectoryGetListResponse18", "GroupPhoneDirectoryGetListRequest18", table);
}

std::string PasswordModifyRequestDocument(const std::string &oldPassword, const std::string &newPassword)
{
    // Not made by ZRIDocument, because the frame differs: the xsi prefix is declared on the
    // command itself, and the command stays in the default namespace "C".
    return kDeclaration + std::string("<QuorvelDocument protocol=\"ZRI\" xmlns=\"C\">") +
           "<sessionId xmlns=\"\">10.1.2.3,1382952217</sessionId>" +
           "<command xsi:type=\"PasswordModifyRequest\" echo=\"PasswordModifyRequest\" xmlns:xsi=\"" +
           kXsiNamespace + "\">" + Element("userId", "alice@example.test") + Element("oldPassword", oldPassword) +
           Element("newPassword", newPassword) + "</command></QuorvelDocument>";
}

} // namespace testing_documents
