// A kept private file: one per-user file under two names, rewritten in place for each content,
// made afresh whenever either name no longer leads to it, and never written through a link.

#include "platform/files/KeptPrivateFile.h"

#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::ReadFileText;
using testing_support::WriteFileText;
using EResult = platform::KeptPrivateFile::EResult;

// One KeptPrivateFile serves all the rewrites of a test, so what it remembers from one call meets
// whatever the test did to the names before the next. Only the folder exists at the start; neither
// name does.
class KeptPrivateFileTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        m_folder = StateRootPath() + "/logs";
        std::filesystem::create_directory(m_folder);
        m_path = m_folder + "/current.xml";
        m_copy = m_folder + "/last.xml";
    }

    EResult Rewrite(const std::string &text) { return m_file.Rewrite(m_path, m_copy, text); }

    // Both names hold `text` in a regular file of mode 0600.
    void ExpectBothNamesHold(const std::string &text)
    {
        for (const std::string &name : {m_path, m_copy}) {
            SCOPED_TRACE(name);
            struct stat status {};
            // lstat looks at the name itself: with stat, a link to a regular file would pass the
            // check below. The mask takes in the set-id and sticky bits, so those must be clear
            // too.
            ASSERT_EQ(::lstat(name.c_str(), &status), 0);
            EXPECT_TRUE(S_ISREG(status.st_mode));
            EXPECT_EQ(status.st_mode & 07777, 0600u);
            EXPECT_EQ(ReadFileText(name), text);
        }
    }

    // Two names with the same inode in one folder are one file, and an unchanged inode after a
    // rewrite means that the file was not replaced.
    ino_t InodeOf(const std::string &path)
    {
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0);
        return status.st_ino;
    }

    platform::KeptPrivateFile m_file;
    std::string m_folder, m_path, m_copy;
};

TEST_F(KeptPrivateFileTest, EachContentReplacesTheLastUnderBothNamesOfOneFile)
{
    // The contents shrink from 31 bytes to 4 and then to none, so a rewrite that failed to cut off
    // the old tail would leave part of it to be read.
    ASSERT_EQ(Rewrite("<a much longer first document/>"), EResult::Written);
    ExpectBothNamesHold("<a much longer first document/>");
    const ino_t file = InodeOf(m_path);
    EXPECT_EQ(InodeOf(m_copy), file) << "the copy is a second name";

    ASSERT_EQ(Rewrite("<b/>"), EResult::Written);
    ExpectBothNamesHold("<b/>");
    EXPECT_EQ(InodeOf(m_path), file) << "rewritten in place";
    ASSERT_EQ(Rewrite(""), EResult::Written);
    ExpectBothNamesHold("");
}

TEST_F(KeptPrivateFileTest, LinksAtEitherNameAreReplacedNeverWrittenThrough)
{
    const std::string target = StateRootPath() + "/elsewhere.txt";
    WriteFileText(target, "keep me");
    // Both links exist before the first rewrite, so nothing has been kept yet and each name has to
    // be taken over from a link.
    ASSERT_EQ(::symlink(target.c_str(), m_path.c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), m_copy.c_str()), 0);
    ASSERT_EQ(Rewrite("<a/>"), EResult::Written);
    ExpectBothNamesHold("<a/>");
    EXPECT_EQ(ReadFileText(target), "keep me");

    // A link planted at a name later takes that name from the file: a fresh file takes both places.
    ASSERT_EQ(::unlink(m_copy.c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), m_copy.c_str()), 0);
    ASSERT_EQ(Rewrite("<b/>"), EResult::Written);
    ExpectBothNamesHold("<b/>");
    EXPECT_EQ(ReadFileText(target), "keep me");
}

TEST_F(KeptPrivateFileTest, ANameRemovedOrReplacedOrTheFolderGoneIsMadeAgain)
{
    // Every case starts from a good rewrite, so the object already holds a file when the
    // disturbance comes. With the folder gone, the first rewrite must report NotCreated and not
    // make the folder itself.
    struct Case {
        const char *name;
        std::function<void()> disturb;
        bool folderGone;
    };
    const Case cases[] = {
        {"copy removed", [&] { ::unlink(m_copy.c_str()); }, false},
        {"file removed", [&] { ::unlink(m_path.c_str()); }, false},
        {"file replaced by another",
         [&] {
             ::unlink(m_path.c_str());
             // A regular file at the right name is still not the kept one: writing into it would
             // leave the copy behind on the old file, which the inode comparison at the end of the
             // loop would show.
             WriteFileText(m_path, "someone else's");
             ::chmod(m_path.c_str(), 0644);
         },
         false},
        {"folder removed", [&] { std::filesystem::remove_all(m_folder); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Rewrite("<before/>"), EResult::Written);
        c.disturb();
        if (c.folderGone) {
            EXPECT_EQ(Rewrite("<after/>"), EResult::NotCreated) << "the caller makes the folder again";
            std::filesystem::create_directory(m_folder);
        }
        ASSERT_EQ(Rewrite("<after/>"), EResult::Written);
        ExpectBothNamesHold("<after/>");
        EXPECT_EQ(InodeOf(m_copy), InodeOf(m_path));
    }
}

TEST_F(KeptPrivateFileTest, AFileOrCopyThatCannotBeMadeIsReported)
{
    // A folder at a name cannot be replaced by a file, which gives a failure that does not depend
    // on the user's rights.
    std::filesystem::create_directory(m_path);
    EXPECT_EQ(Rewrite("<a/>"), EResult::NotCreated);
    std::filesystem::remove(m_path);

    std::filesystem::create_directory(m_copy);
    EXPECT_EQ(Rewrite("<b/>"), EResult::NotCopied);
    EXPECT_EQ(ReadFileText(m_path), "<b/>") << "the file itself is written";
    std::filesystem::remove(m_copy);
    // Once the obstacle is gone, the same object recovers without being reset, although its last
    // call failed halfway.
    ASSERT_EQ(Rewrite("<c/>"), EResult::Written);
    ExpectBothNamesHold("<c/>");

    // Other paths: a file of their own.
    const std::string otherPath = m_folder + "/other.xml", otherCopy = m_folder + "/other-copy.xml";
    // New paths must not reuse the file kept for the former ones, or "<c/>" would be overwritten
    // through it.
    ASSERT_EQ(m_file.Rewrite(otherPath, otherCopy, "<d/>"), EResult::Written);
    EXPECT_EQ(ReadFileText(otherCopy), "<d/>");
    EXPECT_EQ(ReadFileText(m_path), "<c/>");
}

} // namespace
