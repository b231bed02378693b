/*
 * Plays the telephony server for one account: it takes a request's text and returns the documents
 * to send back, possibly none. Answer parses the text, takes m_lock and goes by the protocol
 * attribute to AnswerKTP or AnswerZRI. Both logins run in two steps, a nonce request and then a
 * digest made with that nonce, which is kept per connection in SConnectionNonces. The test's
 * setters change the same state under m_lock. The ZRI document builders take only m_sessionIdLock,
 * because they run while Answer holds m_lock.
 */
#include "testing/telephony_server/TelephonyScenario.h"

#include "core/SecurityManager.h"
#include "platform/xml/XmlDocument.h"

#include <random>
#include <string_view>

namespace testing_telephony {

namespace {

constexpr const char *kDeclaration = "<?xml version='1.0' encoding='ISO-8859-1'?>\n";
// Closes the element that ZRIDocumentHead opens, so the two must change together.
constexpr std::string_view kDocumentTail = "</QuorvelDocument>";

// The text of the first element of that local name ("" when none).
std::string Text(const XmlDocument &document, const std::string &name)
{
    XmlNode node = document.selectSingleNode("//*[local-name()='" + name + "']");
    return node ? node.text() : "";
}

// Looks only at the first element of that name; a missing element and a missing attribute both
// give "".
std::string Attribute(const XmlDocument &document, const std::string &element, const std::string &name)
{
    XmlNode node = document.selectSingleNode("//*[local-name()='" + element + "']");
    return node ? node.getAttribute(name).value_or("") : "";
}

std::string Element(const std::string &name, const std::string &text)
{
    return "<" + name + ">" + EscapeXml(text) + "</" + name + ">";
}

// Two random numbers written in decimal one after the other, so the length varies from call to
// call.
std::string NewNonce()
{
    std::random_device random;
    return std::to_string(random()) + std::to_string(random());
}

// The MD5 hex of the nonce, a colon and the SHA-1 hex of the password. Both protocols compare it
// as exact text, so a client must use the same order and the same letter case.
std::string Digest(const std::string &password, const std::string &nonce)
{
    return CSecurityManager::GetMD5Hex(nonce + ":" + CSecurityManager::GetSHA1Hex(password));
}

} // namespace

// Works on raw text only: text that is already escaped gets its ampersands escaped again.
// Apostrophes pass unchanged, so an attribute holding the result must be in double quotes.
std::string EscapeXml(const std::string &text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

TelephonyScenario::TelephonyScenario(SAccount account) : m_account(std::move(account)) {}

bool TelephonyScenario::IsRegistered() const
{
    std::lock_guard lock(m_lock);
    return m_registered;
}

bool TelephonyScenario::IsLoggedIn() const
{
    std::lock_guard lock(m_lock);
    return m_loggedIn;
}

// Holds for every later registerRequest, even with the right password, until an empty cause lifts
// it.
void TelephonyScenario::RefuseRegistration(const std::string &failureCause)
{
    std::lock_guard lock(m_lock);
    m_registrationRefusal = failureCause;
}

void TelephonyScenario::IgnoreRegisterAuthentication(bool ignore)
{
    std::lock_guard lock(m_lock);
    m_ignoreRegisterAuthentication = ignore;
}

// Each accepted registration is followed by an unRegister with this reason; an empty reason turns
// that off.
void TelephonyScenario::LogOutEveryRegistration(const std::string &logoutReason)
{
    std::lock_guard lock(m_lock);
    m_registrationLogout = logoutReason;
}

// Counts accepted registrations, including those logged out again at once by
// LogOutEveryRegistration.
int TelephonyScenario::RegistrationCount() const
{
    std::lock_guard lock(m_lock);
    return m_registrations;
}

// Used up by the next ZRI document whose first command has this type; AnswerKTP does not look at
// it. A second call before that replaces the summary.
void TelephonyScenario::FailNext(const std::string &command, const std::string &summaryEnglish)
{
    std::lock_guard lock(m_lock);
    m_failures[command] = summaryEnglish;
}

// Takes effect once, however often it was set before the request arrives. If FailNext is set for
// the same type too, the first request gets no answer and the second gets the error.
void TelephonyScenario::SilenceNext(const std::string &command)
{
    std::lock_guard lock(m_lock);
    m_silenced.insert(command);
}

void TelephonyScenario::SetPasswordExpiresDays(const std::string &days)
{
    std::lock_guard lock(m_lock);
    m_account.passwordExpiresDays = days;
}

std::vector<std::pair<std::string, std::string>> TelephonyScenario::PasswordChanges() const
{
    std::lock_guard lock(m_lock);
    return m_passwordChanges;
}

// Only the version is escaped here. The command and data go in as they are, so callers must pass
// finished markup.
std::string TelephonyScenario::KTPDocument(const std::string &version, const std::string &command,
                                           const std::string &data)
{
    return std::string(kDeclaration) + "<QuorvelDocument protocol=\"KTP\" version=\"" + EscapeXml(version) +
           "\"><command commandType=\"" + command + "\"><commandData>" + data +
           "</commandData></command></QuorvelDocument>";
}

std::string TelephonyScenario::ZRIDocument(const std::string &type, const std::string &attributes,
                                           const std::string &content) const
{
    return ZRICommandsDocument(SZRICommand{type, attributes, content}.Text());
}

// The document's text up to its commands; the commands and "</QuorvelDocument>" follow.
std::string TelephonyScenario::ZRIDocumentHead() const
{
    std::string sessionId;
    {
        // The session id has its own lock because m_lock is already held when AnswerZRI builds a
        // document.
        std::lock_guard lock(m_sessionIdLock);
        sessionId = m_sessionId;
    }
    return std::string(kDeclaration) + "<QuorvelDocument protocol=\"ZRI\" version=\"" +
           EscapeXml(m_account.serverVersion) +
           "\" xmlns=\"C\" xmlns:c=\"C\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<sessionId xmlns=\"\">" +
           EscapeXml(sessionId) + "</sessionId>";
}

// Made in one block: a directory answer is megabytes, and each copy of it would be the
// simulator's time within the client's measured wait.
std::string TelephonyScenario::ZRICommandsDocument(const std::string &commands) const
{
    const std::string head = ZRIDocumentHead();
    std::string document;
    document.reserve(head.size() + commands.size() + kDocumentTail.size());
    document.append(head).append(commands).append(kDocumentTail);
    return document;
}

std::string TelephonyScenario::ZRICommandsDocument(const std::vector<SZRICommand> &commands) const
{
    const std::string head = ZRIDocumentHead();
    // Adds up the exact length first, so that the appends below fit into the one reserved block.
    std::size_t size = head.size() + kDocumentTail.size();
    for (const SZRICommand &command : commands)
        size += command.TextSize();
    std::string document;
    document.reserve(size);
    document.append(head);
    for (const SZRICommand &command : commands)
        command.AppendText(document);
    document.append(kDocumentTail);
    return document;
}

std::string TelephonyScenario::ErrorDocument(const std::string &echo, const std::string &summaryEnglish) const
{
    return ZRICommandsDocument(ZRIErrorCommand(echo, summaryEnglish).Text());
}

namespace {
constexpr std::string_view kCommandOpen = "<command xsi:type=\"";
// Starts with the quote that ends the type attribute. AppendText splits the text after this first
// character to put the command's own attributes in between.
constexpr std::string_view kCommandNamespace = "\" xmlns=\"\">";
constexpr std::string_view kCommandClose = "</command>";
} // namespace

// Must count the same pieces as AppendText writes; the split namespace text counts once as a
// whole. A mismatch would not change the text, only the size reserved for it.
std::size_t SZRICommand::TextSize() const
{
    return kCommandOpen.size() + type.size() + attributes.size() + kCommandNamespace.size() + content.size() +
           kCommandClose.size();
}

// The attributes follow the type's closing quote directly, so they must bring their own leading
// space, as in " echo=...". Type, attributes and content are written unescaped.
void SZRICommand::AppendText(std::string &text) const
{
    text.append(kCommandOpen).append(type).append(kCommandNamespace.substr(0, 1)).append(attributes);
    text.append(kCommandNamespace.substr(1)).append(content).append(kCommandClose);
}

std::string SZRICommand::Text() const
{
    std::string text;
    text.reserve(TextSize());
    AppendText(text);
    return text;
}

// Escapes both arguments itself, so callers pass raw text. The one summary fills both summary
// elements.
SZRICommand ZRIErrorCommand(const std::string &echo, const std::string &summaryEnglish)
{
    return {"c:ErrorResponse", " echo=\"" + EscapeXml(echo) + "\" type=\"Error\"",
            Element("summary", summaryEnglish) + Element("summaryEnglish", summaryEnglish)};
}

// The nonces are used under the lock that Answer takes, as every connection's are.
std::vector<std::string> TelephonyScenario::Answer(const std::string &text)
{
    // Calls through this overload share one pair of nonces, so a challenge from one call is still
    // valid in the next.
    return Answer(text, m_ownNonces);
}

std::vector<std::string> TelephonyScenario::Answer(const std::string &text, SConnectionNonces &nonces)
{
    XmlDocument document = XmlDocument::Create();
    // Text that does not parse gets no answer and leaves the state as it was.
    if (!document.loadXML(text))
        return {};
    // Held while either handler runs, so requests from different connections are answered one at a
    // time. The handlers must not call the public methods that take m_lock.
    std::lock_guard lock(m_lock);
    // Anything not marked KTP, including a document without a protocol, is treated as ZRI.
    if (Attribute(document, "QuorvelDocument", "protocol") == "KTP")
        return AnswerKTP(Attribute(document, "command", "commandType"), text, nonces);
    return AnswerZRI(Attribute(document, "command", "xsi:type"), text, nonces);
}

std::vector<std::string> TelephonyScenario::AnswerKTP(const std::string &command, const std::string &text,
                                                      SConnectionNonces &nonces)
{
    XmlDocument document = XmlDocument::Create();
    document.loadXML(text);
    const std::string id = Text(document, "id");
    const std::string &version = m_account.serverVersion;
    if (command == "registerAuthentication") {
        if (m_ignoreRegisterAuthentication)
            return {};
        if (id != m_account.user)
            return {KTPDocument(version, "responseAuthentication", "<failure failureCause=\"UnknownID\"/>")};
        // Replaces an earlier nonce, so only the latest challenge on the connection can be
        // answered.
        nonces.ktp = NewNonce();
        return {KTPDocument(version, "responseAuthentication",
                            "<user>" + Element("id", id) + "</user>" + Element("nonce", nonces.ktp))};
    }
    if (command == "registerRequest") {
        // The nonce must not be empty: a registerRequest without a preceding challenge fails even
        // if its digest was made over an empty nonce.
        m_registered = id == m_account.user && !nonces.ktp.empty() &&
                       Text(document, "securePassword") == Digest(m_account.password, nonces.ktp);
        // Cleared whether or not the digest matched, so each further attempt needs a new
        // registerAuthentication.
        nonces.ktp.clear();
        // The test's refusal comes before the result of the password check. With a right digest
        // and a refusal set, m_registered is true up to here and the next statement makes it
        // false.
        const std::string cause = !m_registrationRefusal.empty() ? m_registrationRefusal
                                  : m_registered                 ? ""
                                                                 : "IncorrectPassword";
        m_registered = m_registered && cause.empty();
        if (!m_registered)
            return {KTPDocument(version, "registerResponse",
                                "<user>" + Element("id", id) + "</user><failure failureCause=\"" +
                                    EscapeXml(cause) + "\"/>")};
        ++m_registrations;
        std::vector<std::string> answers = {KTPDocument(version, "registerResponse",
                                                        "<user userUid=\"" + EscapeXml(m_account.userUid) + "\">" +
                                                            Element("id", id) + "</user>")};
        // The client gets two documents for one request, the acceptance and then the logout, and
        // the count above stays raised.
        if (!m_registrationLogout.empty()) {
            m_registered = false;
            answers.push_back(KTPDocument(version, "unRegister",
                                          "<user userUid=\"" + EscapeXml(m_account.userUid) +
                                              "\" userLogoutReason=\"" + EscapeXml(m_registrationLogout) + "\"/>"));
        }
        return answers;
    }
    // Gets no answer: the command falls through to the empty return at the end.
    if (command == "unRegister")
        m_registered = false;
    if (command == "callAction")
        return m_calls.Answer(document, version);
    return {};
}

std::vector<std::string> TelephonyScenario::AnswerZRI(const std::string &type, const std::string &text,
                                                      SConnectionNonces &nonces)
{
    XmlDocument document = XmlDocument::Create();
    document.loadXML(text);
    const std::string userId = Text(document, "userId");
    {
        std::lock_guard lock(m_sessionIdLock);
        // Stored before any answer is built, so that ZRIDocumentHead repeats the id of the request
        // being answered. A request without one sets it to "".
        m_sessionId = Text(document, "sessionId");
    }
    // Recorded before the silence and failure checks, so PasswordChanges also lists attempts that
    // got no answer, an error or a refusal.
    if (type == "PasswordModifyRequest")
        m_passwordChanges.emplace_back(Text(document, "oldPassword"), Text(document, "newPassword"));
    if (m_silenced.erase(type))
        return {};
    if (auto failure = m_failures.find(type); failure != m_failures.end()) {
        // Copied first, because erasing the entry destroys the string it holds.
        std::string summary = failure->second;
        m_failures.erase(failure);
        return {ErrorDocument(type, summary)};
    }
    // Comes after the FailNext check, so FailNext replaces the whole document with one error,
    // while ServiceAnswers::FailService affects single commands within it.
    if (auto services = m_services.Answer(*this, document, type); !services.empty())
        return services;
    if (type == "AuthenticationRequest") {
        nonces.zri = NewNonce();
        return {ZRIDocument("AuthenticationResponse", "",
                            Element("userId", userId) + Element("nonce", nonces.zri) +
                                Element("passwordAlgorithm", "MD5"))};
    }
    if (type == "LoginRequest" || type == "LoginRequest14sp4") {
        // Both login forms share this check. A failed attempt also ends an earlier login, since
        // the result overwrites m_loggedIn.
        m_loggedIn = userId == m_account.user && !nonces.zri.empty() &&
                     Text(document, "signedPassword") == Digest(m_account.password, nonces.zri);
        nonces.zri.clear();
        if (!m_loggedIn)
            return {ErrorDocument(type, "[Error 4962] Invalid password")};
        if (type == "LoginRequest")
            return {ZRIDocument("LoginResponse", "",
                                Element("userId", userId) + Element("locale", m_account.locale))};
        return {ZRIDocument("LoginResponse14sp4", "",
                            Element("loginType", "User") + Element("locale", m_account.locale) +
                                Element("encoding", "ISO-8859-1") + Element("groupId", m_account.groupId) +
                                Element("serviceProviderId", m_account.serviceProviderId) +
                                Element("isEnterprise", "true") + Element("userDomain", "example.com"))};
    }
    if (type == "UserGetLoginInfoRequest") {
        std::string content = Element("userId", userId);
        // With no days set the element is left out altogether, not sent empty.
        if (!m_account.passwordExpiresDays.empty())
            content += Element("passwordExpiresDays", m_account.passwordExpiresDays);
        return {ZRIDocument("UserGetLoginInfoResponse", "", content)};
    }
    if (type == "LogoutRequest") {
        m_loggedIn = false;
        return {};
    }
    if (type == "PasswordModifyRequest") {
        if (Text(document, "oldPassword") != m_account.password)
            return {ErrorDocument(type, "[Error 4962] Invalid password")};
        // Later digests in both protocols are checked against the new password.
        m_account.password = Text(document, "newPassword");
        return {ZRIDocument("c:SuccessResponse", " echo=\"PasswordModifyRequest\"", "")};
    }
    if (type == "SystemSoftwareVersionGetRequest")
        return {ZRIDocument("SystemSoftwareVersionGetResponse", "",
                            Element("version", m_account.softwareVersion))};
    if (type == "SystemActivatableFeatureGetListRequest") {
        std::string rows;
        // Each row has three columns: the id, a name made from it and the active flag, so id "7"
        // gives 7, Feature 7 and true or false.
        for (const auto &[id, active] : m_account.features)
            rows += "<row>" + Element("col", id) + Element("col", "Feature " + id) +
                    Element("col", active ? "true" : "false") + "</row>";
        return {ZRIDocument("SystemActivatableFeatureGetListResponse", "",
                            "<activatableFeatureTable>" + rows + "</activatableFeatureTable>")};
    }
    // The account is passed by reference because clearing call logs changes it. Only nullopt
    // passes the document on; a returned list ends the search even if it is empty.
    if (auto answers = AnswerDirectoryCommand(*this, m_account, document))
        return *answers;
    // Gives the bare commands, so the frame is added here. A type that no handler takes gets no
    // answer.
    if (std::optional<std::string> commands = m_serviceModify.Answer(document))
        return {ZRICommandsDocument(*commands)};
    return {};
}

} // namespace testing_telephony
