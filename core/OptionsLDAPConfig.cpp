#include "core/OptionsLDAPConfig.h"

namespace {
constexpr char kEntrySeparator = '\\';
constexpr char kNameSeparator = '|';
} // namespace

void COptionsLDAPConfig::ClearAttributeList() { m_attributes.clear(); }

void COptionsLDAPConfig::AddAttributeMapping(const std::string &first, const std::string &second)
{
    if (first.empty() && second.empty())
        return;
    if (!m_attributes.empty())
        m_attributes += kEntrySeparator;
    m_attributes += first;
    m_attributes += kNameSeparator;
    m_attributes += second;
}

std::vector<COptionsLDAPConfig::AttributeMapping> COptionsLDAPConfig::GetAttributeMappings() const
{
    std::vector<AttributeMapping> mappings;
    size_t start = 0;
    while (true) {
        const size_t end = m_attributes.find(kEntrySeparator, start);
        AttributeMapping mapping = ParseAttributeMapping(m_attributes.substr(start, end - start));
        if (!mapping.first.empty() || !mapping.second.empty())
            mappings.push_back(std::move(mapping));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return mappings;
}

COptionsLDAPConfig::AttributeMapping COptionsLDAPConfig::ParseAttributeMapping(const std::string &entry)
{
    const size_t bar = entry.find(kNameSeparator);
    if (bar == std::string::npos)
        return {};
    AttributeMapping mapping{entry.substr(0, bar), entry.substr(bar + 1)};
    if (mapping.second.empty())
        mapping.second = mapping.first;
    return mapping;
}
