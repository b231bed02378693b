#pragma once
// What the browser loads, read from the machine hive as the browser reads it: the toolbar bands
// are the value names of the toolbar key (their data is ignored), the helper objects the sub-key
// names of the helper objects' key. Names that are no class id are skipped.

#include "platform/com/ComTypes.h"

#include <vector>

namespace browser_host {

inline constexpr const char *kToolbarKey = "Software\\Microsoft\\Internet Explorer\\Toolbar";
inline constexpr const char *kHelperObjectsKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";

std::vector<CLSID> RegisteredToolbarBands();
std::vector<CLSID> RegisteredHelperObjects();

} // namespace browser_host
