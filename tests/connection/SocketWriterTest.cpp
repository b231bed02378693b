// The socket writer over a loopback connection: queued texts leave in one write and in order,
// the message serialisation, the queue without a socket, the stop after exhausted retries and
// the traffic log of what it sends.

#include "SocketThreadsFixture.h"

#include "connection/KTPServerStatusRequest.h"
#include "connection/SocketWriter.h"
#include "connection/XmlTrafficLog.h"
#include "testing/documents/ReceivedDocuments.h"

#include <atomic>

using namespace connection_tests;
using testing_loopback::LoopbackScript;
using testing_support::ReadFileText;

namespace {

// A plain socket that records each write it is asked for, and can pretend its retries ran out.
class CRecordingSocket : public K31Socket {
public:
    // The text is recorded before the outcome is chosen, so Writes() also lists a text that was
    // refused. With m_giveUp set, -1 comes back and the real socket is never touched.
    int Write(const std::string &text) override
    {
        {
            // The inner block ends the lock before the real write, so Writes() does not have to
            // wait for the network.
            std::lock_guard lock(m_lock);
            m_writes.push_back(text);
        }
        return m_giveUp ? -1 : K31Socket::Write(text);
    }
    std::vector<std::string> Writes()
    {
        std::lock_guard lock(m_lock);
        return m_writes;
    }
    // Atomic because the test sets it while the writer's thread may be reading it.
    std::atomic<bool> m_giveUp{false};

private:
    std::mutex m_lock;
    std::vector<std::string> m_writes;
};

class SocketWriterTest : public ConnectedSocketTest {
protected:
    void TearDown() override
    {
        // The writer is stopped before the socket it was given is closed. The traffic log is then
        // closed and switched off, so no setting reaches the next test, and the base class
        // releases the server last.
        m_writer.Stop();
        m_writer.TerminateThread();
        m_socket.Close();
        CloseXmlTrafficLog();
        SetXmlTrafficLogOptions(false, 0);
        ConnectedSocketTest::TearDown();
    }

    std::shared_ptr<testing_loopback::LoopbackConnection> Peer()
    {
        auto peer = m_server.WaitForConnection();
        // EXPECT, not ASSERT: the ASSERT macros return without a value, which a function with a
        // result cannot do.
        EXPECT_TRUE(peer);
        return peer;
    }

