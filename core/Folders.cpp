/*
 * Builds paths by joining text onto one of two roots, the stored base directory or the per-user
 * data folder. The conf, bin and help paths read the base directory at each call, so they follow
 * the latest SetBaseDirectory, while strings handed out earlier keep the old root.
 */
#include "core/Folders.h"

#include "core/ProcessGlobals.h"
#include "platform/files/KnownFolders.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string WithSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string LogsFolder() { return GetUserApplicationFolder() + "/logs"; }
std::string ConfFolder() { return GetBaseDirectory() + "/conf"; }
std::string BinFolder() { return GetBaseDirectory() + "/bin"; }

std::string ProfileConfFolder(const std::string &profile)
{
    return GetUserApplicationFolder() + "/profiles/" + profile + "/conf";
}

} // namespace

const std::string &GetBaseDirectory() { return BaseDirectoryString(); }

std::string GetConfFilePath(const std::string &file) { return ConfFolder() + "/" + file; }

std::string GetBinFilePath(const std::string &file) { return BinFolder() + "/" + file; }

std::string GetHelpFilePath(const std::string &file) { return GetBaseDirectory() + "/help/" + file; }

std::string GetKnownFolderPath() { return platform::UserDataFolder(); }

std::string GetUserApplicationFolder()
{
    std::string dataFolder = GetKnownFolderPath();
    // The config folder becomes the root only when no data folder is found.
    if (dataFolder.empty())
        dataFolder = platform::UserConfigFolder();
    return dataFolder + "/QuorVel/QX Vistrel Enterprise";
}

std::string GetUserApplicationFilePath(const std::string &file)
{
    platform::CreateFolderTree(GetUserApplicationFolder());
    return GetUserApplicationFolder() + "/" + file;
}

std::string GetLogFilePath(const std::string &file)
{
    platform::CreateFolderTree(LogsFolder());
    return GetLogFilePathUnchecked(file);
}

std::string GetLogFilePathUnchecked(const std::string &file) { return LogsFolder() + "/" + file; }

std::string GetProfileConfFilePath(const std::string &file, const std::string &profile)
{
    // Checked before joining, because a name such as ".." would lead out of the profiles folder.
    if (!platform::IsSafeFolderName(profile))
        return "";
    return ProfileConfFolder(profile) + "/" + file;
}

bool CreateProfileFolder(const std::string &profile)
{
    if (!platform::IsSafeFolderName(profile))
        return false;
    // Creating this deepest folder also creates the profile's conf folder above it.
    const std::string images = ProfileConfFolder(profile) + "/images";
    if (!platform::CreateFolderTree(images))
        return false;

    // If the source folder cannot be opened, the loop ends before its first pass and the result is
    // still true: success promises the folders, not the images.
    std::error_code error;
    for (fs::directory_iterator it(GetConfFilePath("images"), error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        std::error_code copyError; // a failed copy is skipped; the next file is copied
        fs::copy_file(it->path(), fs::path(images) / it->path().filename(),
                      fs::copy_options::overwrite_existing, copyError);
    }
    return true;
}

void SetBaseDirectory(const std::string &directory)
{
    std::string base = WithSlashes(directory);
    // The size test keeps a lone "/" intact; "C:\App\" ends up as "C:/App".
    if (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // Stored before the loop because ConfFolder and BinFolder read it; otherwise they would name
    // folders under the previous base.
    BaseDirectoryString() = base;

    for (const std::string &folder : {base, LogsFolder(), ConfFolder(), BinFolder()})
        platform::CreateFolderTree(folder);
}
