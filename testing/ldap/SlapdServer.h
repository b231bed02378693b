#pragma once
// A real slapd for the LDAP tests, started by the test itself (never a system service): a
// private folder with a generated configuration and data, slapd on free loopback ports for
// ldap:// and ldaps://, stopped by its process id when the fixture goes (even when a test
// fails; and killed with the test process should that die first).
//
//   CSlapdServer server;                       // started and answering, or Running() false
//   platform::tls::CCertificateStore::Open("ROOT")->Add(server.Authority()); // trust its CA
//   winldap::ldap_init("127.0.0.1", server.Port());
//
// The directory "dc=example,dc=test" holds kPeopleCount inetOrgPerson entries below kPeople
// (kStaffCount of them one level further down, below kStaff): cn, sn, displayName, mail, ou,
// description and telephoneNumber, UTF-8 names, every tenth person with the two numbers "100"
// and "200" (Ann Baker is one), "Bare Entry" with nothing but its names, and kOddName, a cn
// with the filter's special characters. The reader kBindDn (password kBindPassword) may bind;
// passwords are never readable. Anyone may read the rest.
//
// The server certificate names 127.0.0.1 (an IP address: libldap compares "localhost" with the
// machine's host name), so tests connect to 127.0.0.1.
//
// The fixture must be made and destroyed on one thread that outlives it (slapd is tied to the
// thread that started it).

#include "testing/tls/TestCertificates.h"

#include <sys/types.h>

#include <string>

namespace testing_ldap {

enum class SlapdCertificate {
    Trusted,          // signed by Authority() for 127.0.0.1
    Expired,          // signed by Authority(), expired yesterday
    WrongName,        // signed by Authority() for another host
    UnknownAuthority, // signed by a CA nobody trusts
};

// The certificates a client refuses even when it trusts Authority(), each with the reason a
// verifying client (OpenSSL) gives for it.
struct SRefusedCertificate {
    SlapdCertificate certificate;
    const char *problem;
};
inline constexpr SRefusedCertificate kRefusedCertificates[] = {
    {SlapdCertificate::Expired, "certificate has expired"},
    {SlapdCertificate::WrongName, "IP address mismatch"},
    {SlapdCertificate::UnknownAuthority, "unable to get local issuer certificate"},
};

struct SSlapdOptions {
    unsigned sizeLimit = 1000; // the server's own limit (slapd's default would be 500)
    unsigned bulkPeople = 0;   // further people below kBulk: cn "Bulk Person N", sn "Bulk"
    bool flatSuffix = false;   // a back-ldif database kFlatBase, which refuses the paging control
    unsigned flatPeople = 30;  // people below kFlatBase: cn "Flat Person N", sn "Flat"
    SlapdCertificate certificate = SlapdCertificate::Trusted;
};

class CSlapdServer {
public:
    static constexpr const char *kBase = "dc=example,dc=test";
    static constexpr const char *kPeople = "ou=people,dc=example,dc=test";
    static constexpr const char *kStaff = "ou=staff,ou=people,dc=example,dc=test";
    static constexpr const char *kBulk = "ou=bulk,dc=example,dc=test";
    static constexpr const char *kFlatBase = "dc=flat,dc=test";
    static constexpr const char *kBindDn = "uid=reader,ou=system,dc=example,dc=test";
    static constexpr const char *kBindPassword = "reader-secret";
    static constexpr const char *kOddName = "Odd (Name) * \\ Entry";
    static constexpr unsigned kPeopleCount = 250;
    static constexpr unsigned kStaffCount = 20;

    explicit CSlapdServer(SSlapdOptions options = {});
    ~CSlapdServer();
    CSlapdServer(const CSlapdServer &) = delete;
    CSlapdServer &operator=(const CSlapdServer &) = delete;

    bool Running() const { return m_pid > 0; }
    pid_t ProcessId() const { return m_pid; }
    unsigned short Port() const { return m_port; }
    unsigned short SecurePort() const { return m_securePort; }
    // The CA that signs the server certificate (but for UnknownAuthority).
    X509 *Authority() const { return m_certificates.Authority(); }
    const std::string &Folder() const { return m_folder; }
    // The server's log ("" while it writes nothing), for a failing test's message.
    std::string Log() const;

    // A server that accepts connections and never answers, and back.
    void Pause();
    void Resume();

private:
    void WriteFiles();
    bool Load(const std::string &suffix, const std::string &ldif);
    bool Start();
    bool Answers() const;
    void Stop();

    SSlapdOptions m_options;
    testing_tls::TestCertificates m_certificates;
    std::string m_folder;
    pid_t m_pid = -1;
    unsigned short m_port = 0;
    unsigned short m_securePort = 0;
};

} // namespace testing_ldap
