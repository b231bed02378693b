/*
 * Tests how settings are read from and written to the registry: which stored types read as a text
 * or a number, what happens to the result and the log when they do not, and which keys may be
 * opened or written. The fixture opens the user settings key before each test; tests seed values
 * under that path in registry file form and read them through the open handle, while written
 * values are checked as raw bytes with Stored, which goes around the class under test. Tests of
 * log output set the log options, open a log, make the reads and then search the file's text.
 */
#include "core/RegistryUtils.h"

#include "core/Folders.h"
#include "core/Logger.h"
#include "core/Utils.h"
#include "platform/registry/RegistryFaults.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Both paths leave out the root: seeds put "[HKCU\" or "[HKLM\" in front, and the calls that take
// a path have the root in their name or as an argument.
constexpr const char *kUserKey = "Software\\QuorVel\\QX Vistrel\\User Settings";
constexpr const char *kMachineKey = "SOFTWARE\\QuorVel\\QX Vistrel\\Application Settings";

// Type and bytes of a stored value, read through the registry calls.
std::pair<DWORD, std::vector<BYTE>> Stored(HKEY root, const char *path, const char *name)
{
    HKEY key = nullptr;
    DWORD type = REG_NONE, size = 0;
    // No expected pair in these tests has the type REG_NONE, so a key that cannot be opened fails
    // the comparison instead of passing unnoticed.
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {REG_NONE, {}};
    // The first call has no buffer and asks only for type and size; the second fills a buffer of
    // that size. The bytes are returned untrimmed, so a text includes its terminating zero.
    RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
    std::vector<BYTE> data(size);
    RegQueryValueExA(key, name, nullptr, &type, data.data(), &size);
    RegCloseKey(key);
    return {type, data};
}

class RegistryUtilsTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        CRegistryUtils::ForgetNamedValues();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test reads through a
        // key that did not open.
        ASSERT_TRUE(CRegistryUtils::OpenHKCUKey(m_key, kUserKey));
    }
    void TearDown() override { CRegistryUtils::CloseKey(m_key); }

    HKEY m_key = nullptr;
};

} // namespace

// A number is any 4-byte value, or a decimal text as a hand-written registry file or a policy tool
// stores it.
TEST_F(RegistryUtilsTest, ReadIntTakesAnyFourByteValueAndADecimalText)
{
    // SetUp has already opened the key when these values are seeded, so the reads also depend on
    // an open handle seeing values added later.
    testing_support::SeedRegistry(std::string("[HKCU\\") + kUserKey +
                                  "]\n"
                                  "\"text12\"=\"12\"\n"
                                  "\"binary4\"=hex:2a,00,00,00\n"
                                  "\"binary3\"=hex:2a,00,00\n"
                                  "\"dword\"=dword:ffffffff\n"
                                  "\"qword\"=qword:7\n");
    struct Case {
        const char *name;
        int expected;
    };
    // The default of -5 is stored in none of the values, so it marks a refused read. The bytes
    // 2a,00,00,00 are read low byte first as 42 and ffffffff as -1, while three bytes or the eight
    // of a qword are refused even though their number would fit.
    for (const Case &c : {Case{"text12", 12}, Case{"binary4", 42}, Case{"binary3", -5}, Case{"dword", -1},
                          Case{"qword", -5}, Case{"missing", -5}})
        EXPECT_EQ(CRegistryUtils::ReadInt(m_key, c.name, -5), c.expected) << c.name;
}

