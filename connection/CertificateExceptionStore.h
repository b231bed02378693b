#pragma once
// The server certificates the user chose to trust permanently, each pinned to the host it was
// accepted for, and their file "CertificateExceptions.conf" (per user, mode 0600):
//   <AcceptedCertificates><Certificate><IPAddress>host</IPAddress><Subject>common name</Subject>
//   <PEM>PEM text without white space</PEM></Certificate>...</AcceptedCertificates>
// Values are written with "&", "<" and ">" escaped, so that a subject such as "Smith & Sons"
// reads back; files written without escapes read as before when they hold no markup character.
// A store object lives for one lookup or one addition, on the connecting thread; the file has
// no lock.

#include <string>
#include <vector>

class XmlNode;

struct SAcceptedCertificate {
    std::string m_ipAddress; // the host name or address text the connection was opened with
    std::string m_subject;   // the common name of the certificate's subject
    std::string m_pem;       // the certificate in PEM form with all white space removed

    bool operator==(const SAcceptedCertificate &) const = default;
};

class CCertificateExceptionStore {
public:
    // Reads the file at `path` (the per-user default file when empty), creating it empty when it
    // does not exist. False when it neither exists nor can be created; the list is then empty.
    bool Load(const std::string &path);
    bool Find(const SAcceptedCertificate &entry) const;
    // Adds the entry unless it is listed, then writes the whole list to the file; returns the
    // text written.
    std::string Save(const SAcceptedCertificate &entry);

    // The entries of every "Certificate" element of the text; none when it does not parse.
    static std::vector<SAcceptedCertificate> ParseEntries(const std::string &text);
    static SAcceptedCertificate ReadEntry(const XmlNode &element);
    // One "Certificate" element; empty text for an entry without an IP address.
    static std::string WriteEntry(const SAcceptedCertificate &entry);

    // Where an empty path leads: the user's certificate folder.
    static std::string DefaultPath();

    const std::vector<SAcceptedCertificate> &Entries() const { return m_entries; }
    const std::string &Path() const { return m_path; }

private:
    std::vector<SAcceptedCertificate> m_entries;
    std::string m_path;
};
