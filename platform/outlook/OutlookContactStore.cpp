#include "platform/outlook/OutlookContactStore.h"

#include "platform/files/KnownFolders.h"
#include "platform/files/PrivateFile.h"

#include <fstream>

namespace platform::outlook {
namespace {

std::vector<std::string> SplitTabs(const std::string &line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

} // namespace

std::string ContactStorePath() { return UserDataFolder() + "/outlook/contacts.txt"; }

std::vector<SStoredContact> ReadContactStore(const std::string &path)
{
    std::vector<SStoredContact> contacts;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line.front() == '#')
            continue;
        const std::vector<std::string> fields = SplitTabs(line);
        SStoredContact contact;
        contact.defaultFolder = fields[0] == "D";
        for (std::size_t at = 1; at < fields.size() && at <= contact.values.size(); ++at)
            contact.values[at - 1] = fields[at];
        contacts.push_back(std::move(contact));
    }
    return contacts;
}

bool WriteContactStore(const std::vector<SStoredContact> &contacts, const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && !CreateFolderTree(path.substr(0, slash)))
        return false;
    std::FILE *file = ReplacePrivateFile(path);
    if (!file)
        return false;
    for (const SStoredContact &contact : contacts) {
        std::string line = contact.defaultFolder ? "D" : "-";
        for (const std::string &value : contact.values)
            line += "\t" + value;
        line += "\n";
        std::fputs(line.c_str(), file);
    }
    return std::fclose(file) == 0;
}

} // namespace platform::outlook
