#include "directories/QXContactContainer.h"

void CQXContactContainer::Filter(const std::u16string &text)
{
    m_results.clear();
    for (const CQXContact &contact : m_contacts)
        if (contact.Matches(text))
            m_results.push_back(contact);
}

void CQXContactContainer::ClearAll()
{
    m_contacts.clear();
    m_results.clear();
}
