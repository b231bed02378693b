#pragma once
// An ordered list of CContactDetails records that it owns: an answer fills it, a directory turns
// the records into contacts and then clears the list.

#include "core/ContactDetails.h"

#include <cstddef>
#include <vector>

class CContactList {
public:
    CContactList() = default;
    CContactList(const CContactList &) = delete;
    CContactList &operator=(const CContactList &) = delete;
    virtual ~CContactList();

    // Appends the record and takes ownership of it; a null record is ignored.
    void Add(CContactDetails *details);
    // Deletes every record and empties the list.
    void Clear();
    std::size_t GetCount() const { return m_entries.size(); }
    // The record at `index`; null for an index outside the list.
    CContactDetails *GetAt(std::size_t index) const;

private:
    static constexpr std::size_t kGrowBy = 512;
    std::vector<CContactDetails *> m_entries;
};
