/*
 * Keeps the list of bands and their shown state in a text file, one band a line, and rereads it
 * for each request instead of caching it. Read and Write take no lock themselves; the public
 * methods hold m_lock around them, so the read, change and write in Set are one step.
 */
#include "hosts/browser/BrowserLayout.h"

#include "hosts/browser/BrowserRegistry.h"

#include "platform/files/KnownFolders.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace browser_host {

CBrowserLayout::CBrowserLayout()
{
    const std::string folder = platform::UserDataFolder() + "/standins";
    platform::CreateFolderTree(folder);
    m_path = folder + "/browser.layout";
}

std::vector<SLayoutEntry> CBrowserLayout::Read() const
{
    std::vector<SLayoutEntry> entries;
    std::ifstream file(m_path);
    // Before the first write, the registered toolbar bands, all shown, are the layout.
    if (!file) {
        for (const CLSID &clsid : RegisteredToolbarBands())
            entries.push_back({clsid, true});
        return entries;
    }
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::string name;
        std::string state;
        words >> name >> state;
        // Lines that do not start with a GUID are skipped. Only the word "hidden" hides a band; a
        // missing or other state means shown.
        if (const auto clsid = GuidFromString(name))
            entries.push_back({*clsid, state != "hidden"});
    }
    return entries;
}

void CBrowserLayout::Write(const std::vector<SLayoutEntry> &entries) const
{
    const std::string temporary = m_path + ".new";
    {
        std::ofstream file(temporary, std::ios::trunc);
        for (const SLayoutEntry &entry : entries)
            file << GuidToString(entry.clsid) << (entry.shown ? " shown\n" : " hidden\n");
    }
    // The inner scope has closed the file by now, so its buffered text is written out before it
    // replaces the old one.
    std::filesystem::rename(temporary, m_path);
}

std::vector<SLayoutEntry> CBrowserLayout::Entries() const
{
    std::lock_guard lock(m_lock);
    return Read();
}

void CBrowserLayout::Set(const CLSID &clsid, bool shown)
{
    std::lock_guard lock(m_lock);
    auto entries = Read();
    auto found = std::find_if(entries.begin(), entries.end(), [&](const SLayoutEntry &e) { return e.clsid == clsid; });
    // The whole list is written back, defaults included: with A and B registered and no file yet,
    // hiding B stores A shown and B hidden.
    if (found == entries.end())
        entries.push_back({clsid, shown});
    else
        found->shown = shown;
    Write(entries);
}

void CBrowserLayout::Replace(const std::vector<SLayoutEntry> &entries)
{
    std::lock_guard lock(m_lock);
    Write(entries);
}

} // namespace browser_host
