/*
 * Converts the update check's proxy password between its plain text and the hex of its DES blocks.
 * At start-up the stored field of the options' proxy record is deciphered into the plain field;
 * when options are applied the way is reversed. Both directions fetch the key anew for each value
 * they process, so a value reads back only while the key is the one it was stored under.
 */
#include "control/ProxyPasswordCipher.h"

#include "core/Logger.h"
#include "core/OptionsConfig.h"
#include "core/RegistryUtils.h"

#include <crypto++/des.h>
#include <crypto++/filters.h>
#include <crypto++/hex.h>
#include <crypto++/modes.h>

#include <algorithm>
#include <cctype>

namespace {

constexpr const char *kClassName = "CProxyPasswordCipher";
constexpr const char *kSettingsKeyPath = "Software\\QuorVel\\QX Vistrel\\Application Settings";
// A DES block is 8 bytes, so 16 hex digits. A DES key is 8 bytes too, which is why Key() checks
// against the same figure.
constexpr std::size_t kBlockHexDigits = 2 * CryptoPP::DES::BLOCKSIZE;

bool IsHex(const std::string &text)
{
    // An empty text passes, so callers test for it themselves. The unsigned char parameter
    // matters: isxdigit is undefined for negative values.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::string HexDecode(const std::string &hex)
{
    std::string bytes;
    // With true the source pumps everything inside its constructor, so the bytes are complete on
    // the next line. It also owns and deletes the attached filters.
    CryptoPP::StringSource source(hex, true, new CryptoPP::HexDecoder(new CryptoPP::StringSink(bytes)));
    return bytes;
}

// The DES key from the machine setting, or the built-in one when the setting is missing, empty
// or not 16 hex digits (the last is logged, without the value).
CryptoPP::SecByteBlock Key()
{
    std::string hex;
    if (!CRegistryUtils::GetHKLMString(kSettingsKeyPath, CProxyPasswordCipher::kKeyValueName, hex) || hex.empty()) {
        hex = CProxyPasswordCipher::kBuiltInKey;
    } else if (hex.size() != kBlockHexDigits || !IsHex(hex)) {
        LogEntry(LOG_WARNING, kClassName, "Key", "proxyPasswordKey is not 16 hex digits; the built-in key is used.");
        hex = CProxyPasswordCipher::kBuiltInKey;
    }
    const std::string key = HexDecode(hex);
    return CryptoPP::SecByteBlock(reinterpret_cast<const CryptoPP::byte *>(key.data()), key.size());
}

} // namespace

std::string CProxyPasswordCipher::Encrypt(const std::string &plain)
{
    // Cut at the first NUL because Decrypt ends the text there as well.
    const std::string input(plain.c_str());
    if (input.empty())
        return {};
    const CryptoPP::SecByteBlock key = Key();
    CryptoPP::ECB_Mode<CryptoPP::DES>::Encryption cipher(key, key.size());
    std::string stored;
    // "abc" is padded to one block and gives 16 digits, 9 bytes give 32; a text of exactly 8 bytes
    // gets no extra block.
    CryptoPP::StringSource source(
        input, true,
        new CryptoPP::StreamTransformationFilter(cipher, new CryptoPP::HexEncoder(new CryptoPP::StringSink(stored)),
                                                 CryptoPP::BlockPaddingSchemeDef::ZEROS_PADDING));
    return stored;
}

std::string CProxyPasswordCipher::Decrypt(const std::string &stored)
{
    if (stored.empty())
        return {};
    if (stored.size() % kBlockHexDigits != 0 || !IsHex(stored)) {
        // Deciphering anything else would read past the blocks; the value reads as no password.
        LogEntry(LOG_WARNING, kClassName, "Decrypt", "The stored proxy password is not whole cipher blocks; it is ignored.");
        return {};
    }
    const CryptoPP::SecByteBlock key = Key();
    CryptoPP::ECB_Mode<CryptoPP::DES>::Decryption cipher(key, key.size());
    std::string plain;
    // The decoded bytes are a temporary, used up before this statement ends. NO_PADDING leaves the
    // zero bytes in the result.
    CryptoPP::StringSource source(HexDecode(stored), true,
                                  new CryptoPP::StreamTransformationFilter(cipher, new CryptoPP::StringSink(plain),
                                                                           CryptoPP::BlockPaddingSchemeDef::NO_PADDING));
    // The zero padding ends the text.
    return std::string(plain.c_str());
}

void CProxyPasswordCipher::DecryptStoredPassword(COptionsConfig &options)
{
    COptionsProxyConfig &proxy = options.GetProxyConfig();
    proxy.SetProxyPassword(Decrypt(proxy.GetStoredProxyPassword()));
}

void CProxyPasswordCipher::EncryptPlainPassword(COptionsConfig &options)
{
    COptionsProxyConfig &proxy = options.GetProxyConfig();
    const std::string plain = proxy.GetProxyPassword();
    // Encrypt gives "" for "", so without this test an empty field would wipe the stored password.
    if (!plain.empty())
        proxy.SetStoredProxyPassword(Encrypt(plain));
}
