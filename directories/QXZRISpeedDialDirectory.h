#pragma once
// The user's two speed-dial lists (8 and 100 entries), fetched once and then searched locally.
// The document encloses each entry in an element named after its list.

#include "directories/QXZRIServerContactDirectory.h"

class CQXZRISpeedDialDirectory : public CQXZRIServerContactDirectory {
public:
    std::string GetName() override { return "QXSpeedDial"; }
    void RequestDirectory() override;
    int ProcessResponse(CGenericMessage *message) override;
    // The 100-entry list's dialling prefix from the last answer; empty before the first.
    std::string GetPrefix();

protected:
    std::string WrapperOf(const CQXContact &contact) const override;

private:
    std::string m_prefix;
};
