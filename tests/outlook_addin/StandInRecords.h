#pragma once
// The Outlook stand-in's record as the in-process tests of the add-in's parts read it: how long it
// is now, and the lines added since, kept when they begin with one of the given members.

#include "hosts/outlook/OutlookFiles.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace standin_records {

inline std::size_t RecordCount() { return outlook_host::Files().Records().size(); }

inline std::vector<std::string> RecordsSince(std::size_t from, std::initializer_list<const char *> members)
{
    const std::vector<std::string> records = outlook_host::Files().Records();
    std::vector<std::string> kept;
    for (std::size_t at = from; at < records.size(); ++at)
        for (const char *member : members)
            if (records[at].rfind(member, 0) == 0) {
                kept.push_back(records[at]);
                break;
            }
    return kept;
}

} // namespace standin_records