    // Declared before the writer and so destroyed after it, because the writer is given a pointer
    // to this socket.
    CRecordingSocket m_socket;
    CSocketWriter m_writer;
};

TEST_F(SocketWriterTest, TextsQueuedBeforeTheWriterWakesLeaveInOneWriteInOrder)
{
    Connect(m_socket, LoopbackScript().Hold());
    // This overload hands over the socket, which lets texts be queued. The test relies on nothing
    // being sent before Start() without an argument.
    m_writer.Start(&m_socket);
    EXPECT_TRUE(m_writer.Enqueue("<one/>"));
    // An empty text is accepted but adds nothing to what is sent.
    EXPECT_TRUE(m_writer.Enqueue(""));
    EXPECT_TRUE(m_writer.Enqueue("<two/>"));
    EXPECT_TRUE(m_writer.Enqueue("<three/>"));
    m_writer.Start();
    auto peer = Peer();
    // Waiting for the last text first means that the comparison below sees all three.
    ASSERT_TRUE(peer->WaitForReceived("<three/>"));
    EXPECT_EQ(peer->Received(), "<one/><two/><three/>");
    EXPECT_EQ(m_socket.Writes(), std::vector<std::string>{"<one/><two/><three/>"});

    // Later texts follow in later writes.
    EXPECT_TRUE(m_writer.Enqueue("<four/>"));
    ASSERT_TRUE(peer->WaitForReceived("<four/>"));
    EXPECT_EQ(peer->Received(), "<one/><two/><three/><four/>");
}

TEST_F(SocketWriterTest, SendWritesTheMessagesDocumentText)
{
    Connect(m_socket, LoopbackScript().Hold());
    m_writer.Start(&m_socket);
    m_writer.Start();
    CKTPServerStatusRequest request;
    request.SetVersion("14.0");
    request.SetUserUid("u-1");
    request.SetBuildVariant(&CXMLMessage::BuildXML12);
    std::string expected;
    // The expected text comes from the same request and build variant, so the test compares the
    // wire with ToString and not with a fixed document.
    request.ToString(expected);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(m_writer.Send(request));
    auto peer = Peer();
    ASSERT_TRUE(peer->WaitForReceived("</QuorvelDocument>"));
    EXPECT_EQ(peer->Received(), expected);
}

TEST_F(SocketWriterTest, QueueingNeedsASocketButNotARunningWriter)
{
    // No socket has been given yet, so the text is turned away. The exact match at the end shows
    // that it does not turn up later either.
    EXPECT_FALSE(m_writer.Enqueue("<lost/>"));
    Connect(m_socket, LoopbackScript().Hold());
    m_writer.Start(&m_socket);
    m_writer.Stop();
    EXPECT_FALSE(m_writer.IsRunning());
    EXPECT_TRUE(m_writer.Enqueue("<kept/>"));

    // Started again, the writer sends what was queued meanwhile.
    m_writer.Start(&m_socket);
    m_writer.Start();
    m_writer.Enqueue("<next/>");
    auto peer = Peer();
    ASSERT_TRUE(peer->WaitForReceived("<next/>"));
    EXPECT_EQ(peer->Received(), "<kept/><next/>");
}

TEST_F(SocketWriterTest, TheWriterStopsWhenAWriteGivesUp)
{
    Connect(m_socket, LoopbackScript().Hold());
    // Set before the writer starts, so its very first write fails.
    m_socket.m_giveUp = true;
    m_writer.Start(&m_socket);
    m_writer.Start();
    m_writer.Enqueue("<doomed/>");
    // The writer ends on its own thread, hence the polling. The single recorded write below shows
    // that the failed text is not tried again.
    ASSERT_TRUE(Eventually([&] { return !m_writer.IsRunning(); }));
    m_writer.TerminateThread();
    EXPECT_EQ(m_socket.Writes(), std::vector<std::string>{"<doomed/>"});
}

TEST_F(SocketWriterTest, SentTextsGoToTheTrafficLogWithPasswordsMasked)
{
    SetXmlTrafficLogOptions(true, 1 << 20);
    m_writer.EnableTrafficLog(true);
    Connect(m_socket, LoopbackScript().Hold());
    m_writer.Start(&m_socket);
    m_writer.Start();
    // Both passwords contain "Pa55", so one search at the end covers them both. Each has eight
    // characters, as the mask does, so the test does not tell whether a mask follows the
    // password's length.
    const std::string request = testing_documents::PasswordModifyRequestDocument("Old-Pa55", "New-Pa55");
    m_writer.Enqueue(request);
    auto peer = Peer();
    ASSERT_TRUE(peer->WaitForReceived("</QuorvelDocument>"));
    EXPECT_EQ(peer->Received(), request) << "the wire keeps the passwords";

    const std::string log = ReadFileText(GetLogFilePath(kXmlTrafficLogFileName));
    EXPECT_NE(log.find("\tSent XML message to ZRS:\n"), std::string::npos) << log;
    EXPECT_NE(log.find("<oldPassword>********</oldPassword><newPassword>********</newPassword></command>"
                       "</QuorvelDocument>\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Pa55"), std::string::npos) << log;
}

TEST_F(SocketWriterTest, ReconnectingEmptiesTheTrafficLog)
{
    SetXmlTrafficLogOptions(true, 1 << 20);
    m_writer.EnableTrafficLog(true);
    Connect(m_socket, LoopbackScript().Hold());
    m_writer.Start(&m_socket);
    // Start() without an argument is not called here and the log is read without waiting, so the
    // entry has to be there when Enqueue returns.
    m_writer.Enqueue("<firstConnection/>");
    const std::string path = GetLogFilePath(kXmlTrafficLogFileName);
    EXPECT_NE(ReadFileText(path).find("<firstConnection/>"), std::string::npos);
    m_writer.Stop();

    m_writer.Start(&m_socket);
    // Handing over the socket again empties the file by itself, before any new text is queued.
    EXPECT_EQ(ReadFileText(path), "");
    m_writer.Enqueue("<secondConnection/>");
    EXPECT_EQ(ReadFileText(path).find("<firstConnection/>"), std::string::npos);
    EXPECT_NE(ReadFileText(path).find("<secondConnection/>"), std::string::npos);
}

} // namespace
