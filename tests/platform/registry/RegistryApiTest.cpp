/*
 * Checks the registry calls end to end on a fresh user key that the fixture opens with full access
 * before the test body runs. The tests call the Reg functions directly where a buffer, size or
 * disposition matters, and through Create, Open, Read and SetString elsewhere. Machine data cannot
 * be written through a handle, so tests that need it put it in place with SeedRegistry and then
 * read it back through the calls. Several tests hold two handles on one key, so that what one
 * handle writes or deletes can be seen through the other.
 */
#include "RegistryTestSupport.h"

#include "platform/registry/Hives.h"
#include "platform/registry/RegistryFaults.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace registry_test;
using platform::registry::RegistryFault;
using ::testing::ElementsAre;

namespace {

class RegistryApiTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use m_key
        // without checking it.
        ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\QuorVel\\Test", m_key), ERROR_SUCCESS);
    }
    // Injected faults outlive the test that set them. TearDown also runs after a failed ASSERT, so
    // no fault leaks into the next test.
    void TearDown() override { platform::registry::ClearRegistryFaults(); }

    // Closed by Key's destructor, which runs after TearDown and before the base fixture is
    // destroyed.
    Key m_key;
};

// One value to write and to expect back byte for byte. For text types the data includes the
// terminating zero, because Bytes appends it.
struct TypedCase {
    const char *name;
    DWORD type;
    std::vector<BYTE> data;
};

} // namespace

TEST_F(RegistryApiTest, EveryTypeComesBackAsWritten)
{
    // The empty cases differ: Bytes("") is one zero byte, while "no bytes" has size 0 and a data
    // pointer that may be null. The entry with an empty name sets the key's default value, which
    // is read again below through a null name.
    const std::vector<TypedCase> cases = {
        {"text", REG_SZ, Bytes("C:\\Program Files\\Q")},
        {"empty text", REG_SZ, Bytes("")},
        {"expandable", REG_EXPAND_SZ, Bytes("%HOME%/x")},
        {"number", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {"bytes", REG_BINARY, {0x00, 0xFF, 0x10}},
        {"no bytes", REG_BINARY, {}},
        {"wide number", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"", REG_SZ, Bytes("default")},
    };
    for (const TypedCase &c : cases)
        ASSERT_EQ(RegSetValueExA(m_key, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS)
            << c.name;
    // A second handle, opened by a path in another case, makes the reads depend on the lookup and
    // the stored data rather than on the handle that wrote them.
    Key again;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "software\\QUORVEL\\test", KEY_READ, again), ERROR_SUCCESS);
    for (const TypedCase &c : cases) {
        const Value value = Read(again, c.name);
        EXPECT_EQ(value.status, ERROR_SUCCESS) << c.name;
        EXPECT_EQ(value.type, c.type) << c.name;
        EXPECT_EQ(value.data, c.data) << c.name;
    }
    // Value names ignore case, and a null name is the default value.
    EXPECT_EQ(Read(again, "TEXT").data, Bytes("C:\\Program Files\\Q"));
    EXPECT_EQ(Read(again, nullptr).data, Bytes("default"));
}

