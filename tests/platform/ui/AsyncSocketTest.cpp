/*
 * Checks that asynchronous sockets report connecting, sending, receiving, accepting and closing
 * through window messages on the thread that owns them. A recording socket turns each callback
 * into a text event, and the tests pump messages until the event they wait for has come. A
 * loopback server with a script plays the other end of most connections. The last test turns this
 * round and checks that watching a socket does not delay messages sent to its thread.
 */
#include "LoopThread.h"

#include "platform/ui/AsyncSocket.h"
#include "platform/ui/WindowQueries.h"
#include "testing/loopback/LoopbackServer.h"
#include "testing/support/Deadline.h"
#include "testing/support/MessagePump.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using testing_loopback::LoopbackScript;
using testing_loopback::LoopbackServer;
using testing_loopback::RefusingPort;
using testing_support::PumpMessagesUntil;
using namespace std::chrono_literals;

namespace {

// The message that carries a socket's notifications to the socket's thread.
constexpr UINT kSocketNotify = 0x0373;

// Records its notifications (with the thread they came on) and, on OnReceive, what it read.
class CRecordingSocket : public CAsyncSocket {
public:
    // Holds the events in the order they came. Success is the bare name, a failure is the name, a
    // space and the error number.
    std::vector<std::string> events;
    std::string received;
    // Overwritten by every event, so it tells the thread of the latest one.
    DWORD notifiedOn = 0;
    // When false, OnReceive records the event but leaves the data in the socket.
    bool readOnReceive = true;

    // Compares the whole text, so Has("connect") stays false when a connect failed and was
    // recorded with its error.
    bool Has(const std::string &event) const
    {
        return std::find(events.begin(), events.end(), event) != events.end();
    }

protected:
    void Record(const std::string &name, int error)
    {
        notifiedOn = GetCurrentThreadId();
        events.push_back(error ? name + " " + std::to_string(error) : name);
    }
    void OnConnect(int error) override { Record("connect", error); }
    void OnSend(int error) override { Record("send", error); }
    void OnClose(int error) override { Record("close", error); }
    void OnAccept(int error) override { Record("accept", error); }
    void OnReceive(int error) override
    {
        Record("receive", error);
        if (!readOnReceive)
            return;
        char buffer[4096];
        // Reads once per notification. Anything beyond 4096 bytes is left for the next one, which
        // this read makes possible.
        const int count = Receive(buffer, sizeof buffer);
        if (count > 0)
            received.append(buffer, static_cast<std::size_t>(count));
    }
};

} // namespace

TEST(AsyncSocketTest, AConnectionNotifiesItsOwnerThreadFromConnectToClose)
{
    LoopbackServer server;
    // The wait keeps the close apart from the answer, as the test expects "receive" and "close" as
    // separate events in that order.
    server.Run(LoopbackScript().WaitForReceived("ping").Send("pong").Wait(20ms).Close());
    CRecordingSocket socket;
    ASSERT_TRUE(socket.Create());
    EXPECT_FALSE(socket.Connect("127.0.0.1", server.Port()));
    // Has to follow Connect directly, as a later socket call could replace the last error.
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK) << "a connect always goes on in the background";
    // The first OnSend tells that the connection can take data; sending earlier would not work
    // yet.
    ASSERT_TRUE(PumpMessagesUntil([&] { return socket.Has("send"); }));
    EXPECT_EQ(socket.Send("ping", 4), 4);
    ASSERT_TRUE(PumpMessagesUntil([&] { return socket.Has("close"); }));
    EXPECT_EQ(socket.received, "pong");
    // One "send" is right although data was sent: OnSend comes again only after a Send that would
    // have blocked.
    EXPECT_EQ(socket.events, (std::vector<std::string>{"connect", "send", "receive", "close"}));
    EXPECT_EQ(socket.notifiedOn, GetCurrentThreadId());
}

TEST(AsyncSocketTest, ARefusedConnectReportsItsErrorInOnConnect)
{
    RefusingPort refusing;
    CRecordingSocket socket;
    ASSERT_TRUE(socket.Create());
    socket.Connect("127.0.0.1", refusing.Port());
    ASSERT_TRUE(PumpMessagesUntil([&] { return !socket.events.empty(); }));
    // The whole list is compared, so a "send" after the failed connect would fail the test too.
    EXPECT_EQ(socket.events, std::vector<std::string>{"connect " + std::to_string(WSAECONNREFUSED)});
}

TEST(AsyncSocketTest, UnreadDataIsAnnouncedOnceUntilItIsReceived)
{
    LoopbackServer server;
    // Hold keeps the connection open until Release, so no close mixes with the receive events
    // counted here.
    server.Run(LoopbackScript().Send("abc").Hold());
    CRecordingSocket socket;
    socket.readOnReceive = false;
    ASSERT_TRUE(socket.Create());
    socket.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(PumpMessagesUntil([&] { return socket.Has("receive"); }));
    // The condition is never met, so this pumps until its limit of 50 runs out and gives a wrong
    // second notification time to show up.
    PumpMessagesUntil([] { return false; }, 50);
    EXPECT_EQ(std::count(socket.events.begin(), socket.events.end(), "receive"), 1)
        << "not again before a read";

    char buffer[2];
    // Two of the three bytes are taken. The read arms the notification again, and the remaining
    // byte sets it off, which makes the count 2.
    EXPECT_EQ(socket.Receive(buffer, 2), 2); // one byte stays
    ASSERT_TRUE(PumpMessagesUntil(
        [&] { return std::count(socket.events.begin(), socket.events.end(), "receive") == 2; }));
    server.Release();
}

