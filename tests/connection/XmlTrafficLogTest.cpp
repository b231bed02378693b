// The XML traffic log: the switch, the entry format, the cap, emptying at every open, closing,
// and the masking of password-like elements.

#include "connection/XmlTrafficLog.h"
#include "core/Folders.h"
#include "testing/documents/ReceivedDocuments.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::ReadFileText;

namespace {

// Each test drives the traffic log through its free functions and then compares the text of the
// file it leaves under the fixture's state root. The switch and the cap are set first, the log is
// opened next, and entries are recorded until it is closed. Options and the open log belong to the
// whole process, not to a test object, so the fixture closes the log and switches it off after
// each test. Masking is checked both through the file and directly on strings.
class XmlTrafficLogTest : public testing_support::StateRootTest {
protected:
    void TearDown() override
    {
        CloseXmlTrafficLog();
        SetXmlTrafficLogOptions(false, 0);
    }
    std::string Path() const { return GetLogFilePath(kXmlTrafficLogFileName); }
    std::string Text() const { return ReadFileText(Path()); }
    // The options go in before the opening, which takes no arguments of its own. The default cap
    // of 1048576 bytes is far above what the tests that rely on it write, so only the cap test,
    // with its own 100, meets the limit.
    void Open(long cap = 1 << 20)
    {
        SetXmlTrafficLogOptions(true, cap);
        OpenXmlTrafficLog();
    }
};

// The heading of an entry, without its time.
std::string Heading(bool received)
{
    return received ? " | DEBUG | ZRS\n\tReceived XML message from ZRS:\n" : " | DEBUG | ZRS\n\tSent XML message to ZRS:\n";
}

TEST_F(XmlTrafficLogTest, DisabledLogCreatesNoFile)
{
    // The cap is generous here so that the switch alone can be what keeps the file from being
    // created.
    SetXmlTrafficLogOptions(false, 1 << 20);
    OpenXmlTrafficLog();
    LogSentXml("<a/>\n");
    LogReceivedXml("<b/>\n\n");
    EXPECT_FALSE(std::filesystem::exists(Path()));
}

TEST_F(XmlTrafficLogTest, EntriesHaveTheirHeadingsAndEmptyTextsNone)
{
    Open();
    LogSentXml("<a>1</a>\n");
    LogReceivedXml("");
    LogReceivedXml("<b/>\n\n");
    // The pattern has to match the whole file, so a heading written for the empty text would fail
    // it. The line ends after each text are those the caller passed in; the log adds none.
    const std::regex expected(R"(\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2} \| DEBUG \| ZRS\n\tSent XML message to ZRS:\n<a>1</a>\n)"
                              R"(\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2} \| DEBUG \| ZRS\n)"
                              R"(\tReceived XML message from ZRS:\n<b/>\n\n)");
    const std::string text = Text();
    EXPECT_TRUE(std::regex_match(text, expected)) << text;

    struct stat status {};
    ASSERT_EQ(::stat(Path().c_str(), &status), 0);
    // Masking with 0777 leaves only the permission bits: the owner may read and write, group and
    // others get nothing.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(XmlTrafficLogTest, ADirectorySizedEntryIsWrittenWholeBetweenItsNeighbours)
{
    Open();
    const std::string large = testing_documents::GroupDirectoryDocument(500) + "\n\n";
    ASSERT_GT(large.size(), std::size_t(64) << 10);
    LogSentXml("<before/>\n");
    // The two closing line ends are cut off before the call yet expected in the file, because this
    // function appends them itself, while LogSentXml writes just the ones it is given.
    LogReceivedMaskedXml(large.substr(0, large.size() - 2));
    LogSentXml("<after/>\n");
    const std::string text = Text();
    const std::size_t at = text.find(Heading(true) + large);
    ASSERT_NE(at, std::string::npos) << "the entry is whole, heading first";
    EXPECT_LT(text.find("<before/>"), at);
    // The last entry's text is 9 characters with its line end. Finding its heading exactly that
    // far plus the heading's length before the end shows that nothing follows it.
    EXPECT_EQ(text.find(Heading(false) + "<after/>\n"), text.size() - Heading(false).size() - 9);
}

// As the general log does, a capped traffic log keeps its first entries, and the first entry the cap
// turns away leaves one last line saying so; nothing is written after it, not even an entry short
// enough to fit, until the log is opened again.
TEST_F(XmlTrafficLogTest, ALogAtItsCapEndsWithOneLineSayingThatLaterEntriesAreDropped)
{
    // The first entry takes 19 characters of time, 41 of heading and 20 of text, 80 in all and
    // below the cap of 100; the 150 of the second pass the cap on their own. The first text has no
    // line end, so the time of the closing line follows its last letter directly. That closing
    // line is written although it takes the file past 100 bytes.
    const std::string first(20, 'a'), tooLarge(150, 'b'), fits(10, 'c');
    const long cap = 100;
    const std::string lastLine = R"(\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2} \| WARNING \| ZRS\n\t)"
                                 R"(The log has reached its size cap of 100 bytes: later entries are dropped\.\n)";
    const std::regex expected(R"(\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2} \| DEBUG \| ZRS\n\tSent XML message to ZRS:\n)" +
                              first + lastLine);
    // The second round shows that opening again clears the capped state along with the file;
    // otherwise the first entry would be missing.
    for (int connection = 0; connection < 2; ++connection) {
        CloseXmlTrafficLog();
        Open(cap);
        LogSentXml(first);
        LogSentXml(tooLarge);
        LogSentXml(fits);
        LogReceivedMaskedXml("d");
        const std::string text = Text();
        EXPECT_TRUE(std::regex_match(text, expected)) << connection << "\n" << text;
    }
}

TEST_F(XmlTrafficLogTest, OpeningAgainEmptiesTheFileAndClosingStopsRecording)
{
    Open();
    LogSentXml("<first/>");
    OpenXmlTrafficLog(); // already open: keeps the file
    EXPECT_NE(Text().find("<first/>"), std::string::npos);

    CloseXmlTrafficLog();
    LogReceivedXml("<afterClose/>");
    EXPECT_EQ(Text().find("<afterClose/>"), std::string::npos);

    // The options set by Open outlast the close, so recording resumes without setting them again.
    // Unlike the repeated opening above, this one follows a close and therefore empties the file.
    OpenXmlTrafficLog(); // the next connection
    EXPECT_EQ(Text(), "");
    LogReceivedXml("<second/>");
    EXPECT_NE(Text().find("<second/>"), std::string::npos);
}

// The server programs of two desktop sessions of one user share the file: the second one's
// connection adds its entries, and the first one's later entries follow at the end.
TEST_F(XmlTrafficLogTest, ASecondProgramsConnectionKeepsTheFirstProgramsEntries)
{
    Open();
    LogSentXml("<first/>\n");
    // The child inherits the open log and must close it first, since opening an open log changes
    // nothing. It leaves through _exit so that it neither runs the rest of the test program nor
    // flushes output buffers copied from the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        CloseXmlTrafficLog(); // the file inherited is this process's, not the second program's
        OpenXmlTrafficLog();
        LogSentXml("<second/>\n");
        CloseXmlTrafficLog();
        ::_exit(0);
    }
    int status = 0;
    // Waiting for the child fixes the order of the entries: the second is complete before the
    // third is written.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    LogSentXml("<third/>\n");
    const std::string text = Text();
    // Had the child's opening emptied the file, a parent writing on at its old offset would leave
    // a gap that reads as NUL bytes.
    EXPECT_EQ(text.find('\0'), std::string::npos) << "NUL bytes";
    const std::string entry = R"(\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2} \| DEBUG \| ZRS\n\tSent XML message to ZRS:\n)";
    EXPECT_TRUE(std::regex_match(text, std::regex(entry + "<first/>\n" + entry + "<second/>\n" + entry + "<third/>\n")))
        << text;
}

TEST_F(XmlTrafficLogTest, PasswordChangeRequestIsLoggedWithItsPasswordsMasked)
{
    Open();
    LogSentXml(testing_documents::PasswordModifyRequestDocument("0ld-S3cret", "N3w&amp;S3cret") + "\n");
    const std::string text = Text();
    // Both passwords contain this fragment, so one search covers the old and the new. The mask is
    // eight asterisks whatever the length of the value, so it doesn't give the length away.
    EXPECT_EQ(text.find("S3cret"), std::string::npos) << text;
    EXPECT_NE(text.find("<oldPassword>********</oldPassword><newPassword>********</newPassword>"), std::string::npos)
        << text;
    EXPECT_NE(text.find("<userId>alice@example.test</userId>"), std::string::npos) << text;
}

TEST_F(XmlTrafficLogTest, MasksTheValueOfEveryPasswordLikeElementAndTheSessionKey)
{
    // Names are compared without regard to case and by the part after the last colon, and must
    // match in full: a hint or expiry element stays readable. A quoted angle bracket doesn't end a
    // tag, and an end tag inside CDATA doesn't end the value. A value cut off before its end is
    // masked to the end of the text, while an empty one stays empty. For the session key only the
    // attribute named key counts, not keyName or a key quoted inside another attribute's value.
    const std::pair<std::string, std::string> cases[] = {
        {"<password>p</password>", "<password>********</password>"},
        {"<signedPassword>ab12</signedPassword><securePassword>cd</securePassword>",
         "<signedPassword>********</signedPassword><securePassword>********</securePassword>"},
        {"<personalMailServerPassword a=\"x>y\">s</personalMailServerPassword >",
         "<personalMailServerPassword a=\"x>y\">********</personalMailServerPassword >"},
        {"<c:Password xmlns:c=\"C\">s<b>t</b></c:Password>", "<c:Password xmlns:c=\"C\">********</c:Password>"},
        {"<password><![CDATA[a</password>b]]></password>", "<password>********</password>"},
        {"<password><![CDATA[a</password>b", "<password>********"},
        {"<password/><password></password>", "<password/><password></password>"},
        {"<passwordHint>hint</passwordHint><oldPasswordExpiry>3</oldPasswordExpiry>",
         "<passwordHint>hint</passwordHint><oldPasswordExpiry>3</oldPasswordExpiry>"},
        {"<newPassword>cut off", "<newPassword>********"},
        {"<password", "<password"},
        {"no markup at all", "no markup at all"},
        // Names of the same length as a secret's, or with a secret's name as a part, stay.
        {"<passwort>p</passwort><PASSWORD>q</PASSWORD><a:b:password>r</a:b:password>",
         "<passwort>p</passwort><PASSWORD>********</PASSWORD><a:b:password>********</a:b:password>"},
        {"<oldPasswords>1</oldPasswords><xnewPassword>2</xnewPassword><sessionKeyx key=\"3\"/>",
         "<oldPasswords>1</oldPasswords><xnewPassword>2</xnewPassword><sessionKeyx key=\"3\"/>"},
        // The session key is the value of an attribute.
        {"<data><sessionKey key=\"1234\"/></data>", "<data><sessionKey key=\"********\"/></data>"},
        {"<k:SessionKey id='a' KEY = '99'>x</k:SessionKey>", "<k:SessionKey id='a' KEY = '********'>x</k:SessionKey>"},
        {"<sessionKey keyName=\"k\" note=\"key='3'\" key=\"5\"/>",
         "<sessionKey keyName=\"k\" note=\"key='3'\" key=\"********\"/>"},
        {"<sessionKey key=\"12", "<sessionKey key=\"********"},
        {"<sessionKey key=\"\"/>", "<sessionKey key=\"\"/>"},
        {"<sessionKeys key=\"1\"/><other key=\"2\"/>", "<sessionKeys key=\"1\"/><other key=\"2\"/>"},
    };
    // One buffer serves all cases and starts out filled, so text left over from an earlier call
    // would show up in the next result.
    std::string buffer = "left from an earlier text";
    for (const auto &[text, masked] : cases) {
        EXPECT_EQ(MaskXmlSecrets(text), masked) << text;
        EXPECT_EQ(MaskedXml(text, buffer), masked) << text;
    }
}

TEST_F(XmlTrafficLogTest, WritersAndACloseRunAtOnce)
{
    Open();
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([] {
            for (int i = 0; i < 200; ++i)
                LogSentXml("<entry>" + std::to_string(i) + "</entry>\n");
        });
    // Entries that arrive between a close and the next opening are lost, and openings empty the
    // file, so the test can't expect a number of entries, only whole ones.
    for (int i = 0; i < 20; ++i) {
        CloseXmlTrafficLog();
        OpenXmlTrafficLog();
    }
    for (std::thread &writer : writers)
        writer.join();
    // Every entry that made it is whole.
    const std::string text = Text();
    const std::regex entry(R"(\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2} \| DEBUG \| ZRS\n\tSent XML message to ZRS:\n)"
                           R"(<entry>\d+</entry>\n)");
    // Whole entries are cut out, and whatever remains is a torn or mixed one. At most 800 entries
    // of 79 bytes, 63200 in all, stay below the cap, so no closing line can appear.
    std::string rest = std::regex_replace(text, entry, "");
    EXPECT_EQ(rest, "") << text.substr(0, 500);
}

} // namespace
