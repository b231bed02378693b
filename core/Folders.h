#pragma once
// The two folder trees of the system. The installation folder (base directory) holds "conf"
// (templates and images), "bin" and "help"; the per-user application folder holds "logs" and,
// per profile, "profiles/<profile>/conf/images". Paths use "/"; a "\" given by a caller (a
// registry value written on another system) is turned into "/".
// With an empty file name each path function returns the folder itself followed by "/".

#include <string>

std::string GetConfFilePath(const std::string &file);
std::string GetBinFilePath(const std::string &file);
std::string GetHelpFilePath(const std::string &file);
// Creates the logs folder with its parents, then returns its path joined with `file`.
std::string GetLogFilePath(const std::string &file);
// The same path without making the folder, for a file written often: the caller turns to
// GetLogFilePath only when the folder turns out to be missing.
std::string GetLogFilePathUnchecked(const std::string &file);
// The file in the profile's conf folder; creates nothing. Returns "" for an unsafe profile name.
std::string GetProfileConfFilePath(const std::string &file, const std::string &profile);

// The per-user data folder (the XDG data home); "" when it cannot be found.
std::string GetKnownFolderPath();
// The per-user application folder: data folder + "/QuorVel/QX Vistrel Enterprise".
std::string GetUserApplicationFolder();
// Creates the per-user application folder with its parents, then returns its path joined with
// `file`.
std::string GetUserApplicationFilePath(const std::string &file);

// Creates the profile's conf and images folders and copies every file of the installation's
// conf/images into it, replacing earlier copies. A profile name (the telephony user name) that
// is not a single safe folder name ("", ".", "..", separators) is refused: nothing is created
// and false is returned.
bool CreateProfileFolder(const std::string &profile);

// Stores the base directory ("\" turned into "/", one trailing "/" removed) and creates it with
// every missing parent, then the logs, conf and bin folders.
void SetBaseDirectory(const std::string &directory);
const std::string &GetBaseDirectory();
