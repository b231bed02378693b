#pragma once
// Where the session-bus transport reports a request it refused as malformed: one line per
// request, naming its sender. By default the line goes to standard error; a program with a log
// of its own installs its writer (any thread may call it).

#include <string>

using BusFaultLogWriter = void (*)(const std::string &line);

// Installs `writer` (null: standard error again).
void SetBusFaultLog(BusFaultLogWriter writer);
void ReportBusFault(const std::string &line);
