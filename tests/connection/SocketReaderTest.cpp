// The socket reader over a loopback connection: the document framing, the saved document, the
// handler calls on the reader thread, the shutdown report and the traffic log of what it reads.

#include "SocketThreadsFixture.h"

#include "connection/SocketReader.h"
#include "connection/XMLMessageProcessor.h"
#include "connection/XmlTrafficLog.h"
#include "connection/ZRIXMLMessage.h"
#include "testing/documents/ReceivedDocuments.h"
#include "testing/support/FullFolder.h"

#include <chrono>
#include <filesystem>
#include <semaphore>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace connection_tests;
using testing_documents::KTPDocument;
using testing_documents::ZRIDocument;
using testing_loopback::LoopbackScript;
using testing_support::ReadFileText;

namespace {

// What the received record and the logs held while a message was built (read on the reader's
// thread, from the message's parse).
struct SFilesSeen {
    std::string record;
    std::string trafficLog;
    std::string log;
};
std::vector<SFilesSeen> g_filesSeen;

class CFileWatchingMessage : public CZRIXMLMessage {
public:
    bool ParseXML() override
    {
        g_filesSeen.push_back({ReadFileText(GetLogFilePath("CurrentMessageReceived.xml")),
                               ReadFileText(GetLogFilePath(kXmlTrafficLogFileName)),
                               ReadFileText(GetLogFilePath("Threads_Log.txt"))});
        return true;
    }
};

CZRIXMLMessage *NewFileWatchingMessage() { return new CFileWatchingMessage; }

const std::string kCallUpdate = KTPDocument("callUpdate", "<user/>");
const std::string kSessionUpdate = KTPDocument("sessionUpdate", "<user/>");
const std::string kPrefixedCallUpdate = KTPDocument("callUpdate", "<user/>", "KTP", "c");

class SocketReaderTest : public ConnectedSocketTest {
protected:
    void TearDown() override
    {
        // The owner's order: close the socket (ending a read in progress), stop, wait.
        m_socket.Close();
        m_reader.Stop();
        m_reader.TerminateThread();
        CloseXmlTrafficLog();
        SetXmlTrafficLogOptions(false, 0);
        ConnectedSocketTest::TearDown();
    }

    // Connects and starts the reader's thread.
    void StartReading(LoopbackScript script)
    {
        Connect(m_socket, std::move(script));
        m_reader.Start(&m_socket, &m_handler);
        m_reader.Start();
    }

    // The reader's thread has ended by itself: waiting for it returns at once.
    void ExpectReaderEnded()
    {
        EXPECT_TRUE(Eventually([&] { return !m_reader.IsRunning(); }));
        m_reader.TerminateThread();
    }

    // A script that sends each document only once the test lets it (SendNext): the reader finds
    // each alone, as a quiet link brings them, so each is saved as it is read.
    LoopbackScript OneByOne(const std::vector<std::string> &documents)
    {
        LoopbackScript script;
        for (std::size_t i = 0; i < documents.size(); ++i) {
            if (i > 0)
                script.Do([this](auto &, auto &) {
                    return m_letNext.try_acquire_for(std::chrono::milliseconds(testing_support::ScaledMs(10000)));
                });
            script.Send(documents[i] + "\n");
        }
        return script.Hold();
    }
    void SendNext() { m_letNext.release(); }

    std::string ReceivedFile() const { return ReadFileText(GetLogFilePath("CurrentMessageReceived.xml")); }
    std::string CopyFile() const { return ReadFileText(GetLogFilePath("LastMessageReceived.xml")); }

