#pragma once
// The answer to the personal phone list request: its entries, each a name and a number.

#include "connection/ZRIXMLMessage.h"

#include <string>
#include <vector>

class CContactList;

struct SPersonalEntry {
    std::u16string entryName;
    std::string phoneNumber;
};

class CZRIPersonalDirectoryResponse : public CZRIXMLMessage {
public:
    CZRIPersonalDirectoryResponse();

    bool ParseXML() override;
    // Appends one new record per entry; nothing for a null list.
    virtual void GetContacts(CContactList *list) const;
    bool IsTableMissing() const { return m_tableMissing; }
    const std::vector<SPersonalEntry> &GetEntries() const { return m_entries; }

private:
    std::vector<SPersonalEntry> m_entries;
    bool m_tableMissing = false;
};
