// Per-user files: only their user may read them, whether they are created, reopened or replaced.

#include "platform/files/PrivateFile.h"
#include "platform/files/PrivateFileWriter.h"

#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::ReadFileText;
using testing_support::WriteFileText;

// Works in the state root folder of its base fixture, which two of the tests list at the end to
// prove that no stray file remains.
class PrivateFileTest : public testing_support::StateRootTest {
protected:
    std::string PathOf(const std::string &name) const { return StateRootPath() + "/" + name; }

    static mode_t ModeOf(const std::string &path)
    {
        // lstat reports a link's own mode rather than its target's, so a link left at the path
        // cannot pass for a private file.
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return status.st_mode & 07777;
    }

    // Takes over the file and closes it. A null file gives false, so the result of an open can be
    // passed straight in.
    static bool Write(std::FILE *file, const std::string &text)
    {
        if (!file)
            return false;
        const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        // fclose stands first so that the file is closed even after a short write. Its result
        // counts as well, because buffered text may only fail to reach the disk at that point.
        return std::fclose(file) == 0 && written;
    }
};

TEST_F(PrivateFileTest, OpenedFilesAreMadePrivateAndModesBehaveAsFopen)
{
    const std::string path = PathOf("log.txt");
    WriteFileText(path, "first\n");
    ::chmod(path.c_str(), 0644);

    // "a" must keep the first line and still tighten the mode from 0644 to 0600; "wb" further down
    // drops the old content.
    ASSERT_TRUE(Write(platform::OpenPrivateFile(path, "a"), "second\n"));
    EXPECT_EQ(ReadFileText(path), "first\nsecond\n");
    EXPECT_EQ(ModeOf(path), 0600u) << "an existing readable file is closed to others";

    ASSERT_TRUE(Write(platform::OpenPrivateFile(path, "wb"), "new\n"));
    EXPECT_EQ(ReadFileText(path), "new\n");

    // Cleared first, so that the EINVAL found afterwards can only come from this call.
    errno = 0;
    EXPECT_EQ(platform::OpenPrivateFile(path, "r"), nullptr);
    EXPECT_EQ(errno, EINVAL) << "a mode that cannot write is refused";
}

TEST_F(PrivateFileTest, ReplacingGivesAFreshPrivateFileAndNeverWritesThroughALink)
{
    const std::string path = PathOf("received.xml");
    WriteFileText(path, "an older and longer document");
    ::chmod(path.c_str(), 0644);
    // A second name of the old file shows whether it was truncated or removed.
    const std::string oldName = PathOf("old.xml");
    ASSERT_EQ(::link(path.c_str(), oldName.c_str()), 0);

    // Had the old file been truncated and reused, its second name would now read "<doc/>" as well.
    ASSERT_TRUE(Write(platform::ReplacePrivateFile(path), "<doc/>"));
    EXPECT_EQ(ReadFileText(path), "<doc/>");
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ReadFileText(oldName), "an older and longer document")
        << "the old file was removed, not truncated";

    const std::string target = PathOf("elsewhere.txt");
    WriteFileText(target, "keep me");
    // symlink fails when the name exists, so the file of the previous step has to go first.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    ASSERT_TRUE(Write(platform::ReplacePrivateFile(path), "<doc2/>"));
    EXPECT_EQ(ReadFileText(target), "keep me");
    EXPECT_EQ(ReadFileText(path), "<doc2/>");
    EXPECT_FALSE(std::filesystem::is_symlink(path));

    const std::string folder = PathOf("folder");
    std::filesystem::create_directory(folder);
    // Neither a folder at the path nor a missing parent folder is repaired: both give null.
    EXPECT_EQ(platform::ReplacePrivateFile(folder), nullptr);
    EXPECT_EQ(platform::ReplacePrivateFile(PathOf("missing/x.xml")), nullptr);
}

TEST_F(PrivateFileTest, LinkingMakesASecondNameAndNeverWritesThroughALink)
{
    const std::string path = PathOf("current.xml");
    ASSERT_TRUE(Write(platform::ReplacePrivateFile(path), "<doc/>"));
    const std::string copy = PathOf("last.xml");
    const std::string target = PathOf("elsewhere.txt");
    WriteFileText(target, "keep me");
    ASSERT_EQ(::symlink(target.c_str(), copy.c_str()), 0);

    // The link at the second name is itself removed and the name given to the first file, so the
    // target keeps its text.
    ASSERT_TRUE(platform::LinkPrivateFile(path, copy));
    EXPECT_FALSE(std::filesystem::is_symlink(copy));
    EXPECT_EQ(ReadFileText(copy), "<doc/>");
    EXPECT_EQ(ModeOf(copy), 0600u);
    EXPECT_EQ(ReadFileText(target), "keep me");

    // The next document replaces the first name; the second keeps the earlier file until linked again.
    ASSERT_TRUE(Write(platform::ReplacePrivateFile(path), "<doc2/>"));
    // Replacing makes a new file instead of changing the old one, which therefore lives on under
    // its second name. A rewrite in place would have changed both.
    EXPECT_EQ(ReadFileText(copy), "<doc/>");
    ASSERT_TRUE(platform::LinkPrivateFile(path, copy));
    EXPECT_EQ(ReadFileText(copy), "<doc2/>");

    const std::string folder = PathOf("folder");
    std::filesystem::create_directory(folder);
    // Two different failures: a folder holds the second name, or there is no file to link from.
    EXPECT_FALSE(platform::LinkPrivateFile(path, folder));
    EXPECT_FALSE(platform::LinkPrivateFile(PathOf("missing.xml"), copy));
}

