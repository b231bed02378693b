/*
 * Rebuilds the results from scratch at each Filter, so no match of an earlier text is left among
 * them.
 */
#include "directories/QXContactContainer.h"

void CQXContactContainer::Filter(const std::u16string &text)
{
    m_results.clear();
    const CQXContact::CSearchText searched(text); // once for all the contacts
    for (const CQXContact &contact : m_contacts)
        if (contact.Matches(searched))
            m_results.push_back(contact);
}

void CQXContactContainer::ClearAll()
{
    m_contacts.clear();
    m_results.clear();
}