TEST_F(RegistryApiTest, QueriesGiveTheSizeFirstAndRefuseShortBuffers)
{
    ASSERT_EQ(SetString(m_key, "name", "abcdef"), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExA(m_key, "name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // Sizes are in bytes and count the terminator: six letters plus one zero make 7.
    EXPECT_EQ(size, 7u);

    // The buffer is filled with a letter that the stored text lacks, so even a partial copy of
    // "abcdef" would show in the first byte.
    BYTE buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    // Three bytes are too few for seven. The call must fail, yet still replace 3 with the 7 that a
    // retry needs.
    size = 3;
    EXPECT_EQ(RegQueryValueExA(m_key, "name", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(buffer[0], 'x') << "a short buffer is left alone";

    // A data buffer without a size pointer gives the call no capacity to check against, so it is
    // refused as a bad parameter.
    EXPECT_EQ(RegQueryValueExA(m_key, "name", nullptr, &type, buffer, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExA(m_key, "missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryApiTest, KeysIgnoreCaseAndCreateTheirParents)
{
    Key deep, same;
    DWORD disposition = 0;
    // One call makes all three levels below m_key. The second Create spells the full path from the
    // root in another case and must land on the same key, which the disposition reports as opened.
    ASSERT_EQ(Create(m_key, "A\\B\\C", deep, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(Create(HKEY_CURRENT_USER, "SOFTWARE\\quorvel\\TEST\\a\\b\\c", same, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    // Written through one handle and read through the other, which proves that both name one key
    // and not two that differ in case.
    ASSERT_EQ(SetString(deep, "v", "1"), ERROR_SUCCESS);
    EXPECT_EQ(Read(same, "V").data, Bytes("1"));
    // The first spelling stays.
    Key a;
    ASSERT_EQ(Open(m_key, "a", KEY_READ, a), ERROR_SUCCESS);
    EXPECT_THAT(SubKeyNames(a), ElementsAre("B"));
}

TEST_F(RegistryApiTest, EnumerationListsKeysByNameAndValuesByFirstWrite)
{
    // Created out of order, so the sorted list expected below cannot come from creation order.
    // Each child handle closes at the end of its round, and the key stays.
    for (const char *name : {"beta", "Alpha", "gamma"}) {
        Key child;
        ASSERT_EQ(Create(m_key, name, child), ERROR_SUCCESS);
    }
    for (const char *name : {"z", "y", "x"})
        ASSERT_EQ(SetString(m_key, name, name), ERROR_SUCCESS);
    // Rewriting "z" as "Z" keeps both its first place and its first spelling. If a rewrite counted
    // as a new value, the list would be y, x, Z.
    ASSERT_EQ(SetString(m_key, "Z", "rewritten"), ERROR_SUCCESS);
    EXPECT_THAT(SubKeyNames(m_key), ElementsAre("Alpha", "beta", "gamma"));
    EXPECT_THAT(ValueNames(m_key), ElementsAre("z", "y", "x"));

    char name[4];
    // The size is capacity on the way in and length on the way out, so it is set again before each
    // call. Index 3 is one past the last of three keys and gives the end status, even with this
    // small buffer.
    DWORD size = 4;
    EXPECT_EQ(RegEnumKeyExA(m_key, 3, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    size = 4;
    // "gamma" needs five characters and a terminator, so four are too few and six fit exactly.
    EXPECT_EQ(RegEnumKeyExA(m_key, 2, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    size = 6;
    char fits[6];
    EXPECT_EQ(RegEnumKeyExA(m_key, 2, fits, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    // The returned length leaves out the terminator, although the capacity passed in had to
    // include it.
    EXPECT_EQ(size, 5u);
    EXPECT_STREQ(fits, "gamma");

    DWORD type = 0, dataSize = 0;
    size = 4;
    EXPECT_EQ(RegEnumValueA(m_key, 0, name, &size, nullptr, &type, nullptr, &dataSize), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // Index 0 is still "z", now holding "rewritten": nine characters and a terminator. A null data
    // pointer with a size pointer asks for the size alone.
    EXPECT_EQ(dataSize, 10u);
    size = 4;
    EXPECT_EQ(RegEnumValueA(m_key, 3, name, &size, nullptr, &type, nullptr, &dataSize), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryApiTest, QueryInfoCountsAndMeasures)
{
    Key child;
    ASSERT_EQ(Create(m_key, "a long name", child), ERROR_SUCCESS);
    ASSERT_EQ(SetString(m_key, "v", "twelve bytes"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(m_key, "longer", "x"), ERROR_SUCCESS);
    // Each start value differs from the result expected below, so an output that the call leaves
    // untouched fails its check.
    DWORD subKeys = 9, longestKey = 0, values = 0, longestName = 0, longestData = 0;
    ASSERT_EQ(RegQueryInfoKeyA(m_key, nullptr, nullptr, nullptr, &subKeys, &longestKey, nullptr, &values,
                               &longestName, &longestData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 1u);
    // Name lengths are in characters without a terminator: "a long name" has 11 and "longer" has
    // 6. Data length is in bytes with it, so "twelve bytes" gives 13. The longest name and the
    // longest data belong to different values.
    EXPECT_EQ(longestKey, 11u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(longestName, 6u);
    EXPECT_EQ(longestData, 13u);
}

TEST_F(RegistryApiTest, DeletingKeysIsLeafOnlyUnlessATreeIsAskedFor)
{
    Key leaf;
    ASSERT_EQ(Create(m_key, "Parent\\Leaf", leaf), ERROR_SUCCESS);
    ASSERT_EQ(SetString(leaf, "v", "1"), ERROR_SUCCESS);
    // Parent still holds Leaf, so a plain delete refuses it and changes nothing. Deleting Leaf
    // next leaves Parent in place, as the later listing shows.
    EXPECT_EQ(RegDeleteKeyA(m_key, "Parent"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(m_key, "parent\\LEAF"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(m_key, "Parent\\Leaf"), ERROR_FILE_NOT_FOUND);

    // The open handle of a deleted key fails and does not bring the key back.
    EXPECT_EQ(Read(leaf, "v").status, ERROR_KEY_DELETED);
    // A write must not recreate the key either, which the failed Open below confirms.
    EXPECT_EQ(SetString(leaf, "v", "2"), ERROR_KEY_DELETED);
    Key gone;
    EXPECT_EQ(Open(m_key, "Parent\\Leaf", KEY_READ, gone), ERROR_FILE_NOT_FOUND);

    Key deep;
    ASSERT_EQ(Create(m_key, "Tree\\a\\b", deep), ERROR_SUCCESS);
    ASSERT_EQ(SetString(m_key, "kept", "1"), ERROR_SUCCESS);
    // With a name, the tree delete removes that key as well as everything below it, and leaves its
    // sibling Parent and the values of m_key alone.
    EXPECT_EQ(RegDeleteTreeA(m_key, "Tree"), ERROR_SUCCESS);
    EXPECT_THAT(SubKeyNames(m_key), ElementsAre("Parent"));
    // With a null name, it empties the key behind the handle of subkeys and values but keeps the
    // key. A later read therefore reports a missing value and not a deleted key.
    EXPECT_EQ(RegDeleteTreeA(m_key, nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(SubKeyNames(m_key).empty());
    EXPECT_TRUE(ValueNames(m_key).empty());
    EXPECT_EQ(Read(m_key, "kept").status, ERROR_FILE_NOT_FOUND) << "the key itself stays";

    EXPECT_EQ(RegDeleteValueA(m_key, "kept"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryApiTest, TheMachineHiveIsReadOnly)
{
    const std::string file = platform::registry::MachineHiveFile();
    Key missing;
    // This must come before the seeding below, while there is still no machine hive file that a
    // read could be blamed for creating.
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE", KEY_READ, missing), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(file)) << "reading never creates the machine hive";

    // Seeding goes through the text import, which may write the machine hive. The calls below may
    // not.
    SeedRegistry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\QuorVel\\QX Vistrel\\Application Settings]\n"
                 "\"baseDirectory\"=\"/opt/qx\"\n");
    Key settings;
    ASSERT_EQ(
        Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\QuorVel\\QX Vistrel\\Application Settings", KEY_READ, settings),
        ERROR_SUCCESS);
    EXPECT_EQ(Read(settings, "baseDirectory").data, Bytes("/opt/qx"));
    EXPECT_EQ(SetString(settings, "baseDirectory", "/tmp"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(settings, "baseDirectory"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetString(HKEY_LOCAL_MACHINE, "x", "1"), ERROR_ACCESS_DENIED);

    Key writable, created, existing;
    // Asking for write access is refused at the open itself, before any write is tried.
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\QuorVel", KEY_WRITE, writable), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\QuorVel\\New", created), ERROR_ACCESS_DENIED);
    // Creating a key that exists needs no write, so it succeeds with read access. The Create
    // helper does not fit here because it asks for KEY_ALL_ACCESS.
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\quorvel", 0, nullptr, 0, KEY_READ, nullptr,
                              existing.Out(), nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\QuorVel\\QX Vistrel\\Application Settings"),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(Read(settings, "baseDirectory").data, Bytes("/opt/qx"));
}

TEST_F(RegistryApiTest, AHandleAllowsOnlyWhatItWasOpenedFor)
{
    // Rights belong to the handle and not to the key: these two handles and m_key all refer to one
    // key, yet differ in what they may do.
    Key reading, writing;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\QuorVel\\Test", KEY_READ, reading), ERROR_SUCCESS);
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\QuorVel\\Test", KEY_SET_VALUE, writing), ERROR_SUCCESS);
    EXPECT_EQ(SetString(reading, "v", "1"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetString(writing, "v", "1"), ERROR_SUCCESS);
    // KEY_SET_VALUE does not include reading, so this handle cannot read back even the value it
    // has just written.
    EXPECT_EQ(Read(writing, "v").status, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(SubKeyNames(writing).empty());
    EXPECT_EQ(Read(reading, "v").data, Bytes("1"));
}

TEST_F(RegistryApiTest, HandlesAreChecked)
{
    // A raw HKEY, because the test closes the handle itself and then uses it again. A Key would
    // close it once more in its destructor.
    HKEY key = nullptr;
    // "Software" exists because SetUp created it as a parent of m_key.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Read(key, "v").status, ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryApiTest, PathsAreCheckedAndViewFlagsChangeNothing)
{
    Key bad;
    // A leading backslash, an empty part in the middle and a part of 256 characters, one above the
    // limit of 255, are all bad paths. A single trailing backslash is accepted, as the last check
    // shows.
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "\\Software", KEY_READ, bad), ERROR_BAD_PATHNAME);
    EXPECT_EQ(Create(HKEY_CURRENT_USER, "Software\\\\QuorVel", bad), ERROR_BAD_PATHNAME);
    EXPECT_EQ(Create(HKEY_CURRENT_USER, ("Software\\" + std::string(256, 'k')).c_str(), bad),
              ERROR_BAD_PATHNAME);

    SeedRegistry("[HKLM\\SOFTWARE\\Wow6432Node\\QuorVel]\n\"v\"=dword:00000020\n");
    Key wow, viewed, trailing;
    // Wow6432Node is an ordinary key name here. The 32-bit flag does not add it a second time, and
    // the 64-bit open of SOFTWARE\\QuorVel below does not find what was stored under it.
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\QuorVel", KEY_READ | KEY_WOW64_32KEY, wow),
              ERROR_SUCCESS);
    EXPECT_EQ(Read(wow, "v").data, (std::vector<BYTE>{0x20, 0, 0, 0}));
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\QuorVel", KEY_READ | KEY_WOW64_64KEY, viewed),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\QuorVel\\", KEY_READ, trailing), ERROR_SUCCESS);
}

TEST_F(RegistryApiTest, ClassesMergeTheMachineAndUserHives)
{
    // Seeds under HKEY_CLASSES_ROOT land in the machine hive, while Create on the same root writes
    // to the user hive. The reads through HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER below confirm
    // both.
    SeedRegistry("[HKEY_CLASSES_ROOT\\CLSID\\{MACHINE}]\n@=\"machine class\"\n"
                 "[HKEY_CLASSES_ROOT\\CLSID\\{SHARED}]\n@=\"machine copy\"\n\"only\"=\"machine\"\n");
    Key shared, user;
    ASSERT_EQ(Create(HKEY_CLASSES_ROOT, "CLSID\\{USER}", user), ERROR_SUCCESS);
    ASSERT_EQ(SetString(user, nullptr, "user class"), ERROR_SUCCESS);

    Key clsid;
    ASSERT_EQ(Open(HKEY_CLASSES_ROOT, "clsid", KEY_READ, clsid), ERROR_SUCCESS);
    EXPECT_THAT(SubKeyNames(clsid), ElementsAre("{MACHINE}", "{SHARED}", "{USER}"));

    // A write to a key only the machine holds goes to a user copy; the machine's stays.
    ASSERT_EQ(Open(HKEY_CLASSES_ROOT, "CLSID\\{SHARED}", KEY_ALL_ACCESS, shared), ERROR_SUCCESS);
    EXPECT_EQ(Read(shared, "only").data, Bytes("machine"));
    // From this write on, the same handle reads the user's copy. The merge is by key and not by
    // value: the copy starts without the machine's values, so "only" is no longer found.
    ASSERT_EQ(SetString(shared, nullptr, "user copy"), ERROR_SUCCESS);
    EXPECT_EQ(Read(shared, nullptr).data, Bytes("user copy"));
    EXPECT_EQ(Read(shared, "only").status, ERROR_FILE_NOT_FOUND) << "the user's copy is read whole";
    Key machineCopy, userCopy;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\{SHARED}", KEY_READ, machineCopy),
              ERROR_SUCCESS);
    EXPECT_EQ(Read(machineCopy, nullptr).data, Bytes("machine copy"));
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Classes\\CLSID\\{USER}", KEY_READ, userCopy), ERROR_SUCCESS);
    EXPECT_EQ(Read(userCopy, nullptr).data, Bytes("user class"));
    // {SHARED} now exists in both hives and must still be listed once.
    EXPECT_THAT(SubKeyNames(clsid), ElementsAre("{MACHINE}", "{SHARED}", "{USER}"));

    // The user removes only what is his.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{MACHINE}"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{USER}"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{SHARED}"), ERROR_SUCCESS);
    // The handle falls back to the machine's key once the user's copy is deleted. It does not
    // report a deleted key, because the merged key still exists.
    EXPECT_EQ(Read(shared, nullptr).data, Bytes("machine copy"));
    EXPECT_THAT(SubKeyNames(clsid), ElementsAre("{MACHINE}", "{SHARED}"));
}

TEST_F(RegistryApiTest, WideCallsConvertNamesAndTexts)
{
    // Covers characters of one to four UTF-8 bytes. The last one is a surrogate pair, so the text
    // has 9 UTF-16 units. With the terminator that makes 10 units, passed as 20 bytes.
    const std::u16string text = u"Gr\u00fc\u00dfe \u4e16\U0001F600";
    ASSERT_EQ(RegSetValueExW(m_key, u"w\u00e9", 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * 2)),
              ERROR_SUCCESS);
    // The literal is split after \x9f because a hex escape takes in every hex digit that follows,
    // and the next letter is an "e".
    EXPECT_EQ(Read(m_key, "w\xc3\xa9").data, Bytes("Gr\xc3\xbc\xc3\x9f"
                                                   "e \xe4\xb8\x96\xf0\x9f\x98\x80"));

    ASSERT_EQ(SetString(m_key, "narrow", "\xc3\xa9t\xc3\xa9"), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExW(m_key, u"NARROW", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    // The stored text is 5 bytes of UTF-8 plus a terminator. The wide call reports its converted
    // size: 3 units and a terminator, 8 bytes.
    EXPECT_EQ(size, 8u);
    std::u16string read(size / 2, u'\0');
    ASSERT_EQ(
        RegQueryValueExW(m_key, u"narrow", nullptr, &type, reinterpret_cast<BYTE *>(read.data()), &size),
        ERROR_SUCCESS);
    // The explicit length 4 keeps the terminator in the expected string, since the value read back
    // includes it.
    EXPECT_EQ(read, std::u16string(u"\u00e9t\u00e9", 4));

    Key child;
    ASSERT_EQ(
        RegCreateKeyExW(m_key, u"\u00c4rger", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, child.Out(), nullptr),
        ERROR_SUCCESS);
    char16_t name[16];
    // Name sizes count char16_t units and not bytes, unlike the data sizes above.
    DWORD nameSize = 16;
    ASSERT_EQ(RegEnumKeyExW(m_key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, nameSize), u"\u00c4rger");
}

TEST_F(RegistryApiTest, InjectedFaultsHitOnlyTheChosenKeyAndValue)
{
    using platform::registry::InjectRegistryFault;
    // The key does not exist yet and the path differs in case from the Create below, which must
    // still hit the fault.
    InjectRegistryFault(HKEY_CURRENT_USER, "software\\quorvel\\test\\locked", RegistryFault::Open);
    // Naming a value narrows the fault to that value in that key. Another value in the same key,
    // and the same value name in another key, can still be written.
    InjectRegistryFault(HKEY_CURRENT_USER, "Software\\QuorVel\\Test", RegistryFault::Write,
                        "autoLoginStartup");
    Key locked, other;
    EXPECT_EQ(Create(m_key, "Locked", locked), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Create(m_key, "Other", other), ERROR_SUCCESS);
    EXPECT_EQ(SetString(m_key, "AUTOLOGINSTARTUP", "1"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetString(m_key, "useToast", "1"), ERROR_SUCCESS);
    EXPECT_EQ(SetString(other, "autoLoginStartup", "1"), ERROR_SUCCESS);

    // The calls refused above now succeed, so the faults alone had blocked them.
    platform::registry::ClearRegistryFaults();
    EXPECT_EQ(Create(m_key, "Locked", locked), ERROR_SUCCESS);
    EXPECT_EQ(SetString(m_key, "autoLoginStartup", "1"), ERROR_SUCCESS);
}
