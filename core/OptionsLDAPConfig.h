#pragma once
// Options of the direct LDAP directory. The attribute list is one text of entries separated by
// "\", each entry two names joined by "|" (the remote attribute, then the contact attribute).
// A name's own "%", "\" and "|" are stored as "%25", "%5C" and "%7C", so that whatever was typed
// into a name reads back as typed.

#include <string>
#include <utility>
#include <vector>

class COptionsLDAPConfig {
public:
    using AttributeMapping = std::pair<std::string, std::string>;

    COptionsLDAPConfig() = default;
    COptionsLDAPConfig(const COptionsLDAPConfig &) = default;
    COptionsLDAPConfig &operator=(const COptionsLDAPConfig &) = default;
    virtual ~COptionsLDAPConfig() = default;

    // 0: no direct LDAP directory; 1 or 2: configured and searched.
    int GetConnectionType() const { return m_connectionType; }
    void SetConnectionType(int value) { m_connectionType = value; }
    std::string GetDirectoryName() const { return m_directoryName; }
    void SetDirectoryName(const std::string &value) { m_directoryName = value; }
    int GetDirectoryPort() const { return m_directoryPort; }
    void SetDirectoryPort(int value) { m_directoryPort = value; }
    std::string GetSearchBase() const { return m_searchBase; }
    void SetSearchBase(const std::string &value) { m_searchBase = value; }
    int GetRecursiveSearch() const { return m_recursiveSearch; }
    void SetRecursiveSearch(int value) { m_recursiveSearch = value; }
    int GetUseSSL() const { return m_useSSL; }
    void SetUseSSL(int value) { m_useSSL = value; }
    int GetRequireAuthentication() const { return m_requireAuthentication; }
    void SetRequireAuthentication(int value) { m_requireAuthentication = value; }
    std::string GetLogin() const { return m_login; }
    void SetLogin(const std::string &value) { m_login = value; }
    std::string GetPassword() const { return m_password; }
    void SetPassword(const std::string &value) { m_password = value; }
    std::string GetSearchFilter() const { return m_searchFilter; }
    void SetSearchFilter(const std::string &value) { m_searchFilter = value; }
    std::string GetAttributes() const { return m_attributes; }
    void SetAttributes(const std::string &value) { m_attributes = value; }

    void ClearAttributeList();
    // Appends "first|second" (after a "\" when the list is not empty), each name escaped; two
    // empty names add nothing.
    void AddAttributeMapping(const std::string &first, const std::string &second);
    // The pairs of the list in order, without those whose two names are empty.
    std::vector<AttributeMapping> GetAttributeMappings() const;
    // One entry: without "|" two empty names; otherwise the texts before and after the first
    // "|", unescaped, the second being a copy of the first when nothing follows the "|".
    static AttributeMapping ParseAttributeMapping(const std::string &entry);

private:
    int m_connectionType = 0;
    std::string m_directoryName;
    int m_directoryPort = 0;
    std::string m_searchBase;
    int m_recursiveSearch = 0;
    int m_useSSL = 0;
    int m_requireAuthentication = 0;
    std::string m_login;
    std::string m_password; // plain; the registry holds it encrypted
    std::string m_searchFilter;
    std::string m_attributes;
};
