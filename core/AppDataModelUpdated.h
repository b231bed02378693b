#pragma once
// Event of the application data model (subject 3) and of the service model (subject 5).
//
// Update types: 0 the service settings changed (read them from the service configuration);
// 11 the user options were saved (the event carries a copy); 12 the search history was saved;
// 13 a service response arrived (the event points to it; the sender keeps ownership).

#include "core/OptionsConfig.h"
#include "core/StateChangedEvent.h"

class CGenericMessage;

class CAppDataModelUpdated : public IStateChangedEvent {
public:
    int GetUpdateType() const { return m_updateType; }
    void SetUpdateType(int updateType) { m_updateType = updateType; }
    bool ResetUpdateType()
    {
        m_updateType = 0;
        return true;
    }

    void GetOptionsConfig(COptionsConfig &options) const { options = m_options; }
    void SetOptionsConfig(const COptionsConfig &options) { m_options = options; }

    CGenericMessage *GetResponse() const { return m_response; }
    void SetResponse(CGenericMessage *response) { m_response = response; }

private:
    // Every sender sets it; -1 until then, a value no observer acts on.
    int m_updateType = -1;
    COptionsConfig m_options;
    CGenericMessage *m_response = nullptr;
};