    K31Socket m_socket;
    CSocketReader m_reader;
    CRecordingHandler m_handler;
    std::counting_semaphore<> m_letNext{0};
};

// Documents that came together are a burst: the reader saves none of them and holds their log
// entries until it reads the last, then the files say what they would after that one alone: the
// record holds it, the traffic log every document in order.
TEST_F(SocketReaderTest, APrefixedAndAnUnprefixedDocumentInOneChunkAreCutInTurnAndTheLastIsSaved)
{
    SetXmlTrafficLogOptions(true, 1 << 20);
    m_reader.EnableTrafficLog(true);
    // Read on the test thread: the second cut must come from the pending text, as the server
    // sends nothing more.
    // A link planted where the factory keeps its copy is replaced, never written through.
    const std::string elsewhere = GetLogFilePath("elsewhere.txt");
    testing_support::WriteFileText(elsewhere, "keep me");
    ASSERT_EQ(::symlink(elsewhere.c_str(), GetLogFilePath("LastMessageReceived.xml").c_str()), 0);
    Connect(m_socket, LoopbackScript().Send(kPrefixedCallUpdate + "\n" + kSessionUpdate).Hold());
    m_reader.Start(&m_socket, nullptr);
    std::unique_ptr<CGenericMessage> message;
    EXPECT_EQ(m_reader.ReadMessage(message), 1);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetCommandName(), "callUpdate");
    const std::string first = kPrefixedCallUpdate.substr(kPrefixedCallUpdate.find('<'));
    const std::string heading = "\tReceived XML message from ZRS:\n";
    const std::string trafficLog = GetLogFilePath(kXmlTrafficLogFileName);
    EXPECT_EQ(ReadFileText(elsewhere), "keep me");
    EXPECT_EQ(ReadFileText(trafficLog).find(first), std::string::npos) << "held until the burst ends";

    EXPECT_EQ(m_reader.ReadMessage(message), 0);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetCommandName(), "sessionUpdate");
    EXPECT_EQ(ReceivedFile(), kSessionUpdate);
    EXPECT_EQ(CopyFile(), kSessionUpdate);
    EXPECT_EQ(ReadFileText(elsewhere), "keep me");
    const std::string log = ReadFileText(trafficLog);
    const std::size_t firstEntry = log.find(heading + first + "\n\n");
    EXPECT_NE(firstEntry, std::string::npos) << log;
    EXPECT_GT(log.find(heading + kSessionUpdate + "\n\n"), firstEntry) << log;
    struct stat status {};
    ASSERT_EQ(::lstat(GetLogFilePath("LastMessageReceived.xml").c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// The last document of a burst is saved before its message is built (a message that brings the
// reader down leaves its document behind), and the burst's log entries are held while it is built:
// the factory's entries on it go out with them, in the same write. Each message of the burst,
// as it is built, sees the files.
TEST_F(SocketReaderTest, TheLastMessageOfABurstIsBuiltWithItsRecordSavedAndTheLogsHeld)
{
    XMLMessageProcessor::RegisterZRIClass(ZRIMessageClass::SystemSoftwareVersionGetResponse,
                                          &NewFileWatchingMessage);
    SetXmlTrafficLogOptions(true, 1 << 20);
    m_reader.EnableTrafficLog(true);
    constexpr int kBurst = 3;
    std::vector<std::string> documents;
    std::string burst;
    for (int i = 0; i < kBurst; ++i) {
        documents.push_back(ZRIDocument("SystemSoftwareVersionGetResponse", "SystemSoftwareVersionGetRequest",
                                        "<version>" + std::to_string(i) + "</version>"));
        burst += documents.back() + "\n";
    }
    // Read on the test thread; the lone first document makes the files.
    Connect(m_socket, OneByOne({kSessionUpdate, burst}));
    m_reader.Start(&m_socket, nullptr);
    std::unique_ptr<CGenericMessage> message;
    ASSERT_EQ(m_reader.ReadMessage(message), 0);
    const std::string logBefore = Log();
    SendNext();
    g_filesSeen.clear();
    for (int i = 0; i < kBurst; ++i) {
        ASSERT_NE(m_reader.ReadMessage(message), -1);
        ASSERT_TRUE(message);
    }
    XMLMessageProcessor::RegisterZRIClass(ZRIMessageClass::SystemSoftwareVersionGetResponse, nullptr);
    ASSERT_EQ(g_filesSeen.size(), static_cast<std::size_t>(kBurst));
    const SFilesSeen &last = g_filesSeen.back();
    EXPECT_EQ(last.record, documents.back()) << "saved after its message was built";
    EXPECT_EQ(last.trafficLog.find("<version>0</version>"), std::string::npos) << "the burst was written before";
    EXPECT_EQ(last.log, logBefore) << "the burst's entries were written before its last message was built";
    const std::string log = Log();
    const std::string entry = "ZRI message received: SystemSoftwareVersionGetResponse";
    std::size_t entries = 0;
    for (std::size_t at = log.find(entry, logBefore.size()); at != std::string::npos; at = log.find(entry, at + 1))
        ++entries;
    EXPECT_EQ(entries, static_cast<std::size_t>(kBurst)) << log.substr(logBefore.size());
    EXPECT_NE(ReadFileText(GetLogFilePath(kXmlTrafficLogFileName)).find("<version>2</version>"), std::string::npos);
}

TEST_F(SocketReaderTest, MessagesReachTheHandlerInOrderWithTheParseVariant)
{
    m_reader.SetParseVariant(&CXMLMessage::ParseXML11_1);
    StartReading(LoopbackScript()
                     .Send(kPrefixedCallUpdate + "\n" + kSessionUpdate + "\n" + kCallUpdate)
                     .Wait(5ms)
                     .Send(KTPDocument("unknownCommand", "") + "\n" + KTPDocument("unRegister", "<user/>"))
                     .Hold());
    ASSERT_TRUE(Eventually([&] { return m_handler.Names().size() == 4; }));
    EXPECT_EQ(m_handler.Names(),
              (std::vector<std::string>{"callUpdate", "sessionUpdate", "callUpdate", "unRegister"}));
    EXPECT_EQ(m_handler.LastVariant(), &CXMLMessage::ParseXML11_1);
    EXPECT_EQ(m_handler.Shutdowns(), 0);
}

TEST_F(SocketReaderTest, SeparatorsBeforeADocumentAreDropped)
{
    Connect(m_socket, LoopbackScript().Send("\r\n \t" + kCallUpdate + "\r\n\r\n  " + kSessionUpdate + " \n\t ").Hold());
    m_reader.Start(&m_socket, nullptr);
    std::unique_ptr<CGenericMessage> message;
    EXPECT_EQ(m_reader.ReadMessage(message), 0);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetCommandName(), "callUpdate");
    // White space after a document is not left over.
    EXPECT_EQ(m_reader.ReadMessage(message), 0);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetCommandName(), "sessionUpdate");
    EXPECT_EQ(ReceivedFile(), kSessionUpdate);
}

