#pragma once
// Event of the session model (subject 1).
//
// Update types: 0 the KTP state changed (source tag 4, new state and reason); 1 the ZRI state
// changed (new state; the language code once logged in); 2 the server reported its version.

#include "core/StateChangedEvent.h"

#include <string>

class CSessionModelUpdated : public IStateChangedEvent {
public:
    int GetUpdateType() const { return m_updateType; }
    void SetUpdateType(int updateType) { m_updateType = updateType; }
    // 4 for events made by a KTP state change.
    int GetSource() const { return m_source; }
    void SetSource(int source) { m_source = source; }
    int GetState() const { return m_state; }
    void SetState(int state) { m_state = state; }
    int GetReason() const { return m_reason; }
    void SetReason(int reason) { m_reason = reason; }
    std::string GetServerVersion() const { return m_serverVersion; }
    void SetServerVersion(const std::string &serverVersion) { m_serverVersion = serverVersion; }
    std::string GetLanguageCode() const { return m_languageCode; }
    void SetLanguageCode(const std::string &languageCode) { m_languageCode = languageCode; }

private:
    // Every sender sets the type; -1 until then, a value no observer acts on.
    int m_updateType = -1;
    int m_source = 0;
    int m_state = 0;
    int m_reason = 0;
    std::string m_serverVersion;
    std::string m_languageCode;
};
