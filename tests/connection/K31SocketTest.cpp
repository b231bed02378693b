/*
 * Exercises K31Socket against a scripted loopback server: cutting a byte stream into documents at
 * a delimiter, writing, and the ways a connection can end. The fixture's Connect runs a script and
 * opens the socket to it; reads that might block go through ReadAsync, so a test can time out
 * instead of hanging. Several tests read the log, since some outcomes show only there. Later tests
 * cover closing while other threads use the socket: Close wakes them, and the descriptor lives
 * until the last call has left it.
 */
#include "testing/support/Deadline.h"

#include "connection/K31Socket.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "platform/sync/Waitable.h"
#include "testing/loopback/LoopbackServer.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

#include <sys/stat.h>

using namespace std::chrono_literals;
using testing_support::Eventually;
using testing_loopback::LoopbackScript;
using testing_loopback::LoopbackServer;

namespace {

const std::string kDelimiter = "</QuorvelDocument>";

std::string Document(const std::string &body) { return "<QuorvelDocument>" + body + kDelimiter; }

// A plain socket connected to a scripted loopback server, with the log open so tests can see
// what the socket wrote.
class K31SocketTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        SetLogOptions(LOG_DEBUG, 1 << 24);
        OpenLogFile("Socket_Log.txt");
    }
    void TearDown() override
    {
        // Ends a script that is still holding its connection, before the log is closed.
        m_server.Release();
        CloseLogFile();
    }

    // Starts `script` on the server and connects the socket to it.
    void Connect(LoopbackScript script)
    {
        // The server has to be running its script before the socket connects to it.
        m_server.Run(std::move(script));
        ASSERT_EQ(m_socket.Open(m_server.Address().Get(), "127.0.0.1", std::to_string(m_server.Port())), 0);
        ASSERT_TRUE(m_socket.IsOpen());
    }

    // ReadUntil on another thread, so that a read that should not block cannot hang the test.
    std::future<std::pair<int, std::string>> ReadAsync(const std::string &delimiter = kDelimiter)
    {
        // The delimiter is captured by value because the caller's string may be gone before the
        // thread runs. The text is returned with the result, so the two threads share no buffer.
        return std::async(std::launch::async, [this, delimiter] {
            std::string out;
            const int result = m_socket.ReadUntil(out, delimiter);
            return std::make_pair(result, out);
        });
    }

    // The next document, which must be handed out promptly.
    std::string ReadDocument()
    {
        auto read = ReadAsync();
        if (read.wait_for(testing_support::Prompt()) != std::future_status::ready) {
            ADD_FAILURE() << "ReadUntil blocked";
            // Wakes the blocked read. Without it, the destructor of a future from std::async would
            // wait for that read and hang the test after all.
            m_socket.Close();
            return {};
        }
        auto [result, out] = read.get();
        // A successful read returns the length of the document, delimiter included.
        EXPECT_EQ(result, static_cast<int>(out.size()));
        return out;
    }

    std::string Log() const { return testing_support::ReadFileText(GetLogFilePath("Socket_Log.txt")); }

    LoopbackServer m_server;
    K31Socket m_socket;
};

} // namespace

TEST_F(K31SocketTest, TwoDocumentsInOneSendAreHandedOutOneByOne)
{
    // The server holds after one send: a second read from the socket would block.
    Connect(LoopbackScript().Send(Document("one") + "\n" + Document("two")).Hold());
    EXPECT_EQ(ReadDocument(), Document("one"));
    // The second document comes from what the first read left over, without the line feed between
    // them.
    EXPECT_EQ(ReadDocument(), Document("two"));
}

struct SeparatorCase {
    const char *name;
    std::string separator;
    std::string secondStartsWith; // what the second document begins with once cut
};

void PrintTo(const SeparatorCase &c, std::ostream *os) { *os << c.name; }

// Joins the fixture's connection helpers with a parameter, so these cases can use Connect and
// ReadDocument unchanged.
class K31SocketSeparatorTest : public K31SocketTest, public ::testing::WithParamInterface<SeparatorCase> {};