TEST_F(SocketReaderTest, CutDocumentFraming)
{
    struct Case {
        std::string text, document, rest;
        bool cut;
    };
    const Case cases[] = {
        {"\n<a></QuorvelDocument>", "<a></QuorvelDocument>", "", true},
        {"x<a></c:QuorvelDocument> \n<b></QuorvelDocument>", "<a></c:QuorvelDocument>", "<b></QuorvelDocument>", true},
        {"<a></QuorvelDocument>\n\t ", "<a></QuorvelDocument>", "", true},
        {"<b></QuorvelDocument><c></c:QuorvelDocument>", "<b></QuorvelDocument><c></c:QuorvelDocument>", "", true},
        {"no markup", "", "", false},
        {"<a>unclosed", "", "", false},
    };
    for (const Case &c : cases) {
        std::string document, rest;
        EXPECT_EQ(CSocketReader::CutDocument(c.text, document, rest), c.cut) << c.text;
        EXPECT_EQ(document, c.document) << c.text;
        EXPECT_EQ(rest, c.rest) << c.text;
    }
}

TEST_F(SocketReaderTest, ADisconnectMidDocumentReportsOneShutdownAndNoPartialMessage)
{
    StartReading(LoopbackScript().Send(kCallUpdate + "\n" + kSessionUpdate.substr(0, 80)).Wait(5ms).Close());
    ASSERT_TRUE(Eventually([&] { return m_handler.Shutdowns() == 1; }));
    ExpectReaderEnded();
    EXPECT_EQ(m_handler.Names(), std::vector<std::string>{"callUpdate"});
    EXPECT_EQ(m_handler.Shutdowns(), 1);
    const std::string log = Log();
    EXPECT_NE(log.find("CSocketReader.ReadMessage\nNull data read from socket; socket closed.\n"), std::string::npos);
    EXPECT_NE(log.find("CSocketReader.Command\nSocket shutdown, with iresult = -1\n"), std::string::npos);
}

