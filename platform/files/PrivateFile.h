#pragma once
// Files that only their user may read: logs, trust and certificate files, received documents.

#include <cstdio>
#include <string>

namespace platform {

// fopen() for a per-user file: `mode` is "w", "a", "r+", "w+" or "a+" (a "b" is allowed and
// ignored). A file it creates gets mode 0600, and a file it opens for writing is set to 0600.
// Returns nullptr (errno set) when the file cannot be opened or the mode is not one of these.
std::FILE *OpenPrivateFile(const std::string &path, const char *mode);

} // namespace platform