TEST_F(RegistryUtilsTest, ReadStringStopsAtTheFirstZeroOrTheEndOfTheText)
{
    // "hex(1)" gives the raw bytes of a REG_SZ value, so a seed can leave out the terminating zero
    // or place one inside. 61,62 still reads as "ab", and 61,00,62,00 ends at its first zero as
    // "a". The value without bytes exists, so it reads as an empty text and not as the default
    // "d".
    testing_support::SeedRegistry(std::string("[HKCU\\") + kUserKey +
                                  "]\n"
                                  "\"text\"=\"abc\"\n"
                                  "\"unterminated\"=hex(1):61,62\n"
                                  "\"inner zero\"=hex(1):61,00,62,00\n"
                                  "\"empty\"=hex(1):\n");
    EXPECT_EQ(CRegistryUtils::ReadString(m_key, "text", "d"), "abc");
    EXPECT_EQ(CRegistryUtils::ReadString(m_key, "unterminated", "d"), "ab");
    EXPECT_EQ(CRegistryUtils::ReadString(m_key, "inner zero", "d"), "a");
    EXPECT_EQ(CRegistryUtils::ReadString(m_key, "empty", "d"), "");
    EXPECT_EQ(CRegistryUtils::ReadString(m_key, "missing", "d"), "d");
}

// A setting stored in another type than the one read: a number stored where text is expected reads
// as its decimal text, and a decimal text where a number is expected as its number; a multi-string
// reads as its first text, and binary data that is a text and its terminating zero as that text;
// anything else reads as the default. Either way a warning names the value. A 4-byte binary value
// is a number by design (the browser menu's "Contexts").
TEST_F(RegistryUtilsTest, AValueOfAnotherTypeReadsAsItsNumberOrTheDefaultAndIsNamed)
{
    struct Case {
        const char *name;
        const char *stored; // in the registry's text form
        std::string text;   // ReadString, default "d"
        int number;         // ReadInt, default -5
        // Whether ReadString must log a warning that names the value; the next field says the same
        // for ReadInt.
        bool namedAsText;
        bool namedAsNumber;
    };
    // Number texts may have blanks around them and go up to the largest unsigned 32-bit number:
    // 4294967295 reads as -1 in an int, and 4294967296 as the default. "abc" with its zero also
    // takes four bytes, but its type is text, so it must not pass for a 4-byte number. An
    // expandable text keeps "%HOME%" as written.
    const Case cases[] = {
        {"text", "\"12\"", "12", 12, false, true},
        {"number text with blanks", "\" -7\t\"", " -7\t", -7, false, true},
        {"largest number text", "\"4294967295\"", "4294967295", -1, false, true},
        {"number text too large", "\"4294967296\"", "4294967296", -5, false, true},
        {"number text and more", "\"1 2\"", "1 2", -5, false, true},
        {"hexadecimal text", "\"0x1\"", "0x1", -5, false, true},
        {"blank text", "\" \"", " ", -5, false, true},
        {"four text bytes", "\"abc\"", "abc", -5, false, true},
        {"expandable", "expand:\"%HOME%\"", "%HOME%", -5, false, true},
        {"expandable number", "expand:\"8\"", "8", 8, false, true},
        {"unterminated", "hex(1):61,62", "ab", -5, false, true},
        {"number", "dword:000008a1", "2209", 2209, true, false},
        {"all ones", "dword:ffffffff", "4294967295", -1, true, false},
        {"short number", "hex(4):05,01", "d", -5, true, true},
        {"four bytes", "hex:2a,00,00,00", "d", 42, true, false},
        {"text bytes", "hex:38,30,38,30,00", "8080", -5, true, true},
        {"empty text bytes", "hex:00", "", -5, true, true},
        {"bytes", "hex:61,62", "d", -5, true, true},
        {"bytes after the text", "hex:61,00,62,63,00", "d", -5, true, true},
        {"bytes that are no text", "hex:c3,28,00", "d", -5, true, true},
        {"no bytes", "hex:", "d", -5, true, true},
        {"wide number", "qword:7", "d", -5, true, true},
        {"texts", "hex(7):61,00,62,00,00", "a", -5, true, true},
        {"texts of which the first is empty", "hex(7):00,62,00,00", "", -5, true, true},
        {"no texts", "hex(7):", "", -5, true, true},
    };
    std::string seeded = std::string("[HKCU\\") + kUserKey + "]\n";
    for (const Case &c : cases)
        seeded += std::string("\"") + c.name + "\"=" + c.stored + "\n";
    // All cases are seeded at once under one key, so a single log collects the warnings of every
    // read.
    testing_support::SeedRegistry(seeded);
    // The lowest level and a large cap keep the log from dropping any of the warnings searched for
    // below.
    SetLogOptions(LOG_DEBUG, 1 << 20);
    OpenLogFile("Registry_Log.txt");
    for (const Case &c : cases) {
        // Binary data counts as a text only when its first zero is its last byte and the bytes
        // before it are valid UTF-8. So 38,30,38,30,00 reads as "8080", while 61,62 has no zero,
        // 61,00,62,63,00 goes on after one, and in c3,28 the second byte cannot follow the first.
        EXPECT_EQ(CRegistryUtils::ReadString(m_key, c.name, "d"), c.text) << c.name;
        EXPECT_EQ(CRegistryUtils::ReadInt(m_key, c.name, -5), c.number) << c.name;
    }
    EXPECT_EQ(CRegistryUtils::ReadString(m_key, "missing", "d"), "d");
    EXPECT_EQ(CRegistryUtils::ReadInt(m_key, "missing", -5), -5);
    CloseLogFile();
    const std::string log = testing_support::ReadFileText(GetLogFilePath("Registry_Log.txt"));
    // Looks for the method in the heading together with the start of the message, so a warning
    // from ReadInt does not count for ReadString. The quotation mark after the name keeps "text"
    // from matching "text bytes".
    const auto named = [&log](const char *method, const char *value) {
        return log.find(std::string("| WARNING | CRegistryUtils.") + method + "\nThe value \"" + value +
                        "\"") != std::string::npos;
    };
    for (const Case &c : cases) {
        EXPECT_EQ(named("ReadString", c.name), c.namedAsText) << c.name << "\n" << log;
        EXPECT_EQ(named("ReadInt", c.name), c.namedAsNumber) << c.name << "\n" << log;
    }
    EXPECT_EQ(log.find("missing"), std::string::npos) << "a missing value is no fault";
    // The five bytes are "a" and "b", each with its zero, and the zero that ends the list.
    EXPECT_NE(log.find("The value \"texts\" is stored as REG_MULTI_SZ (5 bytes) where text is expected: its "
                       "first string is used."),
              std::string::npos)
        << "a text cannot hold the other strings\n"
        << log;
}