// The received file is a record for people reading it: while it cannot be made (a folder where it
// would be), every document is still handed on, and the run of failures is logged once.
TEST_F(SocketReaderTest, AReceivedFileThatCannotBeCreatedLosesNoDocumentAndLogsTheRunOnce)
{
    const std::string received = GetLogFilePath("CurrentMessageReceived.xml");
    std::filesystem::create_directory(received);
    Connect(m_socket, OneByOne({kCallUpdate, kSessionUpdate, kCallUpdate}));
    m_reader.Start(&m_socket, &m_handler);
    m_reader.Command(); // one document, on this thread
    SendNext();
    m_reader.Command();
    EXPECT_EQ(m_handler.Names(), (std::vector<std::string>{"callUpdate", "sessionUpdate"}));
    EXPECT_EQ(m_handler.Shutdowns(), 0);
    const std::string entry =
        "CSocketReader.ReadMessage\nCould not create the file for receiving QX messages (";
    std::string log = Log();
    EXPECT_NE(log.find(entry), std::string::npos) << log;
    EXPECT_EQ(log.find(entry), log.rfind(entry)) << "reported once for the run";

    // The folder goes: the next document is saved again.
    std::filesystem::remove(received);
    SendNext();
    m_reader.Command();
    EXPECT_EQ(m_handler.Names().size(), 3u);
    EXPECT_EQ(ReceivedFile(), kCallUpdate);
    EXPECT_EQ(m_handler.Shutdowns(), 0);
}

TEST_F(SocketReaderTest, TheSavedDocumentIsPrivate)
{
    StartReading(LoopbackScript().Send(kCallUpdate).Hold());
    ASSERT_TRUE(Eventually([&] { return m_handler.Names().size() == 1; }));
    // The reader replaces the file before its next read, so it may be missing for a moment.
    struct stat status {};
    ASSERT_TRUE(Eventually(
        [&] { return ::stat(GetLogFilePath("CurrentMessageReceived.xml").c_str(), &status) == 0; }));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(SocketReaderTest, TheSavedFilesHoldNoSecretButTheMessageHoldsTheSentValue)
{
    const std::string secret =
        KTPDocument("registerResponse", "<user><password>hunter2</password><sessionKey key=\"77\"/></user>");
    Connect(m_socket, LoopbackScript().Send(secret).Hold());
    m_reader.Start(&m_socket, nullptr);
    std::unique_ptr<CGenericMessage> message;
    EXPECT_EQ(m_reader.ReadMessage(message), 0);
    auto *xml = dynamic_cast<CXMLMessage *>(message.get());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->GetDocument().selectSingleNode("//password").text(), "hunter2");
    EXPECT_EQ(xml->GetDocument().selectSingleNode("//sessionKey/@key").text(), "77");
    for (const std::string &saved : {ReceivedFile(), CopyFile()}) {
        EXPECT_NE(saved.find("<password>********</password><sessionKey key=\"********\"/>"), std::string::npos)
            << saved;
        EXPECT_EQ(saved.find("hunter2"), std::string::npos) << saved;
    }
}

TEST_F(SocketReaderTest, TheSavedFilesAreOnePrivateFileUnderTwoNamesMadeAgainWhenTheFolderGoes)
{
    Connect(m_socket, OneByOne({kCallUpdate, kSessionUpdate, kCallUpdate}));
    m_reader.Start(&m_socket, nullptr);
    std::unique_ptr<CGenericMessage> message;
    auto expectSaved = [&](const std::string &document) {
        struct stat received {}, copy {};
        ASSERT_EQ(::lstat(GetLogFilePathUnchecked("CurrentMessageReceived.xml").c_str(), &received), 0);
        ASSERT_EQ(::lstat(GetLogFilePathUnchecked("LastMessageReceived.xml").c_str(), &copy), 0);
        EXPECT_TRUE(S_ISREG(received.st_mode));
        EXPECT_EQ(received.st_mode & 07777, 0600u);
        EXPECT_EQ(received.st_ino, copy.st_ino) << "the copy is a second name of the received file";
        EXPECT_EQ(ReceivedFile(), document);
        EXPECT_EQ(CopyFile(), document);
    };
    EXPECT_NE(m_reader.ReadMessage(message), -1);
    ASSERT_NE(message, nullptr);
    expectSaved(kCallUpdate);

    std::filesystem::remove_all(std::filesystem::path(GetLogFilePathUnchecked("x")).parent_path());
    SendNext();
    EXPECT_NE(m_reader.ReadMessage(message), -1);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetCommandName(), "sessionUpdate");
    expectSaved(kSessionUpdate);

    // Someone removes the copy: the next document has both names again.
    ASSERT_EQ(::unlink(GetLogFilePathUnchecked("LastMessageReceived.xml").c_str()), 0);
    SendNext();
    EXPECT_NE(m_reader.ReadMessage(message), -1);
    ASSERT_NE(message, nullptr);
    expectSaved(kCallUpdate);
}

