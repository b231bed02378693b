/*
 * Owns heap records in insertion order; pointers obtained from GetAt dangle after Clear or
 * destruction.
 */
#include "core/ContactList.h"

CContactList::~CContactList() { Clear(); }

void CContactList::Add(CContactDetails *details)
{
    if (!details)
        return;
    // Capacity grows by at least 512 slots: a full 512-entry list reserves 1024.
    if (m_entries.size() == m_entries.capacity())
        m_entries.reserve(m_entries.size() + kGrowBy);
    m_entries.push_back(details);
}

void CContactList::Clear()
{
    for (CContactDetails *details : m_entries)
        delete details;
    m_entries.clear();
}

CContactDetails *CContactList::GetAt(std::size_t index) const
{
    return index < m_entries.size() ? m_entries[index] : nullptr;
}
