#pragma once
// The user's personal phone list, fetched once and then searched locally.

#include "directories/QXZRIServerContactDirectory.h"

class CQXZRIPersonalDirectory : public CQXZRIServerContactDirectory {
public:
    std::string GetName() override { return "QXPersonalDirectory"; }
    void RequestDirectory() override;
    int ProcessResponse(CGenericMessage *message) override;
};
