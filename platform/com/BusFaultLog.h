#pragma once
// Where the session-bus transport reports what it refused or gave up: a request it received
// malformed (naming its sender), a request or answer of this process too large to send, a call
// whose answer did not come in time (naming its peer); one line each. By default the line goes to
// standard error; a program with a log of its own installs its writer (any thread may call it).

#include <string>

using BusFaultLogWriter = void (*)(const std::string &line);

// Installs `writer` (null: standard error again).
void SetBusFaultLog(BusFaultLogWriter writer);
void ReportBusFault(const std::string &line);