// A stored text holds at most 999 bytes plus its terminating zero. Longer texts are cut and still
// count as written, so WriteString returns true for them as well.
TEST_F(RegistryUtilsTest, TextsAreStoredWithTheirZeroAndNeverPastTheBuffer)
{
    struct Case {
        const char *name;
        std::string text;
        std::string stored;
    };
    // The split case is 998 + 2 = 1000 bytes long. A cut at 999 would leave half of this
    // character, so the whole character goes and 998 bytes remain.
    const std::string e = "\xc3\xa9"; // two bytes
    // The length 5 in the last case is needed because a string built from the literal alone would
    // end at its inner zero. What is stored ends there in any case, as "ab".
    const std::vector<Case> cases = {
        {"empty", "", ""},
        {"999", std::string(999, 'a'), std::string(999, 'a')},
        {"1000", std::string(1000, 'b'), std::string(999, 'b')},
        {"5000", std::string(5000, 'c'), std::string(999, 'c')},
        {"split character", std::string(998, 'd') + e, std::string(998, 'd')},
        {"inner zero", std::string("ab\0cd", 5), "ab"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(CRegistryUtils::WriteString(m_key, c.name, c.text)) << c.name;
        std::vector<BYTE> expected(c.stored.begin(), c.stored.end());
        // The stored size counts the terminating zero, so the expected bytes need it too; an empty
        // text is one zero byte.
        expected.push_back(0);
        EXPECT_EQ(Stored(HKEY_CURRENT_USER, kUserKey, c.name), std::make_pair(REG_SZ, expected)) << c.name;
    }
}

TEST_F(RegistryUtilsTest, NumbersAndWideTextsAreWrittenWithTheirTypes)
{
    ASSERT_TRUE(CRegistryUtils::WriteInt(m_key, "int", -2));
    ASSERT_TRUE(CRegistryUtils::WriteBinaryInt(m_key, "Contexts", 0x22));
    ASSERT_TRUE(CRegistryUtils::WriteWideString(m_key, "wide", u"Caf\u00e9 \u4e16"));
    // A null pointer is written as an empty text and not refused; its stored form below is a
    // single zero byte.
    ASSERT_TRUE(CRegistryUtils::WriteWideString(m_key, "null", nullptr));
    // -2 is 0xFFFFFFFE in 32 bits and is stored low byte first.
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, kUserKey, "int"),
              std::make_pair(REG_DWORD, std::vector<BYTE>{0xFE, 0xFF, 0xFF, 0xFF}));
    // The binary form has the same four-byte layout and differs only in its type, which is why
    // ReadInt can read it back at the end of this test.
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, kUserKey, "Contexts"),
              std::make_pair(REG_BINARY, std::vector<BYTE>{0x22, 0, 0, 0}));
    // The wide text is stored as UTF-8: U+00E9 becomes c3 a9 and U+4E16 becomes e4 b8 96.
    EXPECT_EQ(CRegistryUtils::ReadString(m_key, "wide", ""), "Caf\xc3\xa9 \xe4\xb8\x96");
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, kUserKey, "null"), std::make_pair(REG_SZ, std::vector<BYTE>{0}));
    EXPECT_EQ(CRegistryUtils::ReadInt(m_key, "Contexts", 0), 0x22);
}

