/*
 * Builds folder paths as strings and checks or creates folders on disk. The user and machine
 * lookups read the state root again on each call and turn to the XDG variables or the fixed
 * machine folder when it is empty. They create nothing, so a caller about to write there needs
 * CreateFolderTree first.
 */
#include "platform/files/KnownFolders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string Environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

std::string HomeFolder()
{
    std::string home = Environment("HOME");
    if (!home.empty())
        return home;
    // Reached when HOME is unset or empty; the password entry of the real user id comes next.
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/tmp";
}

// An XDG variable counts only when it holds an absolute path.
std::string XdgFolder(const char *variable, const char *homeRelative)
{
    std::string value = Environment(variable);
    if (!value.empty() && value.front() == '/')
        return value;
    return HomeFolder() + "/" + homeRelative;
}

} // namespace

std::string ProgramParentFolder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute())
        return "";
    // The first parent_path drops the program's name, the second its folder: /opt/x/bin/tool gives
    // /opt/x.
    return program.parent_path().parent_path().string();
}

std::string StateRoot() { return Environment(kStateRootVariable); }

std::string UserDataFolder()
{
    const std::string root = StateRoot();
    return root.empty() ? XdgFolder("XDG_DATA_HOME", ".local/share") : root + "/user/data";
}

std::string UserConfigFolder()
{
    const std::string root = StateRoot();
    return root.empty() ? XdgFolder("XDG_CONFIG_HOME", ".config") : root + "/user/config";
}

std::string MachineStateFolder()
{
    const std::string root = StateRoot();
    return root.empty() ? std::string("/var/lib/qx-vistrel") : root + "/machine";
}

bool FolderExists(const std::string &path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

bool CreateFolderTree(const std::string &path)
{
    if (path.empty())
        return false;
    // Walk the path and create each missing level, so every new folder gets our mode.
    std::string partial;
    std::size_t position = 0;
    while (position != std::string::npos) {
        // Searching one past the last slash skips a leading one: /a/b yields /a, then the whole
        // path once find returns npos.
        position = path.find('/', position + 1);
        partial = path.substr(0, position);
        if (!partial.empty() && !FolderExists(partial))
            ::mkdir(partial.c_str(), 0700);
    }
    // A failed mkdir does not stop the walk; this check decides, so a folder another process made
    // meanwhile counts.
    return FolderExists(path);
}

bool IsSafeFolderName(const std::string &name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

} // namespace platform
