#pragma once
// What the contact controller drives every directory through, whatever its source.

#include "core/QXContact.h"
#include "platform/sync/Waitable.h"

#include <string>
#include <vector>

class IQXContactDirectory {
public:
    virtual std::string GetName() = 0;
    // Starts a search. The event is signalled once the results are ready; it belongs to the
    // directory: the caller waits on it and never closes it.
    virtual HANDLE PerformSearch(const std::u16string &text) = 0;
    // A copy of the results of the last search.
    virtual std::vector<CQXContact> GetResults() = 0;
    // Asks a running search to end now.
    virtual void CancelSearch() = 0;
    // Drops what the directory holds, so that its next search fetches the data again.
    virtual void ClearResults() = 0;
    virtual ~IQXContactDirectory() = default;
};
