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
// empty the built-in phrase of the product is used.
//
// Every input text is taken up to its first NUL byte. Nothing here throws: a stored value that
// fails the key check under both phrases or the MAC check decrypts to "" and is logged.

#include <cstddef>
#include <string>

class CSecurityManager {
public:
    virtual ~CSecurityManager() = default;

    // SHA-1 of the text as 40 lower-case hex digits.
    static std::string GetSHA1Hex(const std::string &text);
    // MD5 of the text as 32 lower-case hex digits.
    static std::string GetMD5Hex(const std::string &text);

    // The stored form of the text under the current pass phrase; "" for "". The salt changes
    // from call to call, so the same text gives different stored forms.
    static std::string Encrypt(const std::string &plain);
    // The plain text of a stored form (hex of either case): the current pass phrase first, and
    // the legacy one when the key check fails under it; "" for "" and for a value that neither
    // phrase opens or whose MAC does not match.
    static std::string Decrypt(const std::string &stored);
    // The plain text under the legacy pass phrase only; "" for "" and on any failure.
    static std::string DecryptLegacy(const std::string &stored);
};

// Upper-case hex of exactly `length` bytes (NUL bytes included), no separators.
std::string HexEncode(const unsigned char *bytes, std::size_t length);
