#pragma once
// The Anywhere portals: the rows of each portalTable of the portal list answer, by the columns
// headed exactly "Portal Name", "Phone Number", "Extension" and "Language".

#include "connection/ZRIXMLMessage.h"
#include "core/ServiceVYConfig.h"

#include <vector>

class CZRIAnywhereGetPortalListResponse : public CZRIXMLMessage {
public:
    CZRIAnywhereGetPortalListResponse();

    bool ParseXML() override;
    std::vector<SVYPortal> GetPortals() const { return m_portals; }

private:
    void ReadTable(const XmlNode &table);

    std::vector<SVYPortal> m_portals;
};
