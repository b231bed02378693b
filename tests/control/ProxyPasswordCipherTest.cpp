/*
 * Turns proxy passwords into upper-case hex text and back, and checks what happens when the text
 * or the key cannot be used. Every 8-byte block becomes 16 digits, under a built-in key unless the
 * registry holds a usable one. The fixture places the installation under the test's state root,
 * and SetKey seeds the registry between calls. The last test follows a password through the
 * options: encrypted from the plain field into the stored one, then decrypted from the stored
 * field of a second object.
 */
#include "control/ProxyPasswordCipher.h"

#include "core/Folders.h"
#include "core/Logger.h"
#include "core/OptionsConfig.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The classic DES test vector: this key enciphers 0123456789ABCDEF to 85E813540F0AB405.
constexpr const char *kVectorKey = "133457799BBCDFF1";
// Holds no zero byte, so building the string from a literal keeps all eight bytes, and removing
// the zero padding after decryption takes nothing away.
const std::string kVectorPlain = "\x01\x23\x45\x67\x89\xAB\xCD\xEF";
constexpr const char *kVectorStored = "85E813540F0AB405";

class ProxyPasswordCipherTest : public testing_support::StateRootTest {
protected:
    void SetUp() override { SetBaseDirectory(StateRootPath() + "/install"); }
    static void SetKey(const std::string &hex)
    {
        // The new key has to work from the next call on, as the tests seed it with no reload in
        // between.
        testing_support::SeedRegistry(
            "[HKLM\\SOFTWARE\\QuorVel\\QX Vistrel\\Application Settings]\n\"proxyPasswordKey\"=\"" + hex + "\"\n");
    }
};

TEST_F(ProxyPasswordCipherTest, PasswordsMakeTheRoundTripInWholeZeroPaddedBlocks)
{
    const struct {
        std::string plain;
        // Counted from the UTF-8 bytes, rounded up to whole blocks. The last password has 22
        // bytes, so 3 blocks and 48 digits; one of exactly 8 bytes gets no extra block.
        std::size_t storedDigits;
    } cases[] = {
        {"p", 16}, {"7 chars", 16}, {"8 chars!", 16}, {"nine char", 32}, {"Prøxy pässwörd 😀", 48},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.plain);
        const std::string stored = CProxyPasswordCipher::Encrypt(c.plain);
        EXPECT_EQ(stored.size(), c.storedDigits);
        EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos) << stored;
        EXPECT_EQ(CProxyPasswordCipher::Decrypt(stored), c.plain);
    }
    // Empty text has no blocks, so it stays empty both ways and no padding block is stored for it.
    EXPECT_EQ(CProxyPasswordCipher::Encrypt(""), "");
    EXPECT_EQ(CProxyPasswordCipher::Decrypt(""), "");
}

TEST_F(ProxyPasswordCipherTest, MalformedStoredValuesGiveEmptyTextAndAWarningWithoutTheValue)
{
    SetLogOptions(LOG_DEBUG, 1 << 20);
    OpenLogFile("Proxy_Log.txt");
    const char *cases[] = {
        "85E813540F0AB40",                   // a digit short of a block
        "85E813540F0AB405AB",                // a block and a byte
        "85E813540F0AB4ZZ",                  // not hex
        "85E81354 0F0AB40",                  // a separator in a block-sized text
        "85E813540F0AB40-85E813540F0AB40-",  // two blocks long but not hex
    };
    for (const char *stored : cases)
        EXPECT_EQ(CProxyPasswordCipher::Decrypt(stored), "") << stored;
    CloseLogFile();
    const std::string log = testing_support::ReadFileText(GetLogFilePath("Proxy_Log.txt"));
    EXPECT_NE(log.find("| WARNING | CProxyPasswordCipher.Decrypt\n"), std::string::npos) << log;
    // Every malformed value begins with these four digits, so this one search covers them all.
    EXPECT_EQ(log.find("85E8"), std::string::npos) << log;
}

TEST_F(ProxyPasswordCipherTest, TheKeySettingIsUsedBothWays)
{
    // Taken before a key is set; it serves below as text made under another key and as the result
    // expected from the fallback.
    const std::string underBuiltIn = CProxyPasswordCipher::Encrypt(kVectorPlain);

    SetKey(kVectorKey);
    EXPECT_EQ(CProxyPasswordCipher::Encrypt(kVectorPlain), kVectorStored);
    EXPECT_EQ(CProxyPasswordCipher::Decrypt(kVectorStored), kVectorPlain);
    // Lower-case digits are accepted when reading, although Encrypt writes upper case.
    EXPECT_EQ(CProxyPasswordCipher::Decrypt("85fdbe62ba2fbffe"), kVectorPlain);
    // Text stored under one key does not come back under another, so changing the setting makes
    // passwords stored earlier unreadable.
    EXPECT_NE(CProxyPasswordCipher::Decrypt(underBuiltIn), kVectorPlain);

    // An unusable setting falls back to the built-in key.
    SetKey("not a key");
    EXPECT_EQ(CProxyPasswordCipher::Encrypt(kVectorPlain), underBuiltIn);
}

TEST_F(ProxyPasswordCipherTest, OptionsCarryThePlainPasswordInMemoryAndTheStoredOneOnApply)
{
    COptionsConfig options;
    options.GetProxyConfig().SetProxyPassword("secret");
    CProxyPasswordCipher::EncryptPlainPassword(options);
    const std::string stored = options.GetProxyConfig().GetStoredProxyPassword();
    EXPECT_EQ(stored, CProxyPasswordCipher::Encrypt("secret"));

    // A second object that gets nothing but the stored text, so the plain password can only come
    // from decrypting it.
    COptionsConfig loaded;
    loaded.GetProxyConfig().SetStoredProxyPassword(stored);
    CProxyPasswordCipher::DecryptStoredPassword(loaded);
    EXPECT_EQ(loaded.GetProxyConfig().GetProxyPassword(), "secret");

    // An empty plain password leaves the stored one.
    loaded.GetProxyConfig().SetProxyPassword("");
    CProxyPasswordCipher::EncryptPlainPassword(loaded);
    EXPECT_EQ(loaded.GetProxyConfig().GetStoredProxyPassword(), stored);
}

} // namespace
