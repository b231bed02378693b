/*
 * Runs the Firefox host as a child process and reads back what it leaves behind: its output, its
 * errors, its exit status and the journal of the library it loaded. Script, output and errors are
 * files in the state root, which RunHost takes from QX_STATE_ROOT, so that variable has to be set
 * before it is called. Journal and RegisteredLibraryPath then look at what the library noted and
 * registered.
 */
#include "tests/hosts/firefox/FirefoxHostFixture.h"

#include "hosts/standin/StandInFiles.h"
#include "platform/com/ComTypes.h"
#include "platform/registry/Registry.h"
#include "testing/support/Deadline.h"
#include "testing/support/Exports.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

extern char **environ;

namespace firefox_host_tests {

std::vector<SJournalEntry> Journal()
{
    std::vector<SJournalEntry> entries;
    for (const std::string &line : standin::CStandInFiles(firefox_test_library::kJournal).Records()) {
        // The last " on " separates the thread, so the text before it may contain the same word:
        // "LoadResString 7 on 42" gives "LoadResString 7" and thread 42. A line without it is kept
        // whole, with thread 0.
        const auto on = line.rfind(" on ");
        if (on == std::string::npos)
            entries.push_back({line, 0});
        else
            entries.push_back({line.substr(0, on), static_cast<DWORD>(std::stoul(line.substr(on + 4)))});
    }
    return entries;
}

std::vector<std::string> JournalWhats()
{
    std::vector<std::string> whats;
    for (const SJournalEntry &entry : Journal())
        whats.push_back(entry.what);
    return whats;
}

std::vector<std::string> ExportsTheTestLibraryLacks()
{
    const auto present = testing_support::ExportListNames(kExportList);
    std::vector<std::string> lacking;
    for (const firefox_host::SExport &exported : firefox_host::Exports())
        if (!present.count(std::string(exported.name)))
            lacking.emplace_back(exported.name);
    return lacking;
}

std::string MissingLine()
{
    std::string line = "missing";
    for (const std::string &name : ExportsTheTestLibraryLacks())
        line += " " + name;
    return line;
}

SHostRun RunHost(const std::string &script, const std::vector<std::string> &options, const std::string &library)
{
    const std::string folder = std::getenv("QX_STATE_ROOT");
    const std::string input = folder + "/script.txt", output = folder + "/host.out", errors = folder + "/host.err";
    testing_support::WriteFileText(input, script);
    std::vector<std::string> arguments{QX_FIREFOX_HOST};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(library);
    std::vector<char *> argv;
    // The pointers lead into the strings of arguments, so that vector must not change until the
    // child has been spawned.
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    // Handing on this process's environment gives the child the same QX_STATE_ROOT. Output goes to
    // files, not pipes, so the child cannot block on a full pipe while nobody reads.
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    SHostRun run;
    if (spawned != 0)
        return run;
    int status = 0;
    // WNOHANG keeps each poll from blocking, so the limit of three times kPrompt holds. A child
    // still running then is killed and reaped, and its status stays -1, as it does for one ended
    // by a signal.
    if (!testing_support::Eventually([&] { return waitpid(child, &status, WNOHANG) == child; },
                                     3 * testing_support::kPrompt)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    } else if (WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    std::istringstream out(testing_support::ReadFileText(output));
    for (std::string line; std::getline(out, line);)
        run.out.push_back(line);
    run.errors = testing_support::ReadFileText(errors);
    return run;
}

std::string RegisteredLibraryPath()
{
    HKEY key = nullptr;
    const std::string path = "CLSID\\" + GuidToString(firefox_test_library::kObjectClass) + "\\InprocServer32";
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "";
    char value[4096] = {};
    // One byte less than the buffer, which starts zeroed, so the text is terminated even if the
    // stored value is not.
    DWORD size = sizeof value - 1;
    // A null name reads the key's default value, which is where InprocServer32 keeps the path.
    const LSTATUS status = RegQueryValueEx(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE *>(value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::string(value) : "";
}

} // namespace firefox_host_tests
