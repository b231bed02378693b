/*
 * Runs short texts through Crypto++ filter chains: one-way digests on one side, a pass-phrase
 * cipher on the other, with hex as the outer form of both. Encrypt and the decrypting calls ask
 * PassPhrase anew on each call, so no phrase is kept here between calls. DecryptWith lets library
 * exceptions out, and its callers decide whether a wrong key leads to another phrase, an empty
 * text or no result.
 */
#include "core/SecurityManager.h"

#include "core/Logger.h"
#include "core/RegistryUtils.h"

// MD5 is in the library's namespace of weak algorithms; the login signature is made with it.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/default.h>
#include <crypto++/filters.h>
#include <crypto++/hex.h>
#include <crypto++/md5.h>
#include <crypto++/sha.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr const char *kClassName = "CSecurityManager";
constexpr const char *kSettingsKeyPath = "Software\\QuorVel\\QX Vistrel\\Application Settings";
constexpr const char *kPassPhraseValue = "passPhrase";
constexpr const char *kLegacyPassPhraseValue = "legacyPassPhrase";
// Values stored under a built-in phrase open only with that same phrase, so changing either
// literal makes them unreadable wherever the machine setting is absent.
constexpr const char *kDefaultPassPhrase = "k47_mrzq";
constexpr const char *kDefaultLegacyPassPhrase = "vorendusk";

// The pass phrase stored in the machine setting `valueName`; the built-in one when the setting
// is missing or empty (or no text); nothing, logged, when it cannot be read.
std::optional<std::string> PassPhrase(const char *valueName, const char *builtIn)
{
    std::string phrase;
    switch (CRegistryUtils::ReadHKLMString(kSettingsKeyPath, valueName, phrase)) {
    case CRegistryUtils::EValueRead::Read:
        return phrase.empty() ? builtIn : phrase;
    case CRegistryUtils::EValueRead::Missing:
    case CRegistryUtils::EValueRead::OtherType:
        return builtIn;
    case CRegistryUtils::EValueRead::Failed:
        break;
    }
    LogEntry(LOG_ERROR, kClassName, "PassPhrase",
             std::string("The machine setting ") + valueName +
                 " could not be read: no password is encrypted or decrypted without it.");
    return std::nullopt;
}

// The text up to its first NUL byte: every input is taken as a C string.
std::string AsCString(const std::string &text) { return std::string(text.c_str()); }

template <class Hash> std::string LowerHexDigest(const std::string &text)
{
    const std::string input = AsCString(text);
    Hash hash;
    std::string hex;
    // The `true` pumps the whole input inside the constructor, so `hex` is complete on the next
    // line. Each filter deletes the one attached to it, but `hash` and `hex` are only referenced
    // and must outlive the chain.
    CryptoPP::StringSource source(
        input, true, new CryptoPP::HashFilter(hash, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex))));
    // HexEncoder writes upper case by default, so a byte 0xAB arrives as "AB" and leaves as "ab".
    // The unsigned char parameter keeps the argument within the range tolower accepts.
    std::transform(hex.begin(), hex.end(), hex.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return hex;
}

// Decrypts under one phrase; a key error or MAC error reaches the caller as the library's.
std::string DecryptWith(const std::string &stored, const std::string &phrase)
{
    std::string plain;
    // Data flows from the outside in: hex to bytes, then key check, decryption and MAC check. If a
    // check throws, `plain` is dropped with the stack frame, so no partly decrypted text gets out.
    CryptoPP::StringSource source(stored, true,
                                  new CryptoPP::HexDecoder(new CryptoPP::LegacyDecryptorWithMAC(
                                      reinterpret_cast<const CryptoPP::byte *>(phrase.data()), phrase.size(),
                                      new CryptoPP::StringSink(plain))));
    return plain;
}