TEST_P(K31SocketSeparatorTest, OnlyAWhiteSpaceByteAfterTheDelimiterIsDropped)
{
    const auto &c = GetParam();
    Connect(LoopbackScript().Send(Document("one") + c.separator + Document("two")).Hold());
    EXPECT_EQ(ReadDocument(), Document("one"));
    // At most one byte is dropped: after "\r\n" the carriage return goes and the line feed becomes
    // the start of the next document.
    EXPECT_EQ(ReadDocument(), c.secondStartsWith + Document("two"));
}

INSTANTIATE_TEST_SUITE_P(Separators, K31SocketSeparatorTest,
                         ::testing::Values(SeparatorCase{"BackToBack", "", ""},
                                           SeparatorCase{"LineFeed", "\n", ""},
                                           SeparatorCase{"Blank", " ", ""}, SeparatorCase{"Tab", "\t", ""},
                                           SeparatorCase{"CarriageReturnLineFeed", "\r\n", "\n"},
                                           SeparatorCase{"TwoLineFeeds", "\n\n", "\n"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(K31SocketTest, ADelimiterSplitAcrossSendsIsFoundAtEverySplitPoint)
{
    LoopbackScript script;
    // The delimiter has 18 bytes, so there are 17 places to split it. At split 2 the first send
    // ends in "</" and the next begins with "QuorvelDocument>". The pause makes it likely that the
    // halves arrive in separate receives, and the number in the body shows which split a failure
    // belongs to.
    for (std::size_t split = 1; split < kDelimiter.size(); ++split)
        script.Send("<QuorvelDocument>" + std::to_string(split) + kDelimiter.substr(0, split))
            .Wait(5ms)
            .Send(kDelimiter.substr(split) + "\n");
    Connect(std::move(script.Hold()));
    for (std::size_t split = 1; split < kDelimiter.size(); ++split)
        EXPECT_EQ(ReadDocument(), Document(std::to_string(split))) << "split after " << split << " bytes";
}

TEST_F(K31SocketTest, APeerCloseMidDocumentGivesNoDocumentAndMinusOne)
{
    Connect(LoopbackScript().Send(Document("whole") + "\n<QuorvelDocument>partial").Close());
    EXPECT_EQ(ReadDocument(), Document("whole"));
    std::string out = "untouched";
    EXPECT_EQ(m_socket.ReadUntil(out, kDelimiter), -1);
    // An incomplete document is not handed out, and the caller's string keeps its old content.
    EXPECT_EQ(out, "untouched");
    EXPECT_FALSE(m_socket.IsOpen());
    EXPECT_EQ(m_socket.ReadUntil(out, kDelimiter), -1) << "a closed socket stays closed";
}

TEST_F(K31SocketTest, ReadReportsAnOrderlyPeerCloseOnceThenMinusOne)
{
    Connect(LoopbackScript().Send("abc").Close());
    // Waits until the peer has sent and closed, so the results below do not depend on timing.
    ASSERT_TRUE(m_server.WaitForScript());
    EXPECT_EQ(m_socket.Read(), 3);
    // Zero stands for an orderly close and is reported once. That read also closes the socket, so
    // the next one finds nothing to read from and gives -1.
    EXPECT_EQ(m_socket.Read(), 0);
    EXPECT_FALSE(m_socket.IsOpen());
    EXPECT_EQ(m_socket.Read(), -1);
    const std::string log = Log();
    EXPECT_NE(log.find("K31Socket.Read\nThe socket at the other end has closed\n"), std::string::npos) << log;
    EXPECT_NE(log.find("CSocketBase.Close\nWSA closesocket call succeeded.\n"), std::string::npos) << log;
}

TEST_F(K31SocketTest, AResetByThePeerClosesTheSocketWithMinusOne)
{
    Connect(LoopbackScript().Abort());
    ASSERT_TRUE(m_server.WaitForScript());
    // A reset is an error, not an orderly end, so the result is -1 at once and 0 is never seen.
    EXPECT_EQ(m_socket.Read(), -1);
    EXPECT_FALSE(m_socket.IsOpen());
    const std::string log = Log();
    EXPECT_NE(log.find("| INFO    | K31Socket.Read\nSocket closing, reason: WSAECONNRESET\n"),
              std::string::npos)
        << log;
}

TEST_F(K31SocketTest, AZeroByteInsideAChunkIsKept)
{
    // The length is given because the constructor would otherwise stop at the zero byte and keep
    // only "<a>". Three bytes, the zero, one letter and four of the closing tag make 9.
    const std::string withZero("<a>\0b</a>", 9);
    Connect(LoopbackScript().Send(withZero).Hold());
    std::string out;
    EXPECT_EQ(m_socket.ReadUntil(out, "</a>"), 9);
    EXPECT_EQ(out, withZero);
}

TEST_F(K31SocketTest, WriteSendsTheWholeText)
{
    Connect(LoopbackScript().Hold());
    // A megabyte may well need more than one send call, so Write has to go on until all of it is
    // out. The end mark occurs only at the very end, and seeing it means that the text is
    // complete.
    std::string text(1 << 20, 'x');
    text += "<end/>";
    EXPECT_EQ(m_socket.Write(text), 0);
    auto peer = m_server.WaitForConnection();
    ASSERT_TRUE(peer);
    ASSERT_TRUE(peer->WaitForReceived("<end/>"));
    EXPECT_EQ(peer->Received(), text);
}

TEST_F(K31SocketTest, WritingToAClosedPeerDoesNotEndTheProcess)
{
    Connect(LoopbackScript().Close());
    ASSERT_TRUE(m_server.WaitForScript());
    // The first write may still be accepted; the peer answers it with a reset, and the writes
    // after it fail. Failing writes report 0: the reader notices the broken connection.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(m_socket.Write("<QuorvelDocument/>"), 0);
        // Gives the peer's reset time to arrive, so that later writes meet the broken connection.
        Sleep(1);
    }
    std::string out;
    EXPECT_EQ(m_socket.ReadUntil(out, kDelimiter), -1);
}

TEST_F(K31SocketTest, CloseTwiceIsHarmless)
{
    Connect(LoopbackScript().Hold());
    EXPECT_TRUE(m_socket.Close());
    EXPECT_FALSE(m_socket.IsOpen());
    EXPECT_TRUE(m_socket.Close());
    EXPECT_EQ(m_socket.Write("x"), 0) << "writing to a closed socket sends nothing";
    const std::string log = Log();
    const auto first = log.find("Shutdown socket");
    ASSERT_NE(first, std::string::npos) << log;
    // The search starts behind the first match, so it finds only a second shutdown entry.
    EXPECT_EQ(log.find("Shutdown socket", first + 1), std::string::npos) << "shut down a second time";
    auto peer = m_server.WaitForConnection();
    ASSERT_TRUE(peer);
    EXPECT_TRUE(peer->WaitForPeerClose());
}

TEST_F(K31SocketTest, ACloseFromAnotherThreadWakesABlockedReadAtOnce)
{
    Connect(LoopbackScript().Hold());
    // Nothing is ever sent on this connection, so only the close can end the read.
    auto read = ReadAsync();
    // Whether or not the reader has blocked yet, the close must end its read.
    EXPECT_EQ(read.wait_for(20ms), std::future_status::timeout) << "nothing was sent, yet the read returned";
    EXPECT_TRUE(m_socket.Close());
    ASSERT_EQ(read.wait_for(testing_support::Prompt()), std::future_status::ready) << "the blocked read was not woken";
    EXPECT_EQ(read.get().first, -1);
    EXPECT_FALSE(m_socket.IsOpen());
}

TEST_F(K31SocketTest, ACloseWhileReaderAndWriterAreBusyEndsBoth)
{
    Connect(LoopbackScript().Send(Document("first")).Hold());
    std::atomic<bool> stop = false;
    // Tells the main thread that the document has been taken. It is set for the first document
    // only, because setting a promise twice throws.
    std::promise<void> firstRead;
    auto reader = std::async(std::launch::async, [&] {
        std::string out;
        int documents = 0;
        while (m_socket.ReadUntil(out, kDelimiter) != -1)
            if (++documents == 1)
                firstRead.set_value();
        return documents;
    });
    auto writer = std::async(std::launch::async, [&] {
        // Either the close or the flag ends this loop; the flag is a second way out should the
        // socket stay open.
        while (!stop && m_socket.IsOpen())
            m_socket.Write(Document("out"));
    });
    auto peer = m_server.WaitForConnection();
    ASSERT_TRUE(peer);
    ASSERT_TRUE(peer->WaitForReceived(Document("out")));
    // The reader has taken the one document and is back in a receive that only the close ends;
    // the close does not come before it, however slowly the reader thread got going.
    EXPECT_EQ(firstRead.get_future().wait_for(testing_support::Prompt()), std::future_status::ready);
    EXPECT_TRUE(m_socket.Close());
    ASSERT_EQ(reader.wait_for(testing_support::Prompt()), std::future_status::ready);
    // The reader had one document to take and then got -1 from the read that the close
    // interrupted.
    EXPECT_EQ(reader.get(), 1);
    stop = true;
    ASSERT_EQ(writer.wait_for(testing_support::Prompt()), std::future_status::ready);
    EXPECT_TRUE(peer->WaitForPeerClose());
}

TEST_F(K31SocketTest, ConnectWhileConnectedIsRefusedAndKeepsTheConnection)
{
    Connect(LoopbackScript().Hold());
    LoopbackServer other;
    // Both ways of connecting refuse with -1 while a connection exists. The write below shows that
    // the attempt did not disturb the old one.
    EXPECT_EQ(m_socket.Open(other.Address().Get(), "127.0.0.1", std::to_string(other.Port())), -1);
    EXPECT_EQ(m_socket.Connect(other.Address().Get(), "127.0.0.1", std::to_string(other.Port())), -1);
    EXPECT_TRUE(m_socket.IsOpen());
    EXPECT_EQ(m_socket.Write("still here"), 0);
    auto peer = m_server.WaitForConnection();
    ASSERT_TRUE(peer);
    EXPECT_TRUE(peer->WaitForReceived("still here"));
}

TEST_F(K31SocketTest, AFailedConnectLeavesNoSocket)
{
    testing_loopback::RefusingPort refusing;
    testing_loopback::LoopbackAddress address(refusing.Port());
    EXPECT_EQ(m_socket.Open(address.Get(), "127.0.0.1", std::to_string(refusing.Port())), -1);
    EXPECT_FALSE(m_socket.IsOpen());
    // After a failed connect the object acts like a closed socket: reads give -1, writes report 0
    // and send nothing, and Close succeeds.
    EXPECT_EQ(m_socket.Read(), -1);
    EXPECT_EQ(m_socket.Write("x"), 0);
    EXPECT_TRUE(m_socket.Close());
    EXPECT_EQ(m_socket.Open(nullptr, "", ""), -1);

    // The same object connects once a server is there.
    Connect(LoopbackScript().Hold());
}

TEST_F(K31SocketTest, TheDestructorClosesTheConnection)
{
    Connect(LoopbackScript().Hold());
    {
        // A second connection in its own scope. The fixture's socket is still alive when the log
        // is read, so the entry can only come from this one.
        K31Socket socket;
        ASSERT_EQ(socket.Open(m_server.Address().Get(), "127.0.0.1", ""), 0);
    }
    EXPECT_NE(Log().find("K31Socket.~K31Socket\nAbout to close off socket connections\n"), std::string::npos);
}

namespace {

// Lets a test stand in for a receive or send in progress on another thread.
class InUseSocket : public K31Socket {
public:
    void BeginUse() { m_use = std::make_unique<CSocketUse>(*this); }
    void EndUse() { m_use.reset(); }
    // False both before BeginUse and when the socket refused the use, for instance because it is
    // closed.
    bool UseGranted() const { return m_use && *m_use; }
    SOCKET Descriptor() const { return m_socket; }

private:
    // Destroyed before the K31Socket part of the object, so a use still held ends while the socket
    // exists.
    std::unique_ptr<CSocketUse> m_use;
};

// What a descriptor refers to; {0, 0} when it is not open.
std::pair<dev_t, ino_t> DescriptorTarget(SOCKET descriptor)
{
    // Device and inode identify the open socket itself. The number alone would not do, since the
    // system hands it out again after a close.
    struct stat target {};
    if (::fstat(descriptor, &target) != 0)
        return {0, 0};
    return {target.st_dev, target.st_ino};
}

} // namespace

TEST_F(K31SocketTest, TheDescriptorOutlivesACloseUntilTheCallInsideItHasLeft)
{
    Connect(LoopbackScript().Hold());
    // The server's thread makes no descriptor of its own from here on, so none can take the
    // number of the one under test once it is closed.
    ASSERT_TRUE(m_server.WaitForConnection());
    InUseSocket socket;
    ASSERT_EQ(socket.Open(m_server.Address().Get(), "127.0.0.1", ""), 0);
    const SOCKET descriptor = socket.Descriptor();
    const auto target = DescriptorTarget(descriptor);
    ASSERT_NE(target.second, 0u);
    socket.BeginUse();
    ASSERT_TRUE(socket.UseGranted());

    EXPECT_TRUE(socket.Close());
    EXPECT_FALSE(socket.IsOpen());
    // Close has returned and IsOpen is false, yet the number still refers to the same socket. Were
    // it freed now, a call in progress could end up on an unrelated descriptor that got the same
    // number.
    EXPECT_EQ(DescriptorTarget(descriptor), target) << "closed under a call in progress";
    EXPECT_EQ(Log().find("WSA closesocket call succeeded."), std::string::npos);
    EXPECT_TRUE(socket.Close()) << "a close already under way";
    EXPECT_NE(Log().find("CSocketBase.Close\nClose() has already been called on.\n"), std::string::npos);
    // A closing socket grants no new use, so the number of calls inside it can only fall.
    EXPECT_EQ(socket.Read(), -1) << "no new call gets the descriptor";

    // This was the last use, so giving it up is what closes the descriptor; Close is not called
    // again.
    socket.EndUse();
    EXPECT_NE(DescriptorTarget(descriptor), target) << "the last call to leave did not close it";
    EXPECT_NE(Log().find("CSocketBase.Close\nWSA closesocket call succeeded.\n"), std::string::npos);
    EXPECT_EQ(socket.Descriptor(), INVALID_SOCKET);
}

TEST(K31SocketPlainTest, HasNoCertificateToCheck)
{
    K31Socket socket;
    // A plain socket accepts the certificate settings without effect, and its certificate error
    // stays 0.
    socket.SetCertificateAction(2);
    socket.SetCertificateExceptionsFile("CertificateExceptions.conf");
    EXPECT_EQ(socket.GetLastCertificateError(), 0);
}

TEST(StartWinsockTest, StartsOnceAndThenReportsSuccess)
{
    EXPECT_TRUE(StartWinsock());
    // The second call must report success too, so callers need not know whether startup has
    // already happened.
    EXPECT_TRUE(StartWinsock());
}

namespace {

// A plain socket whose descriptor's options a test reads.
class CInspectedSocket : public K31Socket {
public:
    int Option(int level, int name)
    {
        int value = -1;
        socklen_t length = sizeof value;
        // A failed query gives -1, which the checks for values above 0 then catch.
        return ::getsockopt(m_socket, level, name, &value, &length) == 0 ? value : -1;
    }
};

} // namespace

// A connection that died without a word (the server's network dropped it) is found by the kernel
// within a few minutes even while nothing is sent, and sent data that nobody acknowledges ends it
// as soon.
TEST_F(K31SocketTest, TheConnectionCarriesTheKernelsKeepAliveWithAFewMinutesBound)
{
    m_server.Run(LoopbackScript().Hold());
    CInspectedSocket socket;
    ASSERT_EQ(socket.Open(m_server.Address().Get(), "127.0.0.1", std::to_string(m_server.Port())), 0);
    EXPECT_EQ(socket.Option(SOL_SOCKET, SO_KEEPALIVE), 1);
    const int idle = socket.Option(IPPROTO_TCP, TCP_KEEPIDLE);
    const int interval = socket.Option(IPPROTO_TCP, TCP_KEEPINTVL);
    const int probes = socket.Option(IPPROTO_TCP, TCP_KEEPCNT);
    ASSERT_GT(idle, 0);
    ASSERT_GT(interval, 0);
    ASSERT_GT(probes, 0);
    // The first probe goes out after the idle time, and the connection is given up when all probes
    // have gone unanswered. For example, 60 seconds idle and 5 probes 30 seconds apart would make
    // 60 + 150 = 210.
    const int silentDeathFoundWithinSeconds = idle + interval * probes;
    EXPECT_LE(silentDeathFoundWithinSeconds, 300);
    const int unacknowledgedMs = socket.Option(IPPROTO_TCP, TCP_USER_TIMEOUT);
    EXPECT_GT(unacknowledgedMs, 0);
    // This option counts in milliseconds, so the bound is the same 300 seconds as above. It covers
    // data that was sent and never acknowledged, where the keep-alive probes do not apply.
    EXPECT_LE(unacknowledgedMs, 300000);
    socket.Close();
}
