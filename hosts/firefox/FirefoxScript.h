#pragma once
// The scripts of qx-firefox-host, one step a line, run against a CFirefoxScriptHost:
//
//   call EXPORT ARGUMENT...        an export with its arguments (numbers, texts; for
//                                  OnActionCompleteCallBack the window whose callback goes, 0
//                                  for a null pointer): call RequestSearch "ann lee" 2
//   window [CALLBACKS]             opens the next window: its callback registered CALLBACKS
//                                  times (default 1), then Initialize
//   close WINDOW                   Disconnect for the window
//   expect WINDOW EVENT [TEXT]     serves the loop until the window's callback has received the
//                                  event (with that text), or fails after the time-out
//   wait MS                        serves the loop for MS milliseconds
//   keepalive MS                   KeepSPAlive from the loop every MS milliseconds (0 stops)
//   unload                         closes the library, whatever windows are open
//
// Blank lines and lines that begin with "#" are skipped. A line is parsed whole before any of it
// runs: a line that cannot be parsed ends the script with status 2, a step that fails with 1.

#include "hosts/firefox/FirefoxScriptHost.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace firefox_host {

struct SScriptStep {
    enum class EKind { Call, Window, Close, Expect, Wait, KeepAlive, Unload };
    EKind kind = EKind::Call;
    const SExport *exported = nullptr; // Call
    std::vector<SArgument> arguments;  // Call
    int number = 0;                    // Window: callbacks; Close, Expect: the window; Wait, KeepAlive: ms
    std::string event;                 // Expect
    std::optional<std::u16string> text; // Expect
};

class CFirefoxScript {
public:
    static constexpr int kPassed = 0;
    static constexpr int kStepFailed = 1;
    static constexpr int kMalformed = 2;

    CFirefoxScript(CFirefoxScriptHost &host, DWORD expectMilliseconds)
        : m_host(host), m_expectMilliseconds(expectMilliseconds)
    {
    }

    // The step of one line (none for a blank line or a comment); false with `error`.
    static bool Parse(const std::string &line, std::optional<SScriptStep> &step, std::string &error);
    // Runs the lines of `input` until its end, a line that cannot be parsed or a step that fails;
    // the exit status, and on failure "line N: ..." to `errors`.
    int Run(std::istream &input, std::ostream &errors);

private:
    void RunStep(const SScriptStep &step);

    CFirefoxScriptHost &m_host;
    const DWORD m_expectMilliseconds;
};

} // namespace firefox_host