void LogUndecipherable(const char *method, const CryptoPP::Exception &error)
{
    LogEntry(LOG_WARNING, kClassName, method,
             std::string("Stored value cannot be decrypted: ") + error.what());
}

} // namespace

std::string CSecurityManager::GetSHA1Hex(const std::string &text)
{
    return LowerHexDigest<CryptoPP::SHA1>(text);
}

std::string CSecurityManager::GetMD5Hex(const std::string &text)
{
    return LowerHexDigest<CryptoPP::Weak::MD5>(text);
}

std::string CSecurityManager::Encrypt(const std::string &plain)
{
    const std::string input = AsCString(plain);
    // Without this exit an empty text would gain a salt and a MAC and no longer be stored as
    // empty.
    if (input.empty())
        return input;
    const std::optional<std::string> phrase = PassPhrase(kPassPhraseValue, kDefaultPassPhrase);
    if (!phrase)
        return kNotEncrypted;
    std::string stored;
    CryptoPP::StringSource source(input, true,
                                  new CryptoPP::LegacyEncryptorWithMAC(
                                      reinterpret_cast<const CryptoPP::byte *>(phrase->data()), phrase->size(),
                                      new CryptoPP::HexEncoder(new CryptoPP::StringSink(stored))));
    return stored;
}

std::optional<std::string> CSecurityManager::TryDecrypt(const std::string &stored)
{
    const std::string input = AsCString(stored);
    if (input.empty())
        return input;
    // Must come before decoding: a failed decryption ends as "", which would turn an unknown
    // password into a known empty one.
    if (input == kNotEncrypted)
        return std::nullopt;
    try {
        const std::optional<std::string> phrase = PassPhrase(kPassPhraseValue, kDefaultPassPhrase);
        if (!phrase)
            return std::nullopt;
        // The inner try catches only a key mismatch under the current phrase. A MAC error skips
        // the legacy attempt, since the key check has already passed, and goes to the outer
        // handler, as does any library error thrown by the legacy attempt itself.
        try {
            return DecryptWith(input, *phrase);
        } catch (const CryptoPP::KeyBadErr &) {
            // Written by an earlier version under the legacy phrase.
            const std::optional<std::string> legacy = PassPhrase(kLegacyPassPhraseValue, kDefaultLegacyPassPhrase);
            if (!legacy)
                return std::nullopt;
            return DecryptWith(input, *legacy);
        }
    } catch (const CryptoPP::Exception &error) {
        // A corrupted or foreign value must not end the process: it reads as no password.
        LogUndecipherable("Decrypt", error);
        return std::string();
    }
}

std::string CSecurityManager::Decrypt(const std::string &stored)
{
    // Merges "unknown" with "empty"; a caller that must tell them apart needs TryDecrypt.
    return TryDecrypt(stored).value_or(std::string());
}

std::string CSecurityManager::DecryptLegacy(const std::string &stored)
{
    const std::string input = AsCString(stored);
    if (input.empty())
        return input;
    const std::optional<std::string> phrase = PassPhrase(kLegacyPassPhraseValue, kDefaultLegacyPassPhrase);
    if (!phrase)
        return {};
    // KeyBadErr derives from Exception, so its handler has to stand first. A key mismatch gives ""
    // without a log entry, while other library errors are logged.
    try {
        return DecryptWith(input, *phrase);
    } catch (const CryptoPP::KeyBadErr &) {
        return {};
    } catch (const CryptoPP::Exception &error) {
        LogUndecipherable("DecryptLegacy", error);
        return {};
    }
}

std::string HexEncode(const unsigned char *bytes, std::size_t length)
{
    std::string hex;
    if (bytes == nullptr || length == 0)
        return hex;
    CryptoPP::HexEncoder encoder(new CryptoPP::StringSink(hex));
    encoder.Put(bytes, length);
    // Signals the end of the input so that anything still buffered reaches `hex`; bytes 0x00 0xAF
    // give "00AF".
    encoder.MessageEnd();
    return hex;
}
