#pragma once
// Points the state root (logs, received files) of a fuzz run at a private temporary folder,
// removed when the run ends.

#include "platform/files/KnownFolders.h"

#include <cstdlib>
#include <filesystem>
#include <string>

inline void UsePrivateStateRoot()
{
    static std::string root = (std::filesystem::temp_directory_path() / "qx-fuzz-XXXXXX").string();
    if (!::mkdtemp(root.data()))
        std::abort();
    ::setenv(platform::kStateRootVariable, root.c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    });
}
