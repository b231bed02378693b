#pragma once
// The combined search: it holds no data of its own and asks the server for nothing; the contact
// controller searches the directories of its search list and renders their results under this
// directory's name.

#include "directories/QXZRIServerContactDirectory.h"

class CQXSearchDirectory : public CQXZRIServerContactDirectory {
public:
    std::string GetName() override { return "SearchResults"; }
    void RequestDirectory() override {}
    int ProcessResponse(CGenericMessage *) override { return 0; }
};
