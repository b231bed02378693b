/*
 * Generates a private slapd setup, loads it and runs the server as a child process. The
 * constructor writes certificates, configuration and LDIF into a temporary folder, fills the
 * databases with slapadd while no server has them open, and then tries to start slapd until it
 * answers. The process id is the shared state: a positive value means a child that still has to be
 * reaped, and signals are sent only then. The destructor stops the child before it deletes the
 * folder.
 */
#include "testing/ldap/SlapdServer.h"
#include "testing/support/Deadline.h"

#include <ldap.h>
#include <openssl/pem.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace testing_ldap {
namespace {

using namespace std::chrono_literals;

// Absolute paths, because execv does not search PATH.
constexpr const char *kSlapd = "/usr/sbin/slapd";
constexpr const char *kSlapadd = "/usr/sbin/slapadd";
constexpr const char *kSchemaFolder = "/etc/ldap/schema";
constexpr const char *kModuleFolder = "/usr/lib/ldap";

// 25 first names times 10 last names give 250 distinct pairs, one for each index below
// kPeopleCount. Changing the length of either array gives other names to the same indexes.
const char *const kFirstNames[] = {"Ann",  "Joanna", "Hannah", "Bob",  "Carol", "Dave",   "Erin",  "Frank", "Grace",
                                   "Heidi", "Ivan",  "Judy",   "Karl", "Liam",  "Mona",   "Nils",  "Olga",  "Peggy",
                                   "Quinn", "Rupert", "Sybil", "Trent", "Uma",  "Victor", "Zoë"};
const char *const kLastNames[] = {"Baker", "Fischer", "García", "Jensen", "Müller",
                                  "Novak", "Olsen",   "Rossi",  "Smith",  "Tanaka"};
const char *const kUnits[] = {"Sales", "Support", "Engineering", "Finance"};

void WriteText(const std::string &path, const std::string &text)
{
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // another program reads it.
    std::ofstream(path, std::ios::binary) << text;
}

// Writes the certificate when `cert` is given, otherwise the private key, unencrypted so that
// slapd can read it without a passphrase.
bool WritePem(const std::string &path, X509 *cert, EVP_PKEY *key)
{
    std::FILE *file = std::fopen(path.c_str(), "w");
    if (!file)
        return false;
    const bool written = cert ? PEM_write_X509(file, cert) == 1
                              : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // fclose comes first so that the file is closed even after a failed write; its result also
    // reveals buffered data that could not be written.
    return std::fclose(file) == 0 && written;
}

// LDIF writes a value that is not plain ASCII, or starts with a space, in Base64.
std::string Attribute(const std::string &name, const std::string &value)
{
    // A leading colon or '<' would be read as part of the LDIF separator ("::" for Base64, ":<"
    // for a URL). An empty value also takes the Base64 path and ends up as "name:: " with nothing
    // after it.
    const bool plain = !value.empty() && value.front() != ' ' && value.front() != ':' && value.front() != '<' &&
                       std::all_of(value.begin(), value.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
    if (plain)
        return name + ": " + value + "\n";
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    // Each round packs up to three bytes into 24 bits and cuts them into four 6-bit digits. With n
    // bytes left, n + 1 digits carry data and '=' fills the rest: "ë" is C3 AB in UTF-8, so n is
    // 2, the bits are C3AB00 and the result is "w6s=".
    for (std::size_t i = 0; i < value.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, value.size() - i);
        unsigned bits = 0;
        for (std::size_t k = 0; k < 3; ++k)
            bits = (bits << 8) | (k < n ? static_cast<unsigned char>(value[i + k]) : 0);
        for (std::size_t k = 0; k < 4; ++k)
            encoded += k <= n ? kDigits[(bits >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return name + ":: " + encoded + "\n";
}

std::string Container(const std::string &dn, const std::string &unit)
{
    return "dn: " + dn + "\nobjectClass: organizationalUnit\nou: " + unit + "\n\n";
}

// Leaves the record open, without the blank line that ends an LDIF entry, so that callers can
// append attributes. They must add that line themselves.
std::string Person(const std::string &dn, const std::string &cn, const std::string &sn)
{
    return "dn: " + dn + "\nobjectClass: inetOrgPerson\n" + Attribute("cn", cn) + Attribute("sn", sn);
}

// Person number `index` of the main directory.
std::string NamedPerson(unsigned index)
{
    // The last 20 indexes, 230 to 249, go below kStaff; 249 is the odd name and 248 the bare
    // entry. Others derive everything from the index: 37 gives first name 37 % 25 = 12, Karl, last
    // name 37 / 25 = 1, Fischer, unit 37 % 4 = 1, Support, and the number "+1 555 1037".
    const std::string uid = "p" + std::to_string(index);
    const std::string parent = index >= CSlapdServer::kPeopleCount - CSlapdServer::kStaffCount
                                   ? CSlapdServer::kStaff
                                   : CSlapdServer::kPeople;
    const std::string dn = "uid=" + uid + "," + parent;
    if (index == CSlapdServer::kPeopleCount - 1)
        return Person(dn, CSlapdServer::kOddName, "Odd") + "\n";
    if (index == CSlapdServer::kPeopleCount - 2)
        return Person(dn, "Bare Entry", "Entry") + "\n";
    const std::string first = kFirstNames[index % std::size(kFirstNames)];
    const std::string last = kLastNames[index / std::size(kFirstNames) % std::size(kLastNames)];
    std::string entry = Person(dn, first + " " + last, last) + Attribute("displayName", first + " " + last) +
                        Attribute("mail", uid + "@example.test") + Attribute("ou", kUnits[index % std::size(kUnits)]) +
                        Attribute("description", "Person " + std::to_string(index));
    if (index % 10 == 0)
        entry += "telephoneNumber: 100\ntelephoneNumber: 200\n";
    else
        entry += "telephoneNumber: +1 555 " + std::to_string(1000 + index) + "\n";
    return entry + "\n";
}

std::string MainDirectory(unsigned bulkPeople)
{
    // Containers are written before the entries below them, so that a parent is there when its
    // children are loaded.
    std::string ldif = "dn: dc=example,dc=test\nobjectClass: dcObject\nobjectClass: organization\n"
                       "dc: example\no: Example\n\n";
    ldif += Container(CSlapdServer::kPeople, "people") + Container(CSlapdServer::kStaff, "staff") +
            Container("ou=system,dc=example,dc=test", "system");
    ldif += Person(CSlapdServer::kBindDn, "Directory Reader", "Reader") + "uid: reader\n" +
            Attribute("userPassword", CSlapdServer::kBindPassword) + "\n";
    for (unsigned index = 0; index < CSlapdServer::kPeopleCount; ++index)
        ldif += NamedPerson(index);
    if (bulkPeople > 0)
        ldif += Container(CSlapdServer::kBulk, "bulk");
    for (unsigned index = 0; index < bulkPeople; ++index)
        ldif += Person("uid=b" + std::to_string(index) + "," + CSlapdServer::kBulk,
                       "Bulk Person " + std::to_string(index), "Bulk") +
                "\n";
    return ldif;
}

std::string FlatDirectory(unsigned people)
{
    std::string ldif = "dn: dc=flat,dc=test\nobjectClass: dcObject\nobjectClass: organization\ndc: flat\no: Flat\n\n";
    for (unsigned index = 0; index < people; ++index)
        ldif += Person("uid=f" + std::to_string(index) + "," + CSlapdServer::kFlatBase,
                       "Flat Person " + std::to_string(index), "Flat") +
                "\n";
    return ldif;
}

// A loopback port that was free a moment ago.
unsigned short FreePort()
{
    // Binding to port 0 lets the kernel choose, and getsockname tells which port it chose. The
    // socket is closed again, so another process can take the port before slapd does. The result
    // is 0 when a call fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    unsigned short port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Runs a program to its end with its output going to `log`; true when it exits with 0.
bool Run(const std::vector<std::string> &arguments, const std::string &log)
{
    // The pointers refer to the strings in `arguments`, which outlive the call. The array is built
    // before the fork and ends with the null that execv requires.
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only the child gets here. If execv returns, the program could not be run, and _exit
        // leaves without running the test process's exit handlers or flushing its copied buffers.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    // Death by a signal counts as failure too, since WIFEXITED is then false.
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

CSlapdServer::CSlapdServer(SSlapdOptions options) : m_options(options)
{
    char pattern[] = "/tmp/qx-slapd-XXXXXX";
    // Any early return leaves m_pid at -1, so Running() is false and the caller can tell that the
    // setup failed.
    if (!::mkdtemp(pattern))
        return;
    m_folder = pattern;
    WriteFiles();
    if (!Load(kBase, "example.ldif") || (m_options.flatSuffix && !Load(kFlatBase, "flat.ldif")))
        return;
    // Each attempt picks new ports. The loop goes by Running(), which Start leaves false when it
    // fails.
    for (int attempt = 0; attempt < 5 && !Running(); ++attempt)
        Start(); // another process may take a chosen port first
}

CSlapdServer::~CSlapdServer()
{
    // The server must be gone before its files are removed, or it could still be writing to them.
    Stop();
    if (!m_folder.empty()) {
        // The error_code overload reports a file system error instead of throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

std::string CSlapdServer::Log() const
{
    // A missing or empty file gives an empty string. Output from slapadd goes to slapadd.log and
    // does not show up here.
    std::ifstream file(m_folder + "/slapd.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void CSlapdServer::WriteFiles()
{
    testing_tls::TestIdentity identity;
    // A second certificate set with its own CA. Since ca.pem always holds the authority of
    // m_certificates, a certificate issued by `stranger` does not chain to it.
    testing_tls::TestCertificates stranger;
    switch (m_options.certificate) {
    case SlapdCertificate::Trusted: identity = m_certificates.Issue("127.0.0.1"); break;
    case SlapdCertificate::Expired: identity = m_certificates.Issue("127.0.0.1", true); break;
    case SlapdCertificate::WrongName: identity = m_certificates.Issue("wrong.example.test"); break;
    case SlapdCertificate::UnknownAuthority: identity = stranger.Issue("127.0.0.1"); break;
    }
    WritePem(m_folder + "/ca.pem", m_certificates.Authority(), nullptr);
    WritePem(m_folder + "/server.pem", identity.certificate.get(), nullptr);
    WritePem(m_folder + "/server-key.pem", nullptr, identity.key.get());

    // slapd does not create database directories, so they must exist before slapadd opens them.
    std::filesystem::create_directory(m_folder + "/example");
    std::string config;
    for (const char *schema : {"core", "cosine", "inetorgperson"})
        config += std::string("include ") + kSchemaFolder + "/" + schema + ".schema\n";
    config += "pidfile " + m_folder + "/slapd.pid\n";
    config += std::string("modulepath ") + kModuleFolder + "\nmoduleload back_mdb\n";
    // Directives before the first "database" line are global, so the size limit, TLS files and
    // access rules hold for the flat database as well.
    config += "sizelimit " + std::to_string(m_options.sizeLimit) + "\n";
    config += "TLSCACertificateFile " + m_folder + "/ca.pem\n";
    config += "TLSCertificateFile " + m_folder + "/server.pem\n";
    config += "TLSCertificateKeyFile " + m_folder + "/server-key.pem\n";
    // slapd applies the first access rule that matches, so the password rule must precede the
    // general one. It lets an anonymous client authenticate against the password but lets nobody
    // read it.
    config += "access to attrs=userPassword by anonymous auth by * none\n";
    config += "access to * by * read\n";
    // maxsize caps the mdb database at 1 GiB; loading more bulk people than fit would fail.
    config += "database mdb\nmaxsize 1073741824\nsuffix \"dc=example,dc=test\"\n";
    config += "directory " + m_folder + "/example\n";
    WriteText(m_folder + "/example.ldif", MainDirectory(m_options.bulkPeople));
    if (m_options.flatSuffix) {
        std::filesystem::create_directory(m_folder + "/flat");
        config += "database ldif\nsuffix \"dc=flat,dc=test\"\ndirectory " + m_folder + "/flat\n";
        WriteText(m_folder + "/flat.ldif", FlatDirectory(m_options.flatPeople));
    }
    WriteText(m_folder + "/slapd.conf", config);
}

bool CSlapdServer::Load(const std::string &suffix, const std::string &ldif)
{
    // -b selects the database by suffix, which matters once the configuration holds two. -q trades
    // consistency checks for speed, which suits freshly generated data.
    return Run({kSlapadd, "-q", "-f", m_folder + "/slapd.conf", "-b", suffix, "-l", m_folder + "/" + ldif},
               m_folder + "/slapadd.log");
}

bool CSlapdServer::Start()
{
    m_port = FreePort();
    m_securePort = FreePort();
    const std::string urls = "ldap://127.0.0.1:" + std::to_string(m_port) + "/ ldaps://127.0.0.1:" +
                             std::to_string(m_securePort) + "/";
    const std::string config = m_folder + "/slapd.conf";
    const std::string log = m_folder + "/slapd.log";
    // With -d, even at level 0, slapd stays in the foreground. Without it slapd would detach, and
    // the forked process id would not be the server's.
    const char *argv[] = {kSlapd, "-d", "0", "-f", config.c_str(), "-h", urls.c_str(), nullptr};
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive the tests
        // If the parent died before prctl took effect, no death signal would come. A changed
        // parent id reveals that case.
        if (::getppid() != parent)
            ::_exit(1);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execv(kSlapd, const_cast<char *const *>(argv));
        ::_exit(127);
    }
    if (pid < 0)
        return false;
    m_pid = pid;
    const auto deadline = std::chrono::steady_clock::now() + testing_support::Scaled(30s);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WNOHANG polls without blocking and reaps a child that has already exited, for instance
        // because its port was taken. Clearing m_pid lets the constructor try again.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1; // could not listen or start
            return false;
        }
        if (Answers())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    // Still running but silent at the deadline: it is ended and reaped so that the next attempt
    // starts afresh.
    Stop();
    return false;
}

// The root DSE answers a search on the plain port.
bool CSlapdServer::Answers() const
{
    ::LDAP *session = nullptr;
    const std::string uri = "ldap://127.0.0.1:" + std::to_string(m_port);
    if (ldap_initialize(&session, uri.c_str()) != LDAP_SUCCESS)
        return false;
    // libldap starts with protocol version 2 unless told otherwise. The two-second timeout bounds
    // both connecting and searching, so one probe cannot use up Start's whole waiting time.
    const int version = LDAP_VERSION3;
    timeval timeout{2, 0};
    ldap_set_option(session, LDAP_OPT_PROTOCOL_VERSION, &version);
    ldap_set_option(session, LDAP_OPT_NETWORK_TIMEOUT, &timeout);
    LDAPMessage *result = nullptr;
    // An empty base with base scope names the root DSE, which needs no bind and none of the loaded
    // data.
    const int answer = ldap_search_ext_s(session, "", LDAP_SCOPE_BASE, "(objectClass=*)", nullptr, 0, nullptr,
                                         nullptr, &timeout, 1, &result);
    ldap_msgfree(result);
    ldap_unbind_ext(session, nullptr, nullptr);
    return answer == LDAP_SUCCESS;
}

void CSlapdServer::Pause()
{
    // The guard matters: kill with process id -1 would signal every process the user may signal.
    // While slapd is stopped the kernel still completes TCP connections from the listen queue, so
    // clients connect but get no answer.
    if (Running())
        ::kill(m_pid, SIGSTOP);
}

void CSlapdServer::Resume()
{
    if (Running())
        ::kill(m_pid, SIGCONT);
}

void CSlapdServer::Stop()
{
    // A paused process does not act on SIGTERM until it continues, so SIGCONT goes first. SIGTERM
    // then lets slapd close its databases in order.
    if (!Running())
        return;
    ::kill(m_pid, SIGCONT);
    ::kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    int status = 0;
    while (::waitpid(m_pid, &status, WNOHANG) != m_pid) {
        // After ten seconds SIGKILL ends it for certain, and the blocking waitpid then leaves no
        // zombie behind.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    // Once reaped, the id may be reused by the system, so forgetting it keeps later signals from
    // hitting another process.
    m_pid = -1;
}

} // namespace testing_ldap
