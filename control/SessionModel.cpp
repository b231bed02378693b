/*
 * Holds the values of one login session and tells observers when a protocol state or the server
 * version changes. The plain text fields go through Store and Read, each of which locks for a
 * single copy. The three setters that notify store their value under the lock, then call Notify
 * once it is released. Credentials, session key and language change silently; the language reaches
 * observers only with the event for ZRI state 2, so it has to be stored before that state is set.
 */
#include "control/SessionModel.h"

#include "core/SessionModelUpdated.h"

#include <iterator>

namespace {

struct SLanguage {
    const char *prefix;
    const char *code;
};

// By the first two characters of the server's code; Spanish is handled apart.
const SLanguage kLanguages[] = {
    {"en", "en_US"}, {"fr", "fr_FR"}, {"de", "de_DE"}, {"it", "it_IT"}, {"zh", "zh_CN"},
};

} // namespace

CSessionModel::CSessionModel() : CSubject(kSubjectId) {}

std::string CSessionModel::NormaliseLanguage(const std::string &code)
{
    // Case counts and the rest of the code does not: "en_GB" gives "en_US", "es_MX" gives "es_ES",
    // while "pt_BR", "EN" and an empty code come back unchanged.
    const std::string prefix = code.substr(0, 2);
    if (prefix == "es")
        return code == "es" ? code : "es_ES";
    for (const SLanguage &language : kLanguages) {
        if (prefix == language.prefix)
            return language.code;
    }
    return code;
}

void CSessionModel::SetKTPState(int state, int reason)
{
    {
        CSingleLock lock(&m_lock);
        // Comparing and storing under one lock means two threads that report the same state cause
        // one event. The reason is not stored; it exists only in that event.
        if (m_ktpState == state)
            return;
        m_ktpState = state;
    }
    CSessionModelUpdated event;
    event.SetUpdateType(kKTPStateChanged);
    event.SetSource(kKTPStateSource);
    event.SetState(state);
    event.SetReason(reason);
    Notify(&event);
}

void CSessionModel::SetZRIState(int state)
{
    CSessionModelUpdated event;
    event.SetUpdateType(kZRIStateChanged);
    event.SetState(state);
    {
        CSingleLock lock(&m_lock);
        m_zriState = state;
        if (state == keLinkUp) {
            // The result is written back, and normalising it again changes nothing, so reaching
            // state 2 repeatedly is harmless.
            m_languageCode = NormaliseLanguage(m_languageCode);
            event.SetLanguageCode(m_languageCode);
        }
    }
    Notify(&event);
}

void CSessionModel::SetServerVersion(const std::string &version)
{
    Store(m_serverVersion, version);
    CSessionModelUpdated event;
    event.SetUpdateType(kServerVersionChanged);
    event.SetServerVersion(version);
    Notify(&event);
}

int CSessionModel::GetKTPState() const
{
    CSingleLock lock(&m_lock);
    return m_ktpState;
}

int CSessionModel::GetZRIState() const
{
    CSingleLock lock(&m_lock);
    return m_zriState;
}

std::string CSessionModel::GetServerVersion() const { return Read(m_serverVersion); }

void CSessionModel::SetUserId(const std::string &value) { Store(m_userId, value); }
std::string CSessionModel::GetUserId() const { return Read(m_userId); }
void CSessionModel::SetPassword(const std::string &value) { Store(m_password, value); }
std::string CSessionModel::GetPassword() const { return Read(m_password); }
void CSessionModel::SetApplicationId(const std::string &value) { Store(m_applicationId, value); }
std::string CSessionModel::GetApplicationId() const { return Read(m_applicationId); }
void CSessionModel::SetSessionKey(const std::string &value) { Store(m_sessionKey, value); }
std::string CSessionModel::GetSessionKey() const { return Read(m_sessionKey); }
void CSessionModel::SetLanguageCode(const std::string &value) { Store(m_languageCode, value); }
std::string CSessionModel::GetLanguageCode() const { return Read(m_languageCode); }

void CSessionModel::Store(std::string &field, const std::string &value)
{
    CSingleLock lock(&m_lock);
    field = value;
}

std::string CSessionModel::Read(const std::string &field) const
{
    CSingleLock lock(&m_lock);
    // The returned copy is made before the lock's destructor runs, so no caller sees a
    // half-written text.
    return field;
}
