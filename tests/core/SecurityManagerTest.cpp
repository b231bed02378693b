/*
 * Checks digests, hexadecimal text and the pass-phrase encryption of stored passwords. Digests are
 * held against known answers and against OpenSSL called directly, while the cipher is tested with
 * fresh values and with fixed ones that pin the stored format. Decrypt opens what either the
 * current or the legacy phrase has encrypted, DecryptLegacy only what the legacy one has, and both
 * answer a value they cannot open with an empty text. Machine settings can replace either phrase,
 * so the last test changes them and then removes them again.
 */
#include "core/SecurityManager.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "platform/registry/RegistryText.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

namespace {

// Stored forms written once by the product's pass-phrase encryptor with MAC; they pin the format.
constexpr const char *kLegacyStored =
    "549AA929EE145F5099C630B0C3DD2BA8807C8147A967CAC0271C425FB0941D89F3F868B604EDE6"
    "5E25A8B3E2E283C076703BA17AB40A6670"; // "Legacy p@ss 1" under "vorendusk"
constexpr const char *kCurrentStored =
    "BEBA23F230E1198FD4244957CEB712D0958A0ABB0B578A2E6B3AE963C5C614F075DCBEBE33B688"
    "676B4CBF303CD768AC460523170C2A5FE1"; // "Current p@ss 2" under "k47_mrzq"

// Lower-case hex digest computed with OpenSSL, independently of the code under test.
std::string OpenSslHex(const EVP_MD *type, const std::string &text)
{
    // Large enough for any digest; length then tells how many bytes were written, 16 for MD5 and
    // 20 for SHA-1.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, type, nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // The high half of the byte comes first: 0xAB gives "ab".
    for (unsigned int i = 0; i < length; ++i)
        hex += {digits[digest[i] >> 4], digits[digest[i] & 15]};
    return hex;
}

std::string ToLower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

TEST(SecurityManagerDigestTest, KnownAnswers)
{
    EXPECT_EQ(CSecurityManager::GetSHA1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(CSecurityManager::GetSHA1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(CSecurityManager::GetMD5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(CSecurityManager::GetMD5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(SecurityManagerDigestTest, TextIsDigestedUpToItsFirstNul)
{
    // The explicit length puts the NUL and what follows into the string; without it the
    // constructor itself would stop at the NUL and the test would prove nothing.
    EXPECT_EQ(CSecurityManager::GetSHA1Hex(std::string("abc\0def", 7)), CSecurityManager::GetSHA1Hex("abc"));
    EXPECT_EQ(CSecurityManager::GetMD5Hex(std::string("\0x", 2)), CSecurityManager::GetMD5Hex(""));
}

TEST(SecurityManagerDigestTest, LoginSignatureMatchesOpenSsl)
{
    // The inner digest enters the outer one as hexadecimal text, so its lower case is part of the
    // result. The password is digested before it is joined, so its own colon cannot be confused
    // with the separator.
    const std::string nonce = "8f3a1c0e-7b2d-4e55-a9d0-1f2e3d4c5b6a";
    const std::string password = "S3cret:pässword";
    const std::string signature =
        CSecurityManager::GetMD5Hex(nonce + ":" + CSecurityManager::GetSHA1Hex(password));
    EXPECT_EQ(signature, OpenSslHex(EVP_md5(), nonce + ":" + OpenSslHex(EVP_sha1(), password)));
}

TEST(SecurityManagerHexTest, HexEncodeIsUpperCaseAndKeepsNulBytes)
{
    const unsigned char bytes[] = {0x00, 0xAB, 0x10, 0x00, 0xFF};
    // Upper case, unlike the digests. The length decides and not a NUL: five bytes give ten
    // digits. A null pointer gives an empty text even with a length of 3.
    EXPECT_EQ(HexEncode(bytes, sizeof bytes), "00AB1000FF");
    EXPECT_EQ(HexEncode(bytes, 0), "");
    EXPECT_EQ(HexEncode(nullptr, 3), "");
}

class SecurityManagerCipherTest : public testing_support::StateRootTest {};

TEST_F(SecurityManagerCipherTest, EncryptGivesNewUpperCaseFormsThatDecrypt)
{
    const std::string plain = "p@ssw0rd with blanks and é";
    const std::string first = CSecurityManager::Encrypt(plain);
    const std::string second = CSecurityManager::Encrypt(plain);
    // The same text encrypts differently each time, so stored values cannot be compared to find
    // equal passwords; they have to be decrypted.
    EXPECT_NE(first, second);
    for (const std::string &stored : {first, second}) {
        EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos) << stored;
        EXPECT_EQ(CSecurityManager::Decrypt(stored), plain);
        EXPECT_EQ(CSecurityManager::DecryptLegacy(stored), "") << "the current phrase is not the legacy one";
    }
    EXPECT_EQ(CSecurityManager::Decrypt(ToLower(first)), plain) << "the stored form is read in either case";
}

TEST_F(SecurityManagerCipherTest, EmptyAndNulTexts)
{
    EXPECT_EQ(CSecurityManager::Encrypt(""), "");
    EXPECT_EQ(CSecurityManager::Decrypt(""), "");
    EXPECT_EQ(CSecurityManager::DecryptLegacy(""), "");
    // Texts end at their first NUL here too. This one is therefore empty and stays empty when
    // stored, while "ab", NUL, "cd" comes back as "ab".
    EXPECT_EQ(CSecurityManager::Encrypt(std::string("\0abc", 4)), "");
    EXPECT_EQ(CSecurityManager::Decrypt(CSecurityManager::Encrypt(std::string("ab\0cd", 5))), "ab");
    // The two digits after the NUL would add a byte to the stored value if they were read.
    EXPECT_EQ(CSecurityManager::Decrypt(std::string(kCurrentStored) + std::string("\0FF", 3)),
              "Current p@ss 2");
}

TEST_F(SecurityManagerCipherTest, CommittedFixturesKeepTheStoredFormat)
{
    EXPECT_EQ(CSecurityManager::Decrypt(kLegacyStored), "Legacy p@ss 1");
    // Decrypt gives the same text for this value, but only DecryptLegacy tells which phrase it was
    // stored under, since it refuses the current form. An upgrade therefore reads with
    // DecryptLegacy, encrypts again and can use Decrypt from then on.
    EXPECT_EQ(CSecurityManager::DecryptLegacy(kLegacyStored), "Legacy p@ss 1");
    EXPECT_EQ(CSecurityManager::Decrypt(kCurrentStored), "Current p@ss 2");
    EXPECT_EQ(CSecurityManager::DecryptLegacy(kCurrentStored), "");
    // The legacy-to-current upgrade of stored passwords.
    EXPECT_EQ(
        CSecurityManager::Decrypt(CSecurityManager::Encrypt(CSecurityManager::DecryptLegacy(kLegacyStored))),
        "Legacy p@ss 1");
}

TEST_F(SecurityManagerCipherTest, CorruptedStoredValuesGiveEmptyTextAndALogEntry)
{
    SetLogOptions(LOG_DEBUG, 1 << 20);
    OpenLogFile("Security_Log.txt");
    std::string macBroken = kCurrentStored;
    // Swapping a digit for "0", or for "1" where it is "0" already, changes the value whatever the
    // fixture holds and keeps it valid hexadecimal. Length and alphabet thus stay right, and only
    // the checks inside the cipher can refuse it.
    macBroken.back() = macBroken.back() == '0' ? '1' : '0';
    std::string legacyMacBroken = kLegacyStored;
    legacyMacBroken[60] = legacyMacBroken[60] == '0' ? '1' : '0';
    std::string keyCheckBroken = kCurrentStored;
    keyCheckBroken[20] = keyCheckBroken[20] == '0' ? '1' : '0';
    const struct {
        const char *name;
        std::string stored;
    } cases[] = {
        {"MAC mismatch", macBroken},
        {"MAC mismatch under the legacy phrase", legacyMacBroken},
        {"key check fails under both phrases", keyCheckBroken},
        {"too short", "BEBA23"},
        {"not hex", "this is no stored password"},
    };
    for (const auto &c : cases) {
        // Callers get an empty text for each kind of damage and need no exception handling.
        EXPECT_NO_THROW(EXPECT_EQ(CSecurityManager::Decrypt(c.stored), "") << c.name) << c.name;
        EXPECT_NO_THROW(EXPECT_EQ(CSecurityManager::DecryptLegacy(c.stored), "") << c.name) << c.name;
    }
    CloseLogFile();
    const std::string log = testing_support::ReadFileText(GetLogFilePath("Security_Log.txt"));
    EXPECT_NE(log.find("| WARNING | CSecurityManager.Decrypt\n"), std::string::npos) << log;
    // The warning names the method that failed but must not carry the password.
    EXPECT_EQ(log.find("Current p@ss"), std::string::npos);
}

TEST_F(SecurityManagerCipherTest, PassPhrasesComeFromTheMachineSettings)
{
    // Writes the given values under the application's settings key. The ASSERT leaves only the
    // lambda, so the test itself goes on after a failed import.
    const auto seed = [](const std::string &values) {
        std::string error;
        ASSERT_TRUE(platform::registry::ImportRegistryText(
            "[HKEY_LOCAL_MACHINE\\Software\\QuorVel\\QX Vistrel\\Application Settings]\n" + values, &error))
            << error;
    };
    seed("\"passPhrase\"=\"\"\n\"legacyPassPhrase\"=\"\"\n");
    EXPECT_EQ(CSecurityManager::Decrypt(kCurrentStored), "Current p@ss 2")
        << "an empty setting is the built-in";
    EXPECT_EQ(CSecurityManager::DecryptLegacy(kLegacyStored), "Legacy p@ss 1");

    // The legacy setting now holds the phrase of kCurrentStored. That value opens through the
    // fallback, the new one through the site phrase, and kLegacyStored through neither.
    seed("\"passPhrase\"=\"site phrase\"\n\"legacyPassPhrase\"=\"k47_mrzq\"\n");
    const std::string stored = CSecurityManager::Encrypt("site secret");
    EXPECT_EQ(CSecurityManager::Decrypt(stored), "site secret");
    EXPECT_EQ(CSecurityManager::Decrypt(kCurrentStored), "Current p@ss 2") << "through the legacy setting";
    EXPECT_EQ(CSecurityManager::DecryptLegacy(kCurrentStored), "Current p@ss 2");
    EXPECT_EQ(CSecurityManager::Decrypt(kLegacyStored), "") << "neither phrase opens it";

    // "=-" deletes a value. The built-in phrases apply again from the next call on, so what was
    // stored under the site phrase no longer opens.
    seed("\"passPhrase\"=-\n\"legacyPassPhrase\"=-\n");
    EXPECT_EQ(CSecurityManager::Decrypt(stored), "");
    EXPECT_EQ(CSecurityManager::Decrypt(kLegacyStored), "Legacy p@ss 1");
}
