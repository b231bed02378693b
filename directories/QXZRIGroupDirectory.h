#pragma once
// The group's phone directory, fetched once and then searched locally.

#include "directories/QXZRIServerContactDirectory.h"

class CQXZRIGroupDirectory : public CQXZRIServerContactDirectory {
public:
    std::string GetName() override { return "QXGroupDirectory"; }
    void RequestDirectory() override;
    int ProcessResponse(CGenericMessage *message) override;
};
