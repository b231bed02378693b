#pragma once
// What the Firefox host's tests share: the test library, its journal and its export list, and
// the arguments a test hands an export.

#include "tests/hosts/firefox/test_library/FirefoxTestLibrary.h"

#include "hosts/firefox/FirefoxExports.h"
#include "platform/sync/Waitable.h"
#include "testing/support/StateRootFixture.h"

#include <string>
#include <vector>

namespace firefox_host_tests {

constexpr const char *kLibrary = QX_FIREFOX_TEST_LIBRARY;
constexpr const char *kExportList = QX_SOURCE_DIR "/tests/hosts/firefox/test_library/FirefoxTestLibrary.exports";

inline firefox_host::SArgument Number(int number) { return {number, {}}; }
inline firefox_host::SArgument Text(const std::u16string &text) { return {0, text}; }

// One call the test library noted: "LoadResString 7", and the thread it ran on.
struct SJournalEntry {
    std::string what;
    DWORD thread = 0;
};
std::vector<SJournalEntry> Journal();
// The journal's entries without their threads.
std::vector<std::string> JournalWhats();

// The exports of the extension's table that the test library lacks, in the table's order.
std::vector<std::string> ExportsTheTestLibraryLacks();
// The line in which the host names them.
std::string MissingLine();

// A run of qx-firefox-host over `library`, with `script` on its standard input.
struct SHostRun {
    int status = -1; // the exit status; -1 when it did not end by itself
    std::vector<std::string> out;
    std::string errors;
};
SHostRun RunHost(const std::string &script, const std::vector<std::string> &options = {},
                 const std::string &library = kLibrary);

// The InprocServer32 path registered for the test library's class ("" when none is).
std::string RegisteredLibraryPath();

} // namespace firefox_host_tests
