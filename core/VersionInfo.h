#pragma once
// The application version shown on the about page (a plain record), filled when the user
// settings are loaded.

#include <string>

// Id of the product's display name in the string tables.
inline constexpr int kProductNameStringId = 10100;

class SVersionInfo {
public:
    std::string GetProductName() const { return m_productName; }
    void SetProductName(const std::string &value) { m_productName = value; }
    std::string GetFriendlyVersion() const { return m_friendlyVersion; }
    void SetFriendlyVersion(const std::string &value) { m_friendlyVersion = value; }
    std::string GetVersion() const { return m_version; }
    void SetVersion(const std::string &value) { m_version = value; }
    std::string GetRevision() const { return m_revision; }
    void SetRevision(const std::string &value) { m_revision = value; }
    std::string GetBuildName() const { return m_buildName; }
    void SetBuildName(const std::string &value) { m_buildName = value; }

    // The product name of the current language (string 10100), the friendly version and the build
    // name, separated by blanks.
    std::string GetProductVersionText() const;
    // "[Build: <build>, Revision: <revision>]", the build being the part of the version after
    // its second "." (empty when it has fewer than two).
    std::string GetBuildText() const;

private:
    std::string m_productName;
    std::string m_friendlyVersion;
    std::string m_version; // three dotted numbers, such as 20.0.29
    std::string m_revision;
    std::string m_buildName;
};
