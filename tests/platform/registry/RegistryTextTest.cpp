/*
 * Checks the registry text form both ways: text imported into the hives and read back through the
 * registry calls, and hives exported as text again. One sample covers the value forms and serves
 * the in-process tests and the seeding tool alike. The tool runs as a separate process on the same
 * state root, which shows that what one process writes the other can read.
 */
#include "RegistryTestSupport.h"

#include "platform/registry/Hives.h"
#include "platform/registry/RegistryText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace registry_test;
using platform::registry::ExportRegistryText;
using platform::registry::ImportRegistryText;

namespace {

class RegistryTextTest : public testing_support::StateRootTest {
protected:
    // Runs the seeding tool with the test's state root; returns its exit status and output.
    int RunTool(const std::string &arguments, std::string *output = nullptr)
    {
        // The command goes through a shell, so callers put single quotes around paths, which also
        // keeps backslashes intact. Error output is merged in because popen captures standard
        // output alone.
        FILE *pipe = ::popen((std::string(QX_REGISTRY_SEED_TOOL) + " " + arguments + " 2>&1").c_str(), "r");
        std::string text;
        char buffer[256];
        // Reads to the end of the output before pclose, so the tool is never cut off while it is
        // still writing.
        while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
            text.append(buffer, read);
        const int status = ::pclose(pipe);
        if (output)
            *output = text;
        return WEXITSTATUS(status);
    }
};

// Apart from the header and the comment line, this is written just as the exporter writes it: keys
// and values in the same order and a blank line after each key. A new entry must keep to that form
// or the export comparison fails.
constexpr const char *kSample = "REGEDIT4\n"
                                "; installer defaults\n"
                                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QuorVel\\QX Vistrel]\n"
                                "@=\"product\"\n"
                                "\"version\"=\"20.0.29\"\n"
                                "\"quoted\"=\"a \\\"b\\\" c:\\\\d\"\n"
                                "\"revision\"=dword:0000000c\n"
                                "\"big\"=qword:0102030405060708\n"
                                "\"path\"=expand:\"%HOME%/qx\"\n"
                                "\"blob\"=hex:00,ff,10\n"
                                "\"multi\"=hex(7):61,00,62,00,00\n"
                                "\n"
                                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QuorVel\\QX Vistrel\\Application Settings]\n"
                                "\"baseDirectory\"=\"/opt/qx\"\n"
                                "\n";

} // namespace

TEST_F(RegistryTextTest, ImportedTextReadsBackAndExportsAsWritten)
{
    SeedRegistry(kSample);
    Key product;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\QuorVel\\QX Vistrel", KEY_READ, product), ERROR_SUCCESS);
    EXPECT_EQ(Read(product, nullptr).data, Bytes("product"));
    // In the text form a backslash escapes a quote or another backslash, so c:\\d in the file is
    // read as c:\d.
    EXPECT_EQ(Read(product, "quoted").data, Bytes("a \"b\" c:\\d"));
    const Value revision = Read(product, "revision");
    EXPECT_EQ(revision.type, REG_DWORD);
    // Numbers are written with the highest digit first but stored with the lowest byte first:
    // 0000000c becomes 12, 0, 0, 0.
    EXPECT_EQ(revision.data, (std::vector<BYTE>{12, 0, 0, 0}));
    const Value big = Read(product, "big");
    EXPECT_EQ(big.type, REG_QWORD);
    EXPECT_EQ(big.data, (std::vector<BYTE>{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(Read(product, "path").type, REG_EXPAND_SZ);
    EXPECT_EQ(Read(product, "multi").type, REG_MULTI_SZ);

    std::string text;
    ASSERT_TRUE(ExportRegistryText("HKLM\\SOFTWARE\\QuorVel\\QX Vistrel", text));
    const std::string sample = kSample;
    // The export has no header or comment, so the comparison starts at the sample's first bracket.
    EXPECT_EQ(text, sample.substr(sample.find('[')));
}

TEST_F(RegistryTextTest, DeletionsAndUserKeysApply)
{
    SeedRegistry("[HKCU\\Software\\QuorVel\\User Settings\\History]\n\"a\"=\"1\"\n\"b\"=\"2\"\n"
                 "[HKCU\\Software\\QuorVel\\User Settings\\Language]\n\"langExt\"=\"fr_FR\"\n");
    // A minus before the root deletes the whole key, and a bare minus as data deletes one value.
    // The number shows that fewer than eight digits are accepted.
    SeedRegistry("[-HKCU\\Software\\QuorVel\\User Settings\\History]\n"
                 "[HKCU\\Software\\QuorVel\\User Settings\\Language]\n\"langExt\"=-\n\"langSync\"=dword:1\n");
    Key settings, language;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\QuorVel\\User Settings", KEY_READ, settings), ERROR_SUCCESS);
    EXPECT_EQ(SubKeyNames(settings), std::vector<std::string>{"Language"});
    ASSERT_EQ(Open(settings, "Language", KEY_READ, language), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(language), std::vector<std::string>{"langSync"});
}

TEST_F(RegistryTextTest, AMalformedLineAppliesNothing)
{
    struct Case {
        const char *text;
        const char *error;
    };
    const Case cases[] = {
        {"\"orphan\"=\"1\"\n", "line 1: value outside a key"},
        {"[HKLM\\A]\n\"n\"=dword:123456789\n", "line 2: bad hexadecimal number"},
        {"[HKLM\\A]\n\"n\"=hex:1,zz\n", "line 2: bad hexadecimal number"},
        {"[HKLM\\A]\n\"n\"=\"open\n", "line 2: unterminated quoted text"},
        {"[HKLM\\A]\n\"n\"=text\n", "line 2: unknown value data"},
        {"[HKEY_USERS\\A]\n", "line 1: unknown root key"},
        {"[HKLM\\A\\\\B]\n", "line 1: empty key name"},
        {"[HKLM\\A\n", "line 1: missing \"]\""},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_FALSE(ImportRegistryText(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    Key nothing;
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "A", KEY_READ, nothing), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTextTest, TheSeedingToolWritesTheMachineHiveForOtherProcesses)
{
    const std::string file = StateRootPath() + "/seed.reg";
    testing_support::WriteFileText(file, kSample);
    // The tool has exited before the key is opened here, so the value below can come only from the
    // hive it wrote.
    ASSERT_EQ(RunTool("import '" + file + "'"), 0);
    Key settings;
    ASSERT_EQ(
        Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\QuorVel\\QX Vistrel\\Application Settings", KEY_READ, settings),
        ERROR_SUCCESS);
    EXPECT_EQ(Read(settings, "baseDirectory").data, Bytes("/opt/qx"));

    // And it reads what this process wrote to the user hive.
    Key user;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\QuorVel", user), ERROR_SUCCESS);
    ASSERT_EQ(SetString(user, "written", "here"), ERROR_SUCCESS);
    std::string output;
    ASSERT_EQ(RunTool("export 'HKEY_CURRENT_USER\\Software\\QuorVel'", &output), 0);
    EXPECT_EQ(output, "[HKEY_CURRENT_USER\\Software\\QuorVel]\n\"written\"=\"here\"\n\n");

    // Exporting a key that does not exist is an error with exit status 1, not an empty export.
    EXPECT_EQ(RunTool("export 'HKCU\\Software\\Missing'", &output), 1);
    testing_support::WriteFileText(file, "[HKLM\\X]\nbad\n");
    EXPECT_EQ(RunTool("import '" + file + "'", &output), 1);
    // The message must name the line, counted from 1: "bad" is the second line of the file.
    EXPECT_NE(output.find("line 2"), std::string::npos) << output;
}
