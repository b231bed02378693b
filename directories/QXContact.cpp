/*
 * Keeps a contact's named values as UTF-16: SetAttribute converts its UTF-8 input and goes through
 * SetAttributeBstr, so that either setter also drops the cached XML built from the old values.
 */
#include "directories/QXContact.h"

// UTF-8 to UTF-16 (narrow text is UTF-8 throughout), shared with the XML layer.
#include "platform/win/TextConversion.h"

CQXContact::CQXContact(const CQXContact &other) { *this = other; }

CQXContact &CQXContact::operator=(const CQXContact &other)
{
    m_fullName = other.m_fullName;
    m_department = other.m_department;
    m_description = other.m_description;
    m_attributes = other.m_attributes;
    m_cachedXml = other.m_cachedXml;
    return *this;
}

void CQXContact::SetAttribute(const std::string &name, const std::string &value)
{
    SetAttributeBstr(name, Utf8ToUtf16(value));
}

void CQXContact::SetAttributeBstr(const std::string &name, const std::u16string &value)
{
    m_attributes[name] = value;
    m_cachedXml.clear();
}

std::u16string CQXContact::GetAttributeBstr(const std::string &name) const
{
    // An absent name stays absent here: inserting an empty value for it would make two otherwise
    // equal contacts differ in operator==.
    auto found = m_attributes.find(name);
    return found == m_attributes.end() ? std::u16string() : found->second;
}

std::vector<std::string> CQXContact::GetAttributeNames() const
{
    std::vector<std::string> names;
    for (const auto &[name, value] : m_attributes)
        names.push_back(name);
    return names;
}
