/*
 * Builds the display texts of the version record from its fields and a string resource.
 */
#include "core/VersionInfo.h"

#include "core/ResourceLoader.h"

std::string SVersionInfo::GetProductVersionText() const
{
    return ResourceLoader::GetString(kProductNameStringId) + " " + m_friendlyVersion + " " + m_buildName;
}

std::string SVersionInfo::GetBuildText() const
{
    std::string build;
    // "20.0.29" has dots at 2 and 4, giving "29"; "20.0" leaves the build empty.
    const size_t firstDot = m_version.find('.');
    if (firstDot != std::string::npos) {
        const size_t secondDot = m_version.find('.', firstDot + 1);
        if (secondDot != std::string::npos)
            build = m_version.substr(secondDot + 1);
    }
    return "[Build: " + build + ", Revision: " + m_revision + "]";
}