// The machine's values are read as the user's are: a text in any of its stored forms, a number
// as a number or its decimal text. A number is not taken for a text, nor a text that is no number
// for a number, and the out argument is then left as it was.
TEST_F(RegistryUtilsTest, PathReadsAcceptWhatTheirTypeReadsAsAndLeaveTheOutArgumentOtherwise)
{
    testing_support::SeedRegistry(std::string("[HKLM\\") + kMachineKey +
                                  "]\n"
                                  "\"text\"=\"/opt/qx\"\n"
                                  "\"expand\"=expand:\"%HOME%\"\n"
                                  "\"multi\"=hex(7):61,00,62,00,00\n"
                                  "\"number\"=dword:0000003c\n"
                                  "\"decimal\"=\" 1 \"\n"
                                  "\"short\"=hex(4):05,01\n"
                                  "\"wide\"=qword:3c\n");
    std::string text = "unchanged";
    EXPECT_TRUE(CRegistryUtils::GetHKLMString(kMachineKey, "text", text));
    EXPECT_EQ(text, "/opt/qx");
    EXPECT_TRUE(CRegistryUtils::GetHKLMString(kMachineKey, "expand", text));
    EXPECT_EQ(text, "%HOME%");
    EXPECT_TRUE(CRegistryUtils::GetHKLMString(kMachineKey, "multi", text));
    EXPECT_EQ(text, "a");
    // The reads above left "a" here, so the text is set again to show that the two failing reads
    // do not touch it.
    text = "unchanged";
    EXPECT_FALSE(CRegistryUtils::GetHKLMString(kMachineKey, "number", text));
    EXPECT_FALSE(CRegistryUtils::GetHKLMString(kMachineKey, "missing", text));
    EXPECT_EQ(text, "unchanged");

    DWORD number = 7;
    EXPECT_TRUE(CUtils::GetHKLMInt(kMachineKey, "number", number));
    EXPECT_EQ(number, 60u);
    EXPECT_TRUE(CUtils::GetHKLMInt(kMachineKey, "short", number));
    // The two bytes 05,01 are taken low byte first, 5 + 1 * 256 = 261. ReadInt on an open key
    // gives its default for the same bytes, so the two ways of reading differ here.
    EXPECT_EQ(number, 0x105u);
    EXPECT_TRUE(CUtils::GetHKLMInt(kMachineKey, "decimal", number));
    EXPECT_EQ(number, 1u);
    // Set to a number that neither of the next two values holds: the qword is 60 and the text is
    // no number, so 7 can only mean that nothing was written.
    number = 7;
    EXPECT_FALSE(CUtils::GetHKLMInt(kMachineKey, "wide", number));
    EXPECT_FALSE(CUtils::GetHKLMInt(kMachineKey, "text", number));
    EXPECT_EQ(number, 7u);
}

