#pragma once
// The answers to both speed-dial lists, read into contact records: kind 0 for the 8-entry list,
// kind 1 (with the list's dialling prefix) for the 100-entry list. An error answer to either
// list sets that list's rejection flag.

#include "connection/ZRIXMLMessage.h"
#include "core/ContactDetails.h"

#include <string>
#include <vector>

class CContactList;

class CZRIGetSpeedDialResponse : public CZRIXMLMessage {
public:
    CZRIGetSpeedDialResponse();

    bool ParseXML() override;
    // Appends a copy of each entry and then forgets the entries, so a second call appends
    // nothing; nothing for a null list.
    void GetContacts(CContactList *list);
    std::string GetPrefix() const { return m_prefix; }
    bool IsSpeedDial8Rejected() const { return m_speedDial8Rejected; }
    bool IsSpeedDial100Rejected() const { return m_speedDial100Rejected; }

private:
    void ReadEntries(const XmlNode &command, int kind);

    std::vector<CContactDetails> m_entries;
    std::string m_prefix;
    bool m_speedDial8Rejected = false;
    bool m_speedDial100Rejected = false;
};
