#pragma once
// The process's cryptographic string functions: the two lower-case hex digests with which a
// password is signed for the telephony server, and the pass-phrase cipher with which passwords
// are stored in the settings.
//
// Stored form: the output of the pass-phrase encryptor with MAC (DES-EDE2, SHA-1 key derivation
// and HMAC-SHA1: salt, key check, cipher text, MAC) written as upper-case hex without separators.
// That is the format earlier releases of the product wrote, so stored values stay readable both
// ways. An empty text is stored as an empty text.
//
// The pass phrases are machine settings (values "passPhrase" and "legacyPassPhrase" of the
// machine key "Software\QuorVel\QX Vistrel\Application Settings"); when a value is missing or
// empty the built-in phrase of the product is used. A value that cannot be read (the machine hive
// busy past its wait, or left unreadable by an installer killed in its write) is no phrase at all,
// never the built-in one: the installer may have set its own, under which the user's password is
// stored. Encrypt then gives kNotEncrypted, and TryDecrypt nothing (both logged).
//
// Every input text is taken up to its first NUL byte. Nothing here throws: a stored value that
// fails the key check under both phrases or the MAC check decrypts to "" and is logged.

#include <cstddef>
#include <optional>
#include <string>

class CSecurityManager {
public:
    virtual ~CSecurityManager() = default;

    // SHA-1 of the text as 40 lower-case hex digits.
    static std::string GetSHA1Hex(const std::string &text);
    // MD5 of the text as 32 lower-case hex digits.
    static std::string GetMD5Hex(const std::string &text);

    // What Encrypt gives for a text when the pass phrase cannot be read: no stored form (it is not
    // hex), which Decrypt reads as a password not read and which the settings store never writes.
    static constexpr const char *kNotEncrypted = "-";

    // The stored form of the text under the current pass phrase; "" for "". The salt changes
    // from call to call, so the same text gives different stored forms. kNotEncrypted when the
    // phrase cannot be read.
    static std::string Encrypt(const std::string &plain);
    // The plain text of a stored form (hex of either case): the current pass phrase first, and
    // the legacy one when the key check fails under it; "" for "" and for a value that neither
    // phrase opens or whose MAC does not match. Nothing when a phrase it needs cannot be read, and
    // for kNotEncrypted: the stored password is then unknown, not empty.
    static std::optional<std::string> TryDecrypt(const std::string &stored);
    // TryDecrypt, with "" for a password it could not read.
    static std::string Decrypt(const std::string &stored);
    // The plain text under the legacy pass phrase only; "" for "" and on any failure.
    static std::string DecryptLegacy(const std::string &stored);
};

// Upper-case hex of exactly `length` bytes (NUL bytes included), no separators.
std::string HexEncode(const unsigned char *bytes, std::size_t length);