TEST_F(RegistryUtilsTest, UserPathReadsCreateTheKeyAndSettersWrite)
{
    const std::string path = "Software\\QuorVel\\QX Vistrel\\User Settings\\History";
    std::string text = "unchanged";
    // The value is missing, so the read fails and leaves the text alone, yet it creates the key on
    // the way; opening the key directly below proves that.
    EXPECT_FALSE(CRegistryUtils::GetHKCUString(path, "searchMRU1", text));
    EXPECT_EQ(text, "unchanged");
    HKEY created = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &created), ERROR_SUCCESS);
    RegCloseKey(created);

    // The setters' results are not checked here, so the reads below are what shows that the key
    // was created and both values stored.
    CRegistryUtils::SetHKCUString(path + "\\New", "name", "value");
    CRegistryUtils::SetHKCUInt(path + "\\New", "visible", 0xFFFFFFFFu);
    EXPECT_TRUE(CRegistryUtils::GetHKCUString(path + "\\New", "name", text));
    EXPECT_EQ(text, "value");
    DWORD number = 0;
    EXPECT_TRUE(CRegistryUtils::GetHKCUInt(path + "\\New", "visible", number));
    EXPECT_EQ(number, 0xFFFFFFFFu);
    // "value" is a text but no number, so the read fails and the number from the previous read
    // stays.
    EXPECT_FALSE(CRegistryUtils::GetHKCUInt(path + "\\New", "name", number));
    EXPECT_EQ(number, 0xFFFFFFFFu);
}

// Only a value absent from a key that could be read is missing: a key that cannot be opened is a
// failed read, which a caller must not take for a value never written.
TEST_F(RegistryUtilsTest, UserPathReadsTellAMissingValueFromAKeyThatCannotBeRead)
{
    using EValueRead = CRegistryUtils::EValueRead;
    const std::string path = "Software\\QuorVel\\QX Vistrel";
    testing_support::SeedRegistry("[HKCU\\" + path +
                                  "]\n\"version\"=\"20.0\"\n\"revision\"=dword:00000005\n");
    const struct {
        const char *name;
        bool keyRefused;
        EValueRead text, number;
    } cases[] = {
        {"version", false, EValueRead::Read, EValueRead::OtherType},
        {"revision", false, EValueRead::OtherType, EValueRead::Read},
        {"missing", false, EValueRead::Missing, EValueRead::Missing},
        {"version", true, EValueRead::Failed, EValueRead::Failed},
        {"missing", true, EValueRead::Failed, EValueRead::Failed},
    };
    // Each value is read once as a text and once as a number. The same missing name must give
    // Missing while the key opens and Failed once it is refused, so a caller can tell "never
    // written" from "could not look".
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << (c.keyRefused ? ", the key refused" : ""));
        // Clears the fault of the round before, so a case depends only on its own flag.
        platform::registry::ClearRegistryFaults();
        if (c.keyRefused)
            platform::registry::InjectRegistryFault(HKEY_CURRENT_USER, path,
                                                    platform::registry::RegistryFault::Open);
        std::string text;
        DWORD number = 0;
        EXPECT_EQ(CRegistryUtils::ReadHKCUString(path, c.name, text), c.text);
        EXPECT_EQ(CRegistryUtils::ReadHKCUInt(path, c.name, number), c.number);
    }
    // Faults do not belong to the fixture, so one left behind could refuse the key to later tests
    // in the same process.
    platform::registry::ClearRegistryFaults();
}

