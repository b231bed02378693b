/*
 * Runs a real proxy program on a loopback port for the life of a ProxyServer object. The
 * constructor makes a temporary folder and picks a port; a Start function for each kind of proxy
 * then writes its configuration or arguments around that port and calls Start(). Start() returns
 * only once the port accepts connections, and throws with the program's output when that does not
 * happen. The destructor stops the process and removes the folder with its configuration, pid file
 * and output.
 */
#include "testing/proxies/ProxyServer.h"
#include "testing/support/Deadline.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; it hands the test's environment on to the proxy.
extern char **environ;

namespace testing_proxies {

namespace {

// Port and address are stored in network byte order, as the socket calls expect.
sockaddr_in Loopback(unsigned short port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A loopback port that nothing listens on at the moment.
unsigned short FreePort()
{
    // Binding to port 0 lets the system choose a port, and getsockname reads back which one it
    // was.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("proxy fixture: no free loopback port");
    ::close(s);
    return ntohs(address.sin_port);
}

// Tests readiness by making a connection and dropping it, so the proxy may see a few connections
// that carry no data.
bool Accepts(unsigned short port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(port);
    const bool connected = ::connect(s, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(s);
    return connected;
}

} // namespace

ProxyServer::ProxyServer()
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/qx-proxy-XXXXXX";
    if (!::mkdtemp(folder))
        throw std::runtime_error("proxy fixture: cannot make a folder");
    m_folder = folder;
    m_port = FreePort();
}

ProxyServer::~ProxyServer()
{
    // The check matters beyond an unstarted proxy: kill with -1 would signal every process the
    // user may signal. Waiting for the end keeps the proxy from using the folder while it is
    // removed.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    // With an error code remove_all reports failure instead of throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string ProxyServer::WriteFile(const std::string &name, const std::string &content) const
{
    const std::string path = m_folder + "/" + name;
    // The temporary stream is closed at the end of this statement, so the content is written
    // before a proxy reads the file.
    std::ofstream(path) << content;
    return path;
}

// Reads what the proxy has written up to now; the text is empty when there is no output file yet.
std::string ProxyServer::Output() const
{
    std::ifstream file(m_folder + "/output.txt");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void ProxyServer::Start(const std::string &program, const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    // The argv pointers lead into these strings, so `all` must not change once they are taken. The
    // program name goes first, as argv[0].
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    for (auto &argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const std::string output = m_folder + "/output.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // Comes after standard output is opened, so that errors land in the same file and appear in
    // the exception texts below.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    // Searches PATH for the program and returns the error number itself instead of setting errno.
    const int result = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        throw std::runtime_error("proxy fixture: cannot start " + program);
    // Stored before the wait, so that a timeout below leaves the destructor a process to stop.
    m_pid = pid;

    using namespace std::chrono;
    const auto deadline = steady_clock::now() + testing_support::Scaled(seconds(10));
    while (!Accepts(m_port)) {
        int status = 0;
        // The proxy ended before it listened, for example over a bad configuration. It is reaped
        // by this call, so m_pid is cleared to keep the destructor from signalling a number that
        // may be reused.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            throw std::runtime_error("proxy fixture: " + program + " ended: " + Output());
        }
        if (steady_clock::now() > deadline)
            throw std::runtime_error("proxy fixture: " + program + " does not listen: " + Output());
        std::this_thread::sleep_for(milliseconds(20));
    }
}

std::unique_ptr<ProxyServer> ProxyServer::StartDante()
{
    std::unique_ptr<ProxyServer> proxy(new ProxyServer);
    std::ostringstream config;
    // A SOCKS proxy without authentication. The first matching rule decides, so connect requests
    // from loopback to loopback pass and the last rule blocks everything else.
    config << "logoutput: stderr\n"
           << "internal: 127.0.0.1 port = " << proxy->m_port << "\n"
           << "external: 127.0.0.1\n"
           << "clientmethod: none\n"
           << "socksmethod: none\n"
           << "user.privileged: root\n"
           << "user.unprivileged: nobody\n"
           << "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
           << "socks pass { from: 127.0.0.0/8 to: 127.0.0.0/8 command: connect }\n"
           << "socks block { from: 0.0.0.0/0 to: 0.0.0.0/0 }\n";
    const std::string path = proxy->WriteFile("danted.conf", config.str());
    // Without -D the server stays in the foreground, so m_pid is the process to watch and stop.
    proxy->Start("danted", {"-f", path, "-N", "1", "-p", proxy->m_folder + "/danted.pid"});
    return proxy;
}

std::unique_ptr<ProxyServer> ProxyServer::StartMicrosocks(const std::string &user,
                                                          const std::string &password)
{
    std::unique_ptr<ProxyServer> proxy(new ProxyServer);
    // Takes its whole setup from the command line, so no configuration file is written.
    proxy->Start("microsocks",
                 {"-i", "127.0.0.1", "-p", std::to_string(proxy->m_port), "-u", user, "-P", password});
    return proxy;
}

std::unique_ptr<ProxyServer> ProxyServer::StartTinyproxy(const std::string &user, const std::string &password,
                                                         unsigned short connectPort)
{
    std::unique_ptr<ProxyServer> proxy(new ProxyServer);
    std::ostringstream config;
    // An HTTP proxy that asks for the given user and password. ConnectPort limits CONNECT requests
    // to the one port passed in. The values are set into the lines unquoted, so user and password
    // must not contain spaces.
    config << "Port " << proxy->m_port << "\n"
           << "Listen 127.0.0.1\n"
           << "Timeout 30\n"
           << "MaxClients 8\n"
           << "Allow 127.0.0.1\n"
           << "BasicAuth " << user << " " << password << "\n"
           << "ConnectPort " << connectPort << "\n"
           << "LogLevel Info\n"
           << "PidFile \"" << proxy->m_folder << "/tinyproxy.pid\"\n"
           << "DisableViaHeader Yes\n";
    const std::string path = proxy->WriteFile("tinyproxy.conf", config.str());
    // -d keeps tinyproxy in the foreground, so the process started here is the one that serves.
    proxy->Start("tinyproxy", {"-d", "-c", path});
    return proxy;
}

} // namespace testing_proxies