TEST_F(SocketReaderTest, ADocumentWhoseCopyCannotBeMadeIsHandedOnAndTheReaderGoesOn)
{
    const std::string copy = GetLogFilePath("LastMessageReceived.xml");
    std::filesystem::create_directory(copy);
    Connect(m_socket, OneByOne({kCallUpdate, kSessionUpdate}));
    m_reader.Start(&m_socket, nullptr);
    std::unique_ptr<CGenericMessage> message;
    EXPECT_NE(m_reader.ReadMessage(message), -1);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetCommandName(), "callUpdate");
    EXPECT_EQ(ReceivedFile(), kCallUpdate);
    EXPECT_NE(Log().find("CSocketReader.ReadMessage\nCould not copy the received message ("),
              std::string::npos)
        << Log();

    std::filesystem::remove(copy);
    SendNext();
    EXPECT_NE(m_reader.ReadMessage(message), -1);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetCommandName(), "sessionUpdate");
    EXPECT_EQ(CopyFile(), kSessionUpdate);
}

// The saved files are a record for people reading them: with the logs folder's file system full,
// every document is still parsed and handed on, and the failed save is logged once for each run of
// failures.
TEST_F(SocketReaderTest, AFullLogsFolderLosesNoDocumentAndLogsEachRunOfFailedSavesOnce)
{
    // A directory answer's size: larger than any room a nearly full disk leaves.
    const std::string large =
        KTPDocument("callUpdate", "<user><name>" + std::string(64 * 1024, 'x') + "</name></user>");
    const std::string larger =
        KTPDocument("sessionUpdate", "<user><name>" + std::string(128 * 1024, 'y') + "</name></user>");
    using testing_support::CFullFolder;
    const struct {
        const char *name;
        void (CFullFolder::*before)(); // what happens to the file system first, or null
        const std::string &document;
        bool saved;
    } steps[] = {
        {"a large document on a full disk", nullptr, large, false},
        {"the next one", nullptr, kSessionUpdate, false},
        {"room made", &CFullFolder::MakeRoom, kCallUpdate, true},
        {"full again, a larger document than the saved one", &CFullFolder::Fill, larger, false},
    };
    std::vector<std::string> sent;
    for (const auto &step : steps)
        sent.push_back(step.document);
    const std::string logs = std::filesystem::path(GetLogFilePath("x")).parent_path();
    const std::optional<std::string> missing =
        testing_support::RunWithFullFolder(logs, [&](CFullFolder &full) {
            Connect(m_socket, OneByOne(sent));
            m_reader.Start(&m_socket, &m_handler);
            for (std::size_t i = 0; i < std::size(steps); ++i) {
                SCOPED_TRACE(steps[i].name);
                if (steps[i].before)
                    (full.*steps[i].before)();
                if (i > 0)
                    SendNext();
                m_reader.Command(); // one document, on this thread
                ASSERT_EQ(m_handler.Names().size(), i + 1);
                EXPECT_EQ(ReceivedFile() == steps[i].document, steps[i].saved);
            }
        });
    if (missing)
        GTEST_SKIP() << "A full logs folder " << *missing;
    EXPECT_EQ(m_handler.Names(),
              (std::vector<std::string>{"callUpdate", "sessionUpdate", "callUpdate", "sessionUpdate"}));
    EXPECT_EQ(m_handler.Shutdowns(), 0);
    const std::string log = Log();
    const std::string entry = "Could not save the received QX message (No space left on device)";
    std::size_t entries = 0;
    for (std::size_t at = log.find(entry); at != std::string::npos; at = log.find(entry, at + 1))
        ++entries;
    EXPECT_EQ(entries, 2u) << log;
    EXPECT_EQ(log.find("dropped"), std::string::npos) << log;
}

