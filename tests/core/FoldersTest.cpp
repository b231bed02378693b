/*
 * These tests pin how folder paths are built from a base directory and which of the path calls
 * also create folders on disk. The base directory is process-wide state, so the fixture empties it
 * around each test, and a test that needs an installation sets it first. Expected paths are
 * spelled out under the fixture's state root and compared with returned strings, while separate
 * filesystem checks show what was really created.
 */
#include "core/Folders.h"
#include "core/ProcessGlobals.h"
#include "platform/files/KnownFolders.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

using testing_support::ReadFileText;
using testing_support::WriteFileText;

namespace {

namespace fs = std::filesystem;

class FoldersTest : public testing_support::StateRootTest {
protected:
    void SetUp() override { BaseDirectoryString().clear(); }
    void TearDown() override { BaseDirectoryString().clear(); }

    std::string AppFolder() const { return StateRootPath() + "/user/data/QuorVel/QX Vistrel Enterprise"; }
    std::string Install() const { return StateRootPath() + "/opt/Apps/Tel"; }

    // An installation whose conf/images holds two images and a sub-folder.
    void MakeInstallationImages(const std::string &content)
    {
        // Safe to call twice in one test: create_directories accepts existing folders, and the two
        // images are rewritten with the new content prefix.
        SetBaseDirectory(Install());
        fs::create_directories(Install() + "/conf/images/nested");
        WriteFileText(Install() + "/conf/images/call.png", content + "call");
        WriteFileText(Install() + "/conf/images/hold.png", content + "hold");
    }
};

bool IsFolder(const std::string &path) { return fs::is_directory(path); }

} // namespace

TEST_F(FoldersTest, SetBaseDirectoryCreatesTheTreeWithParents)
{
    // Written as a registry value of another system would be: backslashes, one trailing.
    std::string given = Install() + "\\";
    // Every slash is turned, including those of the state root itself, so the comparison with
    // Install() passes only if the whole path is converted back and the trailing separator
    // dropped.
    for (char &c : given)
        if (c == '/')
            c = '\\';
    SetBaseDirectory(given);

    EXPECT_EQ(GetBaseDirectory(), Install());
    for (const std::string folder :
         {"/opt", "/opt/Apps", "/opt/Apps/Tel", "/opt/Apps/Tel/conf", "/opt/Apps/Tel/bin"})
        EXPECT_TRUE(IsFolder(StateRootPath() + folder)) << folder;
    EXPECT_FALSE(IsFolder(Install() + "/help")) << "the help folder is the installer's";
    EXPECT_TRUE(IsFolder(AppFolder() + "/logs"));
}

TEST_F(FoldersTest, OnlyOneTrailingSeparatorIsRemoved)
{
    // Two separators go in and one must come out: "/opt/Apps/Tel//" ends as "/opt/Apps/Tel/".
    SetBaseDirectory(Install() + "//");
    EXPECT_EQ(GetBaseDirectory(), Install() + "/");
}

TEST_F(FoldersTest, PathsJoinTheirFolderAndName)
{
    // Must run before SetBaseDirectory: the empty base leaves just "/bin/" in front of the name.
    EXPECT_EQ(GetBinFilePath("openssl"), "/bin/openssl") << "before the base directory is set";
    SetBaseDirectory(Install());
    EXPECT_EQ(GetConfFilePath("page.xsl"), Install() + "/conf/page.xsl");
    EXPECT_EQ(GetBinFilePath(""), Install() + "/bin/");
    EXPECT_EQ(GetHelpFilePath("guide.pdf"), Install() + "/help/guide.pdf");
    EXPECT_EQ(GetLogFilePath("x.txt"), AppFolder() + "/logs/x.txt");
    EXPECT_EQ(GetProfileConfFilePath("dir.html", "alice@example.com"),
              AppFolder() + "/profiles/alice@example.com/conf/dir.html");
    EXPECT_FALSE(IsFolder(AppFolder() + "/profiles")) << "a profile path creates nothing";
}

TEST_F(FoldersTest, GetLogFilePathCreatesTheLogsFolderEachTime)
{
    const std::string logs = AppFolder() + "/logs";
    // The returned path is ignored here; the call is made for its side effect of creating the
    // folder.
    GetLogFilePath("a.txt");
    ASSERT_TRUE(IsFolder(logs));
    // Removing the whole tree between the calls shows that creation is not remembered from the
    // first one.
    fs::remove_all(AppFolder());
    GetLogFilePath("a.txt");
    EXPECT_TRUE(IsFolder(logs));
    struct stat info {};
    // The mask drops the file type bits that st_mode also carries, leaving the permissions to
    // compare with 0700.
    ASSERT_EQ(::stat(logs.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "per-user folders are private";
}

TEST_F(FoldersTest, CreateProfileFolderCopiesTheImagesAgainOverwriting)
{
    const std::string images = AppFolder() + "/profiles/alice@example.com/conf/images";
    MakeInstallationImages("first ");
    ASSERT_TRUE(CreateProfileFolder("alice@example.com"));
    EXPECT_EQ(ReadFileText(images + "/call.png"), "first call");
    EXPECT_EQ(ReadFileText(images + "/hold.png"), "first hold");
    EXPECT_FALSE(fs::exists(images + "/nested")) << "only files are copied";

    // This file has no counterpart in the installation, so its survival shows that the second copy
    // overwrites by name and does not empty the folder first.
    WriteFileText(images + "/mine.png", "kept");
    MakeInstallationImages("second ");
    ASSERT_TRUE(CreateProfileFolder("alice@example.com"));
    EXPECT_EQ(ReadFileText(images + "/call.png"), "second call");
    EXPECT_EQ(ReadFileText(images + "/hold.png"), "second hold");
    EXPECT_EQ(ReadFileText(images + "/mine.png"), "kept");
}

TEST_F(FoldersTest, CreateProfileFolderWithoutInstalledImagesStillCreatesTheFolders)
{
    SetBaseDirectory(Install());
    EXPECT_TRUE(CreateProfileFolder("bob"));
    EXPECT_TRUE(IsFolder(AppFolder() + "/profiles/bob/conf/images"));
}

TEST_F(FoldersTest, ProfileNamesThatLeaveTheProfilesFolderAreRefused)
{
    MakeInstallationImages("x");
    // The explicit length 8 keeps the embedded null in the last name; built from the literal
    // alone, the string would end at "nul" and be an ordinary name.
    const std::string names[] = {
        "", ".", "..", "../..", "../../escape", "a/b", "a\\b", "..\\escape", std::string("nul\0byte", 8)};
    for (const std::string &name : names) {
        EXPECT_FALSE(CreateProfileFolder(name)) << name;
        EXPECT_EQ(GetProfileConfFilePath("page.html", name), "") << name;
    }
    EXPECT_FALSE(fs::exists(AppFolder() + "/profiles")) << "nothing was created for a refused name";
    // These are the places an accepted name would reach: "..\\escape" read with slashes climbs one
    // level from profiles, and "../../escape" climbs two.
    EXPECT_FALSE(fs::exists(AppFolder() + "/escape"));
    EXPECT_FALSE(fs::exists(StateRootPath() + "/user/data/QuorVel/escape"));
}
