#pragma once
// The telephony server's side of both protocols, as a scenario: it answers each document the
// client sends. KTP: registerAuthentication gets a nonce, registerRequest is accepted when its
// securePassword is the digest of the account's password with that nonce; call actions are
// answered by the line of CallAnswers.h. ZRI: the authentication gets a nonce, the login is
// accepted when its signedPassword matches. A nonce signs once, on the connection it was given
// to (SConnectionNonces): two programs of the user that log in at the same time each sign their
// own. Then the login info, logout, software version and
// activatable features; the directory commands of DirectoryAnswers.h, the services query
// (ServiceAnswers.h) and service settings changes (ServiceModifyAnswers.h). Any ZRI command can
// be made to fail once with an error answer.

#include "testing/telephony_server/CallAnswers.h"
#include "testing/telephony_server/DirectoryAnswers.h"
#include "testing/telephony_server/ServiceAnswers.h"
#include "testing/telephony_server/ServiceModifyAnswers.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace testing_telephony {

struct SAccount {
    std::string user = "alice@example.com";
    std::string password = "secret";
    std::string serverVersion = "17.0";
    std::string softwareVersion = "17.sp4.197";
    std::string userUid = "uid-4711";
    std::string groupId = "Group1";
    std::string serviceProviderId = "Provider1";
    std::string locale = "en_US";
    std::string passwordExpiresDays; // no element when empty
    std::vector<std::pair<std::string, bool>> features = {{"34345", true}, {"51625", false}};
    SDirectoryData directory; // directories, speed dials, call logs, LDAP, Anywhere, voice portal
};

// One command of a ZRI answer: its type, the attributes written after xsi:type (each with its
// leading blank) and its content.
struct SZRICommand {
    std::string type;
    std::string attributes;
    std::string content;

    std::string Text() const;
    // The text's length, and the text appended to `text`.
    std::size_t TextSize() const;
    void AppendText(std::string &text) const;
};

// The error command that answers the request `echo`.
SZRICommand ZRIErrorCommand(const std::string &echo, const std::string &summaryEnglish);

class TelephonyScenario {
public:
    // The nonces one client connection was given by each protocol's authentication and has not
    // signed with yet. The connection's owner keeps them; the scenario reads and changes them
    // only inside Answer.
    struct SConnectionNonces {
        std::string ktp;
        std::string zri;
    };

    explicit TelephonyScenario(SAccount account = {});

    // The documents that answer one document that came on the connection of `nonces`, in order
    // (none for some).
    std::vector<std::string> Answer(const std::string &document, SConnectionNonces &nonces);
    // The same for a caller that is the scenario's only client: the nonces are the scenario's own.
    std::vector<std::string> Answer(const std::string &document);
    // The next ZRI command of this xsi:type is answered by a "c:ErrorResponse" echoing it.
    void FailNext(const std::string &command, const std::string &summaryEnglish);
    // The next ZRI command of this xsi:type gets no answer at all.
    void SilenceNext(const std::string &command);

    // What the login information says from now on ("" for no element), as after the account's
    // password was changed.
    void SetPasswordExpiresDays(const std::string &days);
    // Every password change asked for, as (old password, new password), answered or not.
    std::vector<std::pair<std::string, std::string>> PasswordChanges() const;

    // Every registerRequest is refused with this failure cause (as the server words it) until
    // it is set back to "".
    void RefuseRegistration(const std::string &failureCause);
    // registerAuthentication goes unanswered while this is on, as from a server that hangs.
    void IgnoreRegisterAuthentication(bool ignore);
    // Every accepted registration is followed at once by an unRegister with this logout reason
    // (as the server words it, "ForceLogoutR" asks for a new login) until it is set back to "".
    void LogOutEveryRegistration(const std::string &logoutReason);
    // Registrations accepted so far.
    int RegistrationCount() const;

    // The account's service settings, as the services query reads them.
    ServiceAnswers &Services() { return m_services; }

    // The answers to service settings changes, and the services made to fail.
    ServiceModifyAnswers &ServiceModify() { return m_serviceModify; }

    // The line: answers to call actions, and incoming calls on demand.
    CallAnswers &Calls() { return m_calls; }

    bool IsRegistered() const;
    bool IsLoggedIn() const;

    // Documents the server may send on its own.
    static std::string KTPDocument(const std::string &version, const std::string &command,
                                   const std::string &data);
    std::string ZRIDocument(const std::string &type, const std::string &attributes,
                            const std::string &content) const;
    std::string ErrorDocument(const std::string &echo, const std::string &summaryEnglish) const;
    // A ZRI answer holding the command elements given.
    std::string ZRICommandsDocument(const std::string &commands) const;
    std::string ZRICommandsDocument(const std::vector<SZRICommand> &commands) const;

private:
    std::string ZRIDocumentHead() const;
    std::vector<std::string> AnswerKTP(const std::string &command, const std::string &document,
                                       SConnectionNonces &nonces);
    std::vector<std::string> AnswerZRI(const std::string &type, const std::string &document,
                                       SConnectionNonces &nonces);

    mutable std::mutex m_lock;
    SAccount m_account;
    SConnectionNonces m_ownNonces; // of the one-argument Answer's caller
    // Read by the document builders, which tests call from their own threads.
    mutable std::mutex m_sessionIdLock;
    std::string m_sessionId;
    bool m_registered = false;
    bool m_loggedIn = false;
    std::string m_registrationRefusal;
    bool m_ignoreRegisterAuthentication = false;
    std::string m_registrationLogout;
    int m_registrations = 0;
    std::map<std::string, std::string> m_failures;
    std::set<std::string> m_silenced;
    std::vector<std::pair<std::string, std::string>> m_passwordChanges;
    ServiceAnswers m_services;
    ServiceModifyAnswers m_serviceModify;
    CallAnswers m_calls;
};

// Text escaped for an XML element or attribute value.
std::string EscapeXml(const std::string &text);

} // namespace testing_telephony
