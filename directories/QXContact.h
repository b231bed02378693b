#pragma once
// One entry of any directory: five dedicated display fields and a map of named values. The map
// is ordered by byte-wise comparison of the names. The dedicated fields and the map are kept
// apart; a directory that fills a contact sets both.

#include <map>
#include <string>
#include <vector>

class CQXContact {
public:
    CQXContact() = default;
    // Copies FullName, Department, Description, the attributes and the cached XML; the first and
    // last names of the copy stay as they were (consumers of copies read them from the attributes).
    CQXContact(const CQXContact &other);
    CQXContact &operator=(const CQXContact &other);
    virtual ~CQXContact() = default;

    // Stores the UTF-8 value as wide text under `name`, replacing an earlier value.
    void SetAttribute(const std::string &name, const std::string &value);
    void SetAttributeBstr(const std::string &name, const std::u16string &value);
    // The value; empty when the name is absent.
    std::u16string GetAttributeBstr(const std::string &name) const;
    std::vector<std::string> GetAttributeNames() const;

    void SetFirstName(const std::u16string &text) { m_firstName = text; }
    void SetLastName(const std::u16string &text) { m_lastName = text; }
    void SetFullName(const std::u16string &text) { m_fullName = text; }
    void SetDepartment(const std::u16string &text) { m_department = text; }
    void SetDescription(const std::u16string &text) { m_description = text; }
    const std::u16string &GetFirstName() const { return m_firstName; }
    const std::u16string &GetLastName() const { return m_lastName; }
    const std::u16string &GetFullName() const { return m_fullName; }

    // Equal when both attribute maps hold the same names with equal values; the dedicated fields
    // are not compared.
    bool operator==(const CQXContact &other) const { return m_attributes == other.m_attributes; }

private:
    std::u16string m_firstName;
    std::u16string m_lastName;
    std::u16string m_fullName;
    std::u16string m_department;
    std::u16string m_description;
    std::map<std::string, std::u16string> m_attributes;
    std::u16string m_cachedXml; // empty: the next request builds the XML again
};
