/*
 * Reads and writes the tab-separated contact file. Reading splits each line into fields and fills
 * a record by position, so short lines are accepted and missing values stay empty. Writing puts
 * the fields back in the same positions and drops optional ones at the end that hold defaults.
 * Comments, blank lines and lines of an unknown kind are not in the records, so writing back what
 * was read loses them.
 */
#include "platform/outlook/OutlookContactStore.h"

#include "platform/files/KnownFolders.h"
#include "platform/files/PrivateFile.h"

#include <algorithm>
#include <fstream>
#include <utility>

namespace platform::outlook {
namespace {

// The kinds as the file writes them; the first is the default.
constexpr std::pair<EContactKind, const char *> kKinds[] = {{EContactKind::Contact, "contact"},
                                                            {EContactKind::DistributionList, "list"}};

const char *KindName(EContactKind kind)
{
    for (const auto &[each, name] : kKinds)
        if (each == kind)
            return name;
    // A kind missing from the table is written as the default.
    return kKinds[0].second;
}

} // namespace

std::vector<std::string> SplitTabs(const std::string &line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Each tab ends a field, even an empty one, so "a", two tabs and "b" give three fields. An
    // empty line gives one empty field, so the result always has a first element.
    while (true) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

std::string ContactStorePath() { return UserDataFolder() + "/outlook/contacts.txt"; }
std::string MapiLayoutPath() { return UserDataFolder() + "/outlook/mapi.txt"; }

std::vector<SStoredContact> ReadContactStore(const std::string &path, std::string *error)
{
    // Field 0 is the mark and 1 to 10 are the values, which puts the folder at 11 and the kind at
    // 12.
    constexpr std::size_t kFolderField = 1 + keContactValueCount;
    constexpr std::size_t kKindField = kFolderField + 1;
    std::vector<SStoredContact> contacts;
    std::ifstream file(path);
    std::string line;
    // Comments and blank lines are counted too, so the number matches the file. A file that cannot
    // be opened ends the loop at once.
    for (std::size_t number = 1; std::getline(file, line); ++number) {
        if (line.empty() || line.front() == '#')
            continue;
        const std::vector<std::string> fields = SplitTabs(line);
        SStoredContact contact;
        contact.line = number;
        contact.defaultFolder = fields[0] == "D";
        for (std::size_t at = 1; at < fields.size() && at <= contact.values.size(); ++at)
            contact.values[at - 1] = fields[at];
        if (fields.size() > kFolderField)
            contact.folder = fields[kFolderField];
        // An empty kind field means the default.
        if (fields.size() > kKindField && !fields[kKindField].empty()) {
            const auto kind = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const auto &each) {
                return fields[kKindField] == each.second;
            });
            if (kind == std::end(kKinds)) {
                // A text already in `error` is kept, so the caller passes it empty.
                if (error && error->empty())
                    *error =
                        "line " + std::to_string(number) + ": unknown kind \"" + fields[kKindField] + "\"";
                continue;
            }
            contact.kind = kind->first;
        }
        contacts.push_back(std::move(contact));
    }
    return contacts;
}

bool WriteContactStore(const std::vector<SStoredContact> &contacts, const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    // A bare file name has no folder to make.
    if (slash != std::string::npos && !CreateFolderTree(path.substr(0, slash)))
        return false;
    std::FILE *file = ReplacePrivateFile(path);
    if (!file)
        return false;
    for (const SStoredContact &contact : contacts) {
        // A list without a folder still gets an empty folder field, because the kind is found by
        // its position.
        std::string line = contact.defaultFolder ? "D" : "-";
        for (const std::string &value : contact.values)
            line += "\t" + value;
        // The optional values only where they say more than the default, so that files without
        // them read as before.
        if (contact.kind != EContactKind::Contact)
            line += "\t" + contact.folder + "\t" + KindName(contact.kind);
        else if (!contact.folder.empty())
            line += "\t" + contact.folder;
        line += "\n";
        std::fputs(line.c_str(), file);
    }
    // Closing writes out what is still buffered, so its result counts.
    return std::fclose(file) == 0;
}

} // namespace platform::outlook
