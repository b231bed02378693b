#pragma once
// The state of the session with the telephony server: the credentials of the current login, the
// session key of the registration, the server's version, the user's language and the states of
// both protocols (0 logged out, 1 logging in, 2 up, 3 logging out, 4 retry, 5 failed).
// Observers receive CSessionModelUpdated (subject 1).
//
// The login thread, the user-interface thread and the socket reader thread all change it, so
// every field is read and written under one lock; observers are called after it is released,
// so an observer may read the model or start the next step of the conversation.

#include "core/Subject.h"
#include "platform/sync/CriticalSection.h"

#include <string>

class CSessionModel : public CSubject {
public:
    static constexpr int kSubjectId = 1;

    enum ELinkState {
        keLinkLoggedOut = 0,
        keLinkLoggingIn = 1,
        keLinkUp = 2,
        keLinkLoggingOut = 3,
        keLinkRetry = 4,
        keLinkFailed = 5,
    };
    // The update types of CSessionModelUpdated.
    enum EUpdateType { kKTPStateChanged = 0, kZRIStateChanged = 1, kServerVersionChanged = 2 };
    // The source tag of the events a KTP state change makes.
    static constexpr int kKTPStateSource = 4;

    CSessionModel();

    // Stores the state; notifies (type 0, with the reason) only when the state changed, so a
    // second failure is not reported with its own reason.
    void SetKTPState(int state, int reason);
    // Stores the state and always notifies (type 1); on reaching 2 the language code is first
    // normalised and travels with the event.
    void SetZRIState(int state);
    // Stores the text and notifies (type 2).
    void SetServerVersion(const std::string &version);

    int GetKTPState() const;
    int GetZRIState() const;
    std::string GetServerVersion() const;

    void SetUserId(const std::string &value);
    std::string GetUserId() const;
    void SetPassword(const std::string &value);
    std::string GetPassword() const;
    void SetApplicationId(const std::string &value);
    std::string GetApplicationId() const;
    void SetSessionKey(const std::string &value);
    std::string GetSessionKey() const;
    void SetLanguageCode(const std::string &value);
    std::string GetLanguageCode() const;

    // The code the user interface uses for a language the server names: the main languages get
    // their usual country, Spanish other than plain "es" becomes "es_ES", others stay.
    static std::string NormaliseLanguage(const std::string &code);

private:
    void Store(std::string &field, const std::string &value);
    std::string Read(const std::string &field) const;

    mutable CCriticalSection m_lock;
    std::string m_userId;
    std::string m_password;
    std::string m_applicationId;
    std::string m_sessionKey;
    std::string m_serverVersion = "11.0";
    std::string m_languageCode;
    int m_ktpState = keLinkLoggedOut;
    int m_zriState = keLinkLoggedOut;
};
