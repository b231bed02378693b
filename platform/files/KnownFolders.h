#pragma once
// Where machine and user state live. Normally the XDG base directories of the user and a
// machine folder; when the environment variable QX_STATE_ROOT names a folder, all of it
// (registry files, per-user folders) moves below that folder, so that tests and demos run
// isolated from each other and from the real user.

#include <string>

namespace platform {

constexpr const char *kStateRootVariable = "QX_STATE_ROOT";

// The folder named by QX_STATE_ROOT, or "" when it is unset or empty.
std::string StateRoot();

// Per-user data ($XDG_DATA_HOME, else ~/.local/share; <root>/user/data under a state root).
std::string UserDataFolder();
// Per-user settings ($XDG_CONFIG_HOME, else ~/.config; <root>/user/config under a state root).
std::string UserConfigFolder();
// Machine-wide state written by the installer (/var/lib/qx-vistrel; <root>/machine under a root).
std::string MachineStateFolder();

// The folder above the running program's own folder: the installation folder of a program that
// lies in its bin/ (the layout the build and an installation share). "" when it cannot be told.
std::string ProgramParentFolder();

// Creates `path` with every missing parent (mode 0700 for new folders); true when it exists.
bool CreateFolderTree(const std::string &path);
bool FolderExists(const std::string &path);

// True when `name` can serve as a single folder name inside a parent: not empty, not "." or
// "..", no "/" or "\" and no NUL. Outside text that becomes a folder name is checked with it.
bool IsSafeFolderName(const std::string &name);

} // namespace platform
