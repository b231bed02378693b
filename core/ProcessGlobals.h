#pragma once
// Process-wide objects of the system: made on first use (so no static-initialisation order can
// bite), live until process exit. Texts and tables are only read after start-up; the strings
// are written by the owners named beside them.

#include "platform/sync/CriticalSection.h"

#include <array>
#include <string>

// Level names of the log, by level 0..4; the first four are padded to seven characters.
const std::array<std::string, 5> &LogLevelNames();

// The installation folder, set by SetBaseDirectory; "" until then.
std::string &BaseDirectoryString();

// Lock of the log file.
CCriticalSection &LogLock();
// Lock of the XML traffic log file.
CCriticalSection &TrafficLogLock();
