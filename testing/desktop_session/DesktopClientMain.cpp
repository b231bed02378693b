// qx-desktop-client: one client of the user's desktop in a process of its own, as on a user's
// desktop, for the desktop run (scripts/run) and its test.
//
//   qx-desktop-client outlook | browser | firefox
//       Outlook with the add-in, a browser window with both toolbars, or a Firefox window with the
//       Firefox library (the installation's steps done: qx-desktop-run install). Takes the user's
//       acts on its standard input and tells what the client shows as it changes, on its standard
//       output (ClientChannel.h); ends the client at the end of its input.
//
// The messages go through copies of the two descriptors, and the standard input and output
// become /dev/null and the standard error: a program this one starts (COM starts the server
// program from Outlook's add-in) must not hold the run's pipes, so that their end is this
// process's. Exit code 0 once the client ended, 1 when it could not start, 2 for a wrong command
// line.

#include "testing/desktop_session/BrowserClient.h"
#include "testing/desktop_session/FirefoxClient.h"
#include "testing/desktop_session/OutlookClient.h"

#include "platform/com/CoApi.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace desktop_session {
namespace {

// The run's end of the channel.
class CChannel {
public:
    CChannel()
    {
        m_input = fcntl(0, F_DUPFD_CLOEXEC, 3);
        m_output = fcntl(1, F_DUPFD_CLOEXEC, 3);
        const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
        dup2(nothing, 0);
        dup2(2, 1);
        close(nothing);
    }
    ~CChannel()
    {
        close(m_input);
        close(m_output);
    }

    // Any thread.
    void Write(const std::string &message)
    {
        const std::string line = message + "\n";
        std::lock_guard lock(m_lock);
        for (std::size_t written = 0; written < line.size();) {
            const ssize_t count = write(m_output, line.data() + written, line.size() - written);
            if (count <= 0)
                return; // the run has gone
            written += static_cast<std::size_t>(count);
        }
    }

    // The next line of input; false at its end.
    bool Read(std::string &line)
    {
        line.clear();
        for (char each; read(m_input, &each, 1) == 1;) {
            if (each == '\n')
                return true;
            line += each;
        }
        return !line.empty();
    }

private:
    int m_input;
    int m_output;
    std::mutex m_lock;
};

std::unique_ptr<IHostClient> StartClient(const std::string &mode, CShownLines::Report report)
{
    if (mode == "outlook")
        return std::make_unique<COutlookClient>(BuiltLibraries(), std::move(report));
    if (mode == "browser")
        return std::make_unique<CBrowserClient>(std::move(report));
    return std::make_unique<CFirefoxClient>(BuiltLibraries(), std::move(report));
}

} // namespace
} // namespace desktop_session

int main(int argc, char **argv)
{
    using namespace desktop_session;
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode != "outlook" && mode != "browser" && mode != "firefox") {
        std::cerr << "usage: qx-desktop-client outlook | browser | firefox\n";
        return 2;
    }
    CChannel channel;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int code = 0;
    try {
        std::unique_ptr<IHostClient> client =
            StartClient(mode, [&](const std::string &line, Clock::time_point at) {
                channel.Write(ShownMessage(at, line));
            });
        channel.Write(kReadyMessage);
        int number = 0;
        for (std::string line; channel.Read(line);) {
            const SClientAct act = ParseClientAct(line);
            channel.Write(DoneMessage(++number, client->Act(act.verb, act.argument)));
        }
    } catch (const std::exception &error) {
        std::cerr << "qx-desktop-client " << mode << ": " << error.what() << "\n";
        code = 1;
    }
    CoUninitialize();
    return code;
}