TEST(AsyncSocketTest, ASendThatWouldBlockIsFollowedByOnSendOnceThePeerReads)
{
    LoopbackServer server;
    server.Run(LoopbackScript().Hold());
    CRecordingSocket socket;
    ASSERT_TRUE(socket.Create());
    socket.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(PumpMessagesUntil([&] { return socket.Has("send"); }));
    auto connection = server.WaitForConnection();
    ASSERT_TRUE(connection);

    const std::string chunk(64 * 1024, 'x');
    std::size_t sent = 0;
    int result;
    // Send may take just part of a chunk, so its result is added up and not the chunk size. The
    // loop ends at the first call that takes nothing.
    while ((result = socket.Send(chunk.data(), static_cast<int>(chunk.size()))) > 0)
        sent += static_cast<std::size_t>(result);
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK);
    EXPECT_GT(sent, 0u) << "the buffer took something before it filled";
    // Removes the "send" recorded on connecting; otherwise the wait below would succeed at once.
    socket.events.clear();
    // The recording connection reads everything; room comes back and OnSend says so.
    ASSERT_TRUE(PumpMessagesUntil([&] { return socket.Has("send"); }));
    EXPECT_TRUE(connection->WaitForReceived(std::string(1, 'x')));
    server.Release();
}

TEST(AsyncSocketTest, AListenerAcceptsOnItsThreadAndClosingDropsPendingNotifications)
{
    CRecordingSocket listener;
    // Port 0 lets the system choose a free port, which GetSockName reads back for the client.
    ASSERT_TRUE(listener.Create(0, SOCK_STREAM, CAsyncSocket::kAllEvents, "127.0.0.1"));
    ASSERT_TRUE(listener.Listen());
    std::string address;
    UINT port = 0;
    ASSERT_TRUE(listener.GetSockName(address, port));
    EXPECT_EQ(address, "127.0.0.1");

    CRecordingSocket client;
    ASSERT_TRUE(client.Create());
    client.Connect("127.0.0.1", port);
    // Waits for both ends: the listener has a connection to accept, and the client may send.
    ASSERT_TRUE(PumpMessagesUntil([&] { return listener.Has("accept") && client.Has("send"); }));
    CRecordingSocket accepted;
    ASSERT_TRUE(listener.Accept(accepted));
    EXPECT_EQ(client.Send("hello", 5), 5);
    ASSERT_TRUE(PumpMessagesUntil([&] { return accepted.received == "hello"; }));

    // A notification queued before Close never reaches the closed socket.
    EXPECT_EQ(accepted.Send("bye", 3), 3);
    // Looking at the queue lets the loop turn the client's readiness into a queued notification;
    // other sockets' notifications ahead of it are handled.
    ASSERT_TRUE(ui_testing::Eventually([&] {
        MSG message;
        // Looks without removing. The notification's wParam is the socket it is for: if that is
        // the client, the message stays queued for the Close below. If not, the same filter
        // fetches that same message, and it is dispatched so that the next look gets further.
        if (!PeekMessage(&message, nullptr, kSocketNotify, kSocketNotify, PM_NOREMOVE))
            return false;
        if (static_cast<SOCKET>(message.wParam) == client.m_hSocket)
            return true;
        PeekMessage(&message, nullptr, kSocketNotify, kSocketNotify, PM_REMOVE);
        DispatchMessage(&message);
        return false;
    }));
    // Events from before Close do not count; just the one still in the queue could add a new
    // event.
    client.events.clear();
    client.Close();
    PumpMessagesUntil([] { return false; }, 50);
    EXPECT_TRUE(client.events.empty());
}

// A thread that watches a socket looks at it on every message check, and that look takes the
// thread's wake-up. A message sent at that moment must still be served at once: each send comes
// right after the last one's answer, just when the loop looks at its socket again.
TEST(AsyncSocketTest, EveryMessageSentToAThreadThatWatchesASocketIsServed)
{
    // Created and reset inside the handler, so the socket lives and dies on the loop's thread,
    // where its notifications go.
    std::unique_ptr<CRecordingSocket> listener;
    ui_testing::Handler handler = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_APP) {
            listener = std::make_unique<CRecordingSocket>();
            return listener->Create() && listener->Listen();
        }
        // Adding 1 makes each answer differ from the 0 that result starts with, even in round 0,
        // which answers 1.
        if (message == WM_APP + 1)
            return static_cast<LRESULT>(wParam) + 1;
        if (message == WM_APP + 2) {
            listener.reset();
            return 1;
        }
        return std::nullopt;
    };
    ui_testing::CLoopThread loop(handler);
    ASSERT_EQ(SendMessage(loop.Window(), WM_APP, 0, 0), TRUE);
    for (WPARAM round = 0; round < 2000; ++round) {
        DWORD_PTR result = 0;
        // The time limit turns a lost wake-up into a failed test that names the round, where a
        // plain SendMessage would hang.
        ASSERT_NE(SendMessageTimeoutA(loop.Window(), WM_APP + 1, round, 0, SMTO_NORMAL,
                                      testing_support::ScaledMs(10000), &result),
                  0)
            << "send " << round << " was not served";
        ASSERT_EQ(result, round + 1);
    }
    // Locals are destroyed in reverse order, so loop goes before listener. Without this message
    // the socket would be destroyed on the test's thread, after its own thread had ended.
    SendMessage(loop.Window(), WM_APP + 2, 0, 0);
}
