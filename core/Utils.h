#pragma once
// Small stateless text functions shared across the system: clean-up of phone numbers and e-mail
// addresses, trimming, version texts, XML escaping of contact data, conversion of the server's
// time stamps to local time, and a few descriptions of this machine. Narrow text is UTF-8.

#include "platform/win/Types.h"

#include <string>
#include <string_view>
#include <utility>

// Character sets of the clean-up functions, made on first use and only read afterwards.
// Separators: ( / \ . , - _ : blank ) and tab, removed from numbers without an at sign.
const std::string &PhoneSeparators();
// Removed from numbers with an at sign (addresses).
const std::string &AddressSeparators();
// Kept by FilterPhoneNumber in numbers without an at sign.
const std::string &DialableCharacters();
// The 81 characters an e-mail address may hold.
const std::string &EmailCharacters();

// Phone numbers.
// Removes the separators (only "(", ")" and blanks when the number holds an at sign); a leading
// "+" stays in front.
std::string StripPhoneNumber(const std::string &number);
// Cuts an extension introduced by one "x" or "X", then strips; "" for two or more such letters.
std::string StripPhoneExtension(const std::string &number);
// Keeps only the dialable characters (the e-mail characters when the number holds an at sign);
// a leading "+" or "*" stays in front.
std::string FilterPhoneNumber(const std::string &number);
std::string RemoveSpaces(const std::string &text);
std::string KeepDigits(const std::string &text);
// True when StripPhoneNumber(number) and `other` (as given) both have at least n characters
// and their last n characters are equal; true for n 0.
bool MatchNumberSuffix(const std::string &number, const std::string &other, unsigned n);

// A cleaned e-mail address, or "" for a text that cannot be one.
std::string ValidateEmailAddress(const std::string &text);

// Trimming and tests. White space is blank, tab, line feed, vertical tab, form feed, return.
std::string TrimString(const std::string &text);
// The text without the leading and trailing characters that belong to `set`.
std::string TrimChars(const std::string &text, const std::string &set);
std::size_t GetTrimmedLength(const std::string &text);
bool IsNotEmpty(const std::string &text);
// Where `needle` first occurs in the text at or after `from`; npos when it does not. Through the
// system's memmem, which skips through a document far faster than a search stopping at each "<".
std::size_t FindText(const std::string &text, std::string_view needle, std::size_t from = 0);
// True only for "TRUE" and "true".
bool StringToBool(const std::string &text);
std::string BoolToString(bool value);
// Replaces each occurrence of `from` in `text` by `to`, left to right, never inside an inserted
// `to`; an empty `from` changes nothing. One pass into a new text, so a page of many thousand
// occurrences never moves its tail once per occurrence.
template <class Text> void ReplaceAll(Text &text, const Text &from, const Text &to)
{
    if (from.empty() || from == to)
        return;
    std::size_t at = text.find(from);
    if (at == Text::npos)
        return;
    Text replaced;
    replaced.reserve(text.size());
    std::size_t done = 0;
    for (; at != Text::npos; at = text.find(from, done)) {
        replaced.append(text, done, at - done).append(to);
        done = at + from.size();
    }
    replaced.append(text, done, Text::npos);
    text = std::move(replaced);
}

// Descriptions of this machine.
// The ISO 639 language and ISO 3166 country of the user's default locale, taken from the first
// of LC_ALL, LC_MESSAGES and LANG that is set (for instance "fr_FR.UTF-8" gives "fr" and "FR");
// "en" and "US" for the C or POSIX locale or none. Only letters are ever returned.
std::string GetSystemLanguageName();
std::string GetSystemCountryName();
// One line for the log: "OS: Major: %d, Minor: %d; No Service Pack; SP Major: 0, SP Minor: 0;
// Build: %d" with the kernel's release numbers.
std::string GetOSDescription();
// "<local address with '.' and ':' turned into ','>,<random 0..32767>", for instance
// "10,1,2,3,12345"; the number comes from a cryptographic source.
std::string MakeClientId();
// The client id of an address and a number (the formatting half of MakeClientId); an empty
// address stands for "192.168.255.255".
std::string FormatClientId(const std::string &address, int number);

class CUtils {
public:
    // The number at the start of the version text (leading blanks and a sign allowed); 0 when
    // there is none.
    static int GetMajorVersion(const std::string &version);
    // The text before the first "." (the whole text when it has none).
    static std::string GetMajorVersionString(const std::string &version);
    // The text before the third "." (the whole text when it has fewer).
    static std::string TrimVersion(const std::string &version);

    // True when the text holds exactly one at sign, neither first nor last; otherwise the text
    // is emptied and the answer is false.
    static bool ValidateEmailAddress(std::string &text);

    // Removes every "&nbsp;", then escapes "&", "<" and ">" (quotes stay as they are).
    static std::string EscapeXml(const std::string &text);
    // The same on UTF-16 text.
    static std::u16string EscapeXmlBstr(const std::u16string &text);
    // Appends EscapeXmlBstr(text) to `out` (without a copy of its own when nothing is escaped).
    static void AppendEscapedXmlBstr(std::u16string &out, const std::u16string &text);

    // A server time stamp ("YYYY-MM-DDThh:mm:ss.000Z", or with "+hh:mm"/"-hh:mm" in place of
    // the "Z") as local time under the current TZ rules, still written with ".000Z". A text of
    // another length, or whose fields do not form a valid date and time, comes back unchanged.
    static std::string ServerTimeToLocalTime(const std::string &text);

    // A number of a machine key, read as CRegistryUtils::ReadHKLMInt reads it; false, leaving
    // `value` as it was, when the key or value is missing or cannot be read as a number. A key
    // that cannot be opened is
    // logged twice: by the registry access and here (class "CUtils", method "GetHKLMInt").
    // Defined with the registry access (core/RegistryUtils.cpp).
    static bool GetHKLMInt(const std::string &keyPath, const std::string &valueName, DWORD &value);

    // Certificates of the installation (core/CertificateUtils.cpp), on the user's certificate
    // stores (platform/tls/CertificateStore.h). Files are named relative to the bin folder; every
    // step is logged with class "CUtils". Neither throws.
    // Adds the certificate of the file (DER, PEM, Base64 or hexadecimal) to the store, creating
    // the store when it does not exist; a copy already there is added again.
    static bool ImportCertificate(std::string certificateFile, std::string storeName);
    // Writes every certificate of the existing store in PEM form to pemFile in the user's
    // certificate folder (CCertificateStore::StoreFolder), converted in this process. No PKCS #12
    // intermediate is made: pfxFile is not used.
    static bool ExportCertificateToPEM(std::string pfxFile, std::string pemFile, std::string storeName);
};