TEST_F(PrivateFileTest, WritingPutsAWholeNewPrivateFileInPlaceAndNeverWritesThroughALink)
{
    const std::string path = PathOf("page.html");
    WriteFileText(path, "an older and longer page");
    ::chmod(path.c_str(), 0644);
    const std::string oldName = PathOf("old.html");
    ASSERT_EQ(::link(path.c_str(), oldName.c_str()), 0);

    // The pieces are joined in order with nothing between them, and an empty piece is allowed and
    // adds nothing.
    ASSERT_TRUE(platform::WritePrivateFile(path, {"\xEF\xBB\xBF", "", "<html/>"}));
    EXPECT_EQ(ReadFileText(path), "\xEF\xBB\xBF<html/>");
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ReadFileText(oldName), "an older and longer page") << "the old file was replaced, not truncated";

    const std::string target = PathOf("elsewhere.txt");
    WriteFileText(target, "keep me");
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    ASSERT_TRUE(platform::WritePrivateFile(path, {"<html>2</html>"}));
    EXPECT_EQ(ReadFileText(target), "keep me");
    EXPECT_EQ(ReadFileText(path), "<html>2</html>");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(ModeOf(path), 0600u);

    // Nothing is left behind where the file cannot be put in place.
    const std::string folder = PathOf("folder");
    std::filesystem::create_directory(folder);
    // Here the new content cannot take its place: one path is a folder, the other lies in a folder
    // that does not exist.
    EXPECT_FALSE(platform::WritePrivateFile(folder, {"x"}));
    EXPECT_FALSE(platform::WritePrivateFile(PathOf("missing/x.html"), {"x"}));
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(StateRootPath()))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before comparing. A
    // temporary file left by a failed write would show up as an extra name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"elsewhere.txt", "folder", "old.html", "page.html"}));
}

// Written in pieces of every size around the writer's buffer, the file is their concatenation; the
// path keeps its old content until the commit, and a writer given up leaves it and nothing else.
TEST_F(PrivateFileTest, AFileWrittenInPiecesAppearsWholeOnlyWhenCommitted)
{
    const std::string path = PathOf("page.html");
    WriteFileText(path, "the old page");
    constexpr std::size_t kBuffer = platform::CPrivateFileWriter::kBufferSize;
    // The first four sizes add up to exactly kBuffer (0 + 1 + 100 + kBuffer - 101), and the fifth
    // is one whole buffer starting at that boundary. The 3 bytes then make the next piece cross a
    // boundary, and the eighth is larger than two buffers.
    const std::size_t sizes[] = {0, 1, 100, kBuffer - 101, kBuffer, 3, kBuffer + 1, 2 * kBuffer + 7, 5};
    std::string expected;
    {
        platform::CPrivateFileWriter file(path);
        ASSERT_TRUE(file.Good());
        char fill = 'a';
        for (const std::size_t size : sizes) {
            // Each piece has its own letter, so pieces lost, repeated or swapped change the result
            // even where the total length agrees.
            const std::string piece(size, fill++);
            EXPECT_TRUE(file.Write(piece));
            expected += piece;
            EXPECT_EQ(ReadFileText(path), "the old page");
        }
        ASSERT_TRUE(file.Commit());
    }
    // Compared inside EXPECT_TRUE, so a mismatch does not print both long texts.
    EXPECT_TRUE(ReadFileText(path) == expected);
    EXPECT_EQ(ModeOf(path), 0600u);

    {
        // Twice the buffer size, so the text cannot all be waiting in the buffer when the writer
        // is destroyed without a commit.
        platform::CPrivateFileWriter abandoned(path);
        EXPECT_TRUE(abandoned.Write(std::string(kBuffer * 2, 'z')));
    }
    EXPECT_TRUE(ReadFileText(path) == expected);
    platform::CPrivateFileWriter missing(PathOf("missing/x.html"));
    // A writer that could not start stays usable as an object: each later call reports failure.
    EXPECT_FALSE(missing.Good());
    EXPECT_FALSE(missing.Write("x"));
    EXPECT_FALSE(missing.Commit());
    std::vector<std::string> names;
    // Neither the committed, the abandoned nor the failed writer may leave a second file beside
    // the page.
    for (const auto &entry : std::filesystem::directory_iterator(StateRootPath()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"page.html"});
}

} // namespace
