#pragma once
// The toolbars' per-user History values (whether the user hid a bar, whether a bar is still to be
// shown once). Read and written as 4-byte numbers; a key that cannot be opened or a value that
// cannot be read gives the default, a failed write is ignored.

#include <string>

namespace toolbar_history {

inline constexpr const char *kKey = "SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\History";

int Read(const std::string &valueName, int defaultValue);
void Write(const std::string &valueName, int value);

} // namespace toolbar_history
