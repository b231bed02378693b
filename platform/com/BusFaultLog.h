#pragma once
// Where the session-bus transport reports a request it refused as malformed (beyond a bound of
// BusWire.h, or not what its operation expects): one line per request, naming its sender. The
// request itself is answered at once with E_INVALIDARG, so its caller does not wait. By default
// the line goes to standard error; a program with a log of its own installs its writer (the
// server program writes it to its log; any thread may call it).

#include <string>

using BusFaultLogWriter = void (*)(const std::string &line);

// Installs `writer` (null: standard error again).
void SetBusFaultLog(BusFaultLogWriter writer);
void ReportBusFault(const std::string &line);