TEST_F(RegistryUtilsTest, KeysOpenOnlyWhereProductCodeMay)
{
    // The machine key is made to exist first, so that CreateKey's refusal below cannot be put down
    // to a missing key.
    testing_support::SeedRegistry(std::string("[HKLM\\") + kMachineKey + "]\n");
    HKEY key = nullptr;
    // The hive is passed as a plain number, and numbers that stand for neither hive must be
    // refused.
    EXPECT_FALSE(CRegistryUtils::CreateKey(2, key, "Software\\X"));
    EXPECT_FALSE(CRegistryUtils::CreateKey(-1, key, "Software\\X"));
    EXPECT_FALSE(CRegistryUtils::CreateKey(CRegistryUtils::kMachineHive, key, kMachineKey))
        << "the machine hive is the installer's";
    ASSERT_TRUE(CRegistryUtils::OpenHKLMKey(key, kMachineKey));
    // The machine key can be opened for reading, but writing through that handle must fail.
    EXPECT_FALSE(CRegistryUtils::WriteInt(key, "revision", 3));
    EXPECT_TRUE(CRegistryUtils::CloseKey(key));
    // Closing the same variable a second time reports failure, so a caller can tell that there was
    // nothing left to close.
    EXPECT_FALSE(CRegistryUtils::CloseKey(key));
    EXPECT_TRUE(CRegistryUtils::CreateKey(CRegistryUtils::kUserHive, key, "Software\\X"));
    EXPECT_TRUE(CRegistryUtils::CloseKey(key));
}

// Nothing is seeded here, so the machine key does not exist and both reads fail when opening it.
TEST_F(RegistryUtilsTest, AMissingMachineKeyLogsOnceForStringsAndTwiceForNumbers)
{
    SetLogOptions(LOG_DEBUG, 1 << 20);
    OpenLogFile("Registry_Log.txt");
    std::string text;
    DWORD number = 0;
    EXPECT_FALSE(CRegistryUtils::GetHKLMString(kMachineKey, "version", text));
    // The log is read between the two calls so that the string read's single line can be counted
    // apart from the number read's lines.
    const std::string afterString = testing_support::ReadFileText(GetLogFilePath("Registry_Log.txt"));
    EXPECT_FALSE(CUtils::GetHKLMInt(kMachineKey, "revision", number));
    CloseLogFile();
    const std::string log = testing_support::ReadFileText(GetLogFilePath("Registry_Log.txt"));

    auto count = [](const std::string &in, const std::string &what) {
        std::size_t found = 0;
        for (auto at = in.find(what); at != std::string::npos; at = in.find(what, at + 1))
            ++found;
        return found;
    };
    // Holds the heading's level and method, the message and the blank line after it, so a match
    // means a whole entry from that method.
    const std::string first = "| ERROR   | CRegistryUtils.GetHKLMString\nOpen HKLM failed.\n\n";
    EXPECT_EQ(count(afterString, "Open HKLM failed."), 1u) << afterString;
    EXPECT_EQ(count(afterString, first), 1u) << afterString;
    // One line comes from the string read and two from the number read, 1 + 2 = 3. The next check
    // shows that just one of them carries the heading of CUtils.GetHKLMInt.
    EXPECT_EQ(count(log, "Open HKLM failed."), 3u) << log;
    EXPECT_EQ(count(log, "| ERROR   | CUtils.GetHKLMInt\nOpen HKLM failed.\n\n"), 1u) << log;
}