// The full-disk test needs the right to mount (CI runs the tests as root). Run by an ordinary user,
// the full folder is not made, its body does not run, and what is missing is named for the skip.
TEST(FullFolderTest, ForAnOrdinaryUserRunsNothingAndNamesWhatIsMissing)
{
    constexpr uid_t kNobody = 65534;
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        // A run that is an ordinary user's already stays as it is.
        if (::getuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(2);
        bool ran = false;
        const std::optional<std::string> missing = testing_support::RunWithFullFolder(
            std::filesystem::temp_directory_path(), [&](testing_support::CFullFolder &) { ran = true; });
        const std::string text = ran ? "the body ran" : missing.value_or("nothing said");
        const bool written = ::write(report[1], text.data(), text.size()) == ssize_t(text.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(report[1]);
    std::string text;
    char chunk[256];
    for (ssize_t got; (got = ::read(report[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, std::size_t(got));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(text.rfind("needs the right to mount a file system in a mount namespace of its own (root, or "
                         "CAP_SYS_ADMIN), which this run lacks: ",
                         0),
              0u)
        << text;
}

// The reader keeps its buffers from one document to the next: a shorter document after a longer
// one leaves exactly itself, masked, in both files and the traffic log, and its message holds the
// value sent.
TEST_F(SocketReaderTest, AShorterDocumentAfterALongerOneIsSavedAndLoggedWholeAndMasked)
{
    SetXmlTrafficLogOptions(true, 1 << 20);
    m_reader.EnableTrafficLog(true);
    const std::string longer =
        KTPDocument("callUpdate", "<user><name>" + std::string(5000, 'x') + "</name></user>");
    const std::string shorter = KTPDocument("registerResponse", "<user><password>hunter2</password></user>");
    const std::string masked = KTPDocument("registerResponse", "<user><password>********</password></user>");
    Connect(m_socket, OneByOne({longer, shorter}));
    m_reader.Start(&m_socket, nullptr);
    std::unique_ptr<CGenericMessage> message;
    ASSERT_NE(m_reader.ReadMessage(message), -1);
    ASSERT_TRUE(message);
    EXPECT_EQ(ReceivedFile(), longer);
    EXPECT_EQ(CopyFile(), longer);
    SendNext();
    ASSERT_NE(m_reader.ReadMessage(message), -1);
    ASSERT_TRUE(message);
    EXPECT_EQ(ReceivedFile(), masked);
    EXPECT_EQ(CopyFile(), masked);
    auto *xml = dynamic_cast<CXMLMessage *>(message.get());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->GetDocument().selectSingleNode("//password").text(), "hunter2");
    const std::string log = ReadFileText(GetLogFilePath(kXmlTrafficLogFileName));
    const std::string heading = "\tReceived XML message from ZRS:\n";
    EXPECT_NE(log.find(heading + longer + "\n\n"), std::string::npos);
    EXPECT_NE(log.find(heading + masked + "\n\n"), std::string::npos) << log.substr(log.size() - 400);
    EXPECT_EQ(log.find("hunter2"), std::string::npos);
}

TEST_F(SocketReaderTest, ReceivedDocumentsGoToTheTrafficLogUntilTheReaderStops)
{
    SetXmlTrafficLogOptions(true, 1 << 20);
    m_reader.EnableTrafficLog(true);
    const std::string secret = KTPDocument("registerResponse", "<user><password>hunter2</password></user>");
    StartReading(LoopbackScript().Send(kCallUpdate + "\n" + secret).Wait(5ms).Close());
    ASSERT_TRUE(Eventually([&] { return m_handler.Shutdowns() == 1; }));
    ExpectReaderEnded();

    // The reader stopped on the lost connection: the log is closed for everyone.
    LogSentXml("<afterTheLoss/>");
    const std::string log = ReadFileText(GetLogFilePath(kXmlTrafficLogFileName));
    EXPECT_NE(log.find("\tReceived XML message from ZRS:\n" + kCallUpdate + "\n\n"), std::string::npos) << log;
    EXPECT_NE(log.find("<password>********</password>"), std::string::npos) << log;
    EXPECT_EQ(log.find("hunter2"), std::string::npos) << log;
    EXPECT_EQ(log.find("afterTheLoss"), std::string::npos) << log;
}

TEST_F(SocketReaderTest, AStoppedReaderRunsAgainOnTheNextConnection)
{
    StartReading(LoopbackScript().Send(kCallUpdate).Close());
    ASSERT_TRUE(Eventually([&] { return m_handler.Shutdowns() == 1; }));
    ExpectReaderEnded();
    EXPECT_EQ(m_handler.Names(), std::vector<std::string>{"callUpdate"});

    // The next connection, with a new socket.
    K31Socket second;
    Connect(second, LoopbackScript().Send(kSessionUpdate).Hold());
    m_reader.Start(&second, &m_handler);
    m_reader.Start();
    ASSERT_TRUE(Eventually([&] { return m_handler.Names().size() == 2; }));
    EXPECT_EQ(m_handler.Names().back(), "sessionUpdate");
    second.Close();
    m_reader.Stop();
    m_reader.TerminateThread();
}

} // namespace
