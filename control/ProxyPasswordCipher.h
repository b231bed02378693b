#pragma once
// The stored form of the update check's proxy password: DES in ECB mode over the text padded
// with zero bytes to whole 8-byte blocks, written as upper-case hex without separators. That is
// the form the settings have always held, so stored values stay readable both ways.
//
// The key is the machine setting "proxyPasswordKey" (16 hex digits) of
// "Software\QuorVel\QX Vistrel\Application Settings"; when it is missing or empty the product's
// built-in key is used. It is read at every use, like the security manager's pass phrases.
//
// Nothing here throws or logs a password: a stored value that is not the hex of whole blocks
// reads as "" with a warning.

#include <string>

class COptionsConfig;

class CProxyPasswordCipher {
public:
    static constexpr const char *kKeyValueName = "proxyPasswordKey";
    static constexpr const char *kBuiltInKey = "3B7E1529A4C8D06F";

    // The stored form of the text (taken up to its first NUL); "" for "".
    static std::string Encrypt(const std::string &plain);
    // The text of a stored form (hex of either case), up to its first NUL; "" for "" and for a
    // value that is not the hex of whole 8-byte blocks.
    static std::string Decrypt(const std::string &stored);

    // Start-up: the plain proxy password of the options from their stored one.
    static void DecryptStoredPassword(COptionsConfig &options);
    // Applying options: a plain proxy password that is not empty replaces the stored one; an
    // empty one leaves the stored one as it is.
    static void EncryptPlainPassword(COptionsConfig &options);
};
