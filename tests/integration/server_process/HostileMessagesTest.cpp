// Any process of the user can send the server program a bus request. Malformed ones (values in
// one another without end, values that do not fit their storage, counts beyond the bytes, cut or
// random bytes, a string far beyond any real one, an object that is not the sender's) get an
// error answer at once and one line in the program's log naming their sender; the program survives (AddressSanitizer finds nothing, and it
// ends cleanly at the end of the test) and every other client's calls and events go on.

#include "testing/server_program/ServerProcessFixture.h"

#include "core/Folders.h"
#include "core/Logger.h"
#include "platform/com/BusWire.h"
#include "platform/com/LocalServer.h"
#include "platform/win/Bstr.h"
#include "testing/bus/RawBusPeer.h"
#include "testing/bus/RawPayload.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <iostream>
#include <optional>
#include <random>

namespace server_process_e2e {
namespace {

using testing_bus::CRawBusPeer;
using testing_bus::CRawPayload;

// An invoke request of DialNumber on the server's object, with `argument` as its one argument.
CRawPayload DialNumberWith(const CRawPayload &argument)
{
    constexpr std::uint32_t kDialNumber = 14, kMethod = 1;
    return CRawPayload().Text("/o/1").Guid(IID_IQXSP).U32(kDialNumber).U32(kMethod).U32(1).U32(0).Append(argument).U32(1);
}

// A BSTR of `length` characters.
CRawPayload LongString(std::uint32_t length)
{
    return CRawPayload().Type(VT_BSTR).Byte(1).U32(length).Padding(std::size_t(length) * 2);
}

std::vector<std::uint8_t> RandomBytes(std::size_t size)
{
    std::mt19937 random(60);
    std::vector<std::uint8_t> bytes(size);
    for (std::uint8_t &byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// The server program's peak of resident memory so far, in MB.
long PeakMegabytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6)) / 1024;
    return -1;
}

class ServerProcessHostileTest : public ServerProcessTest {};

TEST_F(ServerProcessHostileTest, MalformedRequestsAreAnsweredAtOnceAndEveryOtherClientGoesOn)
{
    // The requests are built before this process's client connects: it must answer each of its
    // events in the server's bound, and this thread pumps for it only while it waits.
    const CRawPayload dial = DialNumberWith(CRawPayload().Type(VT_BSTR).Byte(1).U32(7).Padding(14));
    const std::vector<std::uint8_t> cut(dial.Bytes().begin(), dial.Bytes().end() - 9);
    const GUID unknownRecord = MakeGuid("0BAD0BAD-0000-4000-8000-000000000060");
    const struct {
        const char *name;
        const char *operation;
        std::vector<std::uint8_t> payload;
    } cases[] = {
        {"300,000 VARIANTs in one another", "invoke",
         DialNumberWith(CRawPayload().Append(CRawPayload().Type(VT_VARIANT), 300000).Type(VT_I4).U32(1)).Bytes()},
        {"100,000 VARIANT arrays in one another", "invoke",
         DialNumberWith(CRawPayload()
                            .Append(CRawPayload().Type(VT_ARRAY | VT_VARIANT).ArrayHead(VT_VARIANT, 1), 100000)
                            .Type(VT_EMPTY))
             .Bytes()},
        {"a VARIANT by value in 64 bytes", "invoke",
         CRawPayload().Text("/o/1").Guid(IID_IQXSP).U32(14).U32(1).U32(1).U32(0).Type(VT_VARIANT).Type(VT_I4).U32(5).Padding(16).Bytes()},
        {"a cut request", "invoke", cut},
        {"an element count beyond the payload", "invoke",
         DialNumberWith(CRawPayload().Type(VT_ARRAY | VT_BSTR).ArrayHead(VT_BSTR, 0x7FFFFFFF).Padding(32)).Bytes()},
        {"an unknown record", "invoke",
         DialNumberWith(CRawPayload().Type(VT_ARRAY | VT_RECORD).ArrayHead(VT_RECORD, 1).Guid(unknownRecord).Padding(16))
             .Bytes()},
        {"an object of another process", "invoke",
         DialNumberWith(CRawPayload().Type(VT_DISPATCH).Byte(1).Text(":1.1").Text("/o/1")).Bytes()},
        {"random bytes", "invoke", RandomBytes(4096)},
        {"an empty request", "invoke", {}},
        {"a string beyond its bound", "invoke", DialNumberWith(LongString(kMaxBusStringLength + 1)).Bytes()},
        // Just beyond: the bus library reads a large message in pieces, and the sanitizers' realloc
        // copies all of it for every piece, which would cost a far larger one minutes here.
        {"a message beyond its bound", "invoke", DialNumberWith(LongString(kMaxBusMessageBytes / 2)).Bytes()},
        {"a cut creation", "create", CRawPayload().Guid(CLSID_QXSPProxy).Bytes()},
        {"a cut interface query", "qi", CRawPayload().Text("/o/1").Bytes()},
        {"an unknown operation", "frobnicate", RandomBytes(16)},
    };

    ASSERT_EQ(m_client.Connect(), S_OK);
    ASSERT_EQ(m_client->Login(), S_OK);
    ASSERT_TRUE(m_client.WaitFor([](const Lines &events) { return !Starting(events, "OnTarvexConfigChanged").empty(); }));
    CPeerProcess &watcher = StartClient({"events", "600"});
    ASSERT_TRUE(WaitForLine(watcher, "cookie ", true));
    const pid_t server = ServerPid();
    ASSERT_NE(server, 0);

    CRawBusPeer sender;
    ASSERT_TRUE(sender.IsOpen());
    const std::string serverName = LocalServerBusName(CLSID_QXSPProxy);
    // The requests go from a thread of their own while this one pumps: this process's own client
    // must keep answering its events (the log-in's last ones may still come), or the server stops
    // them as those of a client that hangs.
    std::future<void> requests = std::async(std::launch::async, [&] {
        for (const auto &c : cases) {
            const long peakBefore = PeakMegabytes(server);
            const auto start = std::chrono::steady_clock::now();
            const std::optional<HRESULT> answer =
                CRawBusPeer::FirstResult(sender.Call(serverName, c.operation, c.payload));
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            EXPECT_EQ(answer, std::optional<HRESULT>(E_INVALIDARG)) << c.name;
            // For the closing note: how fast the answer came and what the request cost the server.
            std::cout << c.name << (answer ? ": answered in " : ": no answer in ") << took.count()
                      << " ms; the server's peak went from " << peakBefore << " to " << PeakMegabytes(server) << " MB\n";
        }
    });
    ASSERT_TRUE(Pumping([&] { return requests.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));

    // Each request was logged once, with its sender.
    const std::string log = testing_support::ReadFileText(GetLogFilePath(kServerLogFileName));
    std::size_t logged = 0;
    for (std::size_t at = 0; (at = log.find(" from " + sender.UniqueName() + " was refused", at)) != std::string::npos; ++at)
        ++logged;
    EXPECT_EQ(logged, std::size(cases)) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);

    // The same program still serves this client and the other one.
    EXPECT_EQ(ServerPid(), server);
    BSTR number = Utf8ToBstr("5551234");
    ASSERT_EQ(m_client->DialNumber(number), S_OK);
    SysFreeString(number);
    ASSERT_TRUE(m_client.WaitFor([](const Lines &events) { return !Starting(events, "TelephonyAddCall call-1|").empty(); }));
    EXPECT_TRUE(WaitForLine(watcher, "event TelephonyAddCall call-1|", true));
}

} // namespace
} // namespace server_process_e2e
