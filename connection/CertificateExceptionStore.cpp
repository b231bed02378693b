/*
 * Keeps a list of accepted certificates in memory and mirrors it in an XML file. Load fixes the
 * path and fills the list, Find searches that list alone, and Save adds to it and rewrites the
 * whole file from it. Load therefore has to come first: without it Save has no path and would know
 * none of the earlier entries.
 */
#include "connection/CertificateExceptionStore.h"

#include "platform/files/KnownFolders.h"
#include "platform/files/PrivateFile.h"
#include "platform/tls/CertificateStore.h"
#include "platform/xml/XmlDocument.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

constexpr const char *kFileName = "CertificateExceptions.conf";

// Goes over the input one character at a time, so the ampersand of an entity just written is not
// escaped again. Quotes pass unchanged, which is enough because values are written as element text
// and not as attributes.
std::string Escaped(const std::string &value)
{
    std::string text;
    for (const char c : value) {
        switch (c) {
        case '&':
            text += "&amp;";
            break;
        case '<':
            text += "&lt;";
            break;
        case '>':
            text += "&gt;";
            break;
        default:
            text += c;
        }
    }
    return text;
}

std::string Element(const char *name, const std::string &value)
{
    return std::string("<") + name + ">" + Escaped(value) + "</" + name + ">";
}

// "/home/a/x.conf" gives "/home/a". Both "x.conf" and "/x.conf" give an empty text, for which
// EnsureFile creates no folder.
std::string ParentFolder(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Creates an empty file (and its folder) unless one exists; false when it cannot.
bool EnsureFile(const std::string &path)
{
    struct stat info {};
    // An existing path is accepted only as a regular file; a folder of that name makes Load fail.
    if (::stat(path.c_str(), &info) == 0)
        return S_ISREG(info.st_mode);
    const std::string folder = ParentFolder(path);
    if (!folder.empty() && !platform::CreateFolderTree(folder))
        return false;
    std::FILE *file = platform::OpenPrivateFile(path, "a");
    return file && std::fclose(file) == 0;
}

} // namespace

std::string CCertificateExceptionStore::DefaultPath()
{
    return platform::tls::CCertificateStore::StoreFolder() + "/" + kFileName;
}

bool CCertificateExceptionStore::Load(const std::string &path)
{
    // The path is stored and the old entries are dropped before the file is checked, so a failed
    // Load leaves the new path with an empty list, not a mix with the previous file.
    m_path = path.empty() ? DefaultPath() : path;
    m_entries.clear();
    if (!EnsureFile(m_path))
        return false;
    std::ifstream file(m_path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!text.empty())
        m_entries = ParseEntries(text);
    return true;
}

bool CCertificateExceptionStore::Find(const SAcceptedCertificate &entry) const
{
    // Equality covers host, subject and PEM text together, so a renewed certificate of a known
    // host does not match its old entry.
    return std::find(m_entries.begin(), m_entries.end(), entry) != m_entries.end();
}

std::string CCertificateExceptionStore::Save(const SAcceptedCertificate &entry)
{
    if (!Find(entry))
        m_entries.push_back(entry);
    std::string text = "<AcceptedCertificates>";
    for (const SAcceptedCertificate &each : m_entries)
        text += WriteEntry(each);
    text += "</AcceptedCertificates>";
    if (std::FILE *file = platform::OpenPrivateFile(m_path, "w")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    return text;
}

std::vector<SAcceptedCertificate> CCertificateExceptionStore::ParseEntries(const std::string &text)
{
    std::vector<SAcceptedCertificate> entries;
    XmlDocument document = XmlDocument::Create();
    if (!document.loadXML(text))
        return entries;
    const XmlNodeList certificates = document.selectNodes("//Certificate");
    for (long i = 0; i < certificates.length(); ++i)
        entries.push_back(ReadEntry(certificates.item(i)));
    return entries;
}

SAcceptedCertificate CCertificateExceptionStore::ReadEntry(const XmlNode &element)
{
    SAcceptedCertificate entry;
    // Children may come in any order and unknown ones are skipped. A missing child leaves its
    // field empty, and of a repeated one the last wins.
    for (XmlNode child = element.firstChild(); child; child = child.nextSibling()) {
        const std::string name = child.nodeName();
        if (name == "IPAddress")
            entry.m_ipAddress = child.text();
        else if (name == "Subject")
            entry.m_subject = child.text();
        else if (name == "PEM")
            entry.m_pem = child.text();
    }
    return entry;
}

std::string CCertificateExceptionStore::WriteEntry(const SAcceptedCertificate &entry)
{
    // Such an entry is pinned to no host. It stays in m_entries after Save but never reaches the
    // file, so the next Load does not bring it back.
    if (entry.m_ipAddress.empty())
        return {};
    return "<Certificate>" + Element("IPAddress", entry.m_ipAddress) + Element("Subject", entry.m_subject) +
           Element("PEM", entry.m_pem) + "</Certificate>";
}
