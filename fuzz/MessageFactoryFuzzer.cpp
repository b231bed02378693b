// Fuzzes the receive path without a network: the input is a byte stream that a stand-in socket
// hands out in chunks (the first input byte sets the chunk size), the socket's cut at the
// closing tag, the reader's framing and saving, and the message factory with every ZRI rule
// active (a stand-in class registered for each) and each created message's parse.

#include "fuzz/FuzzStateRoot.h"
#include "connection/GenericMessage.h"
#include "connection/SocketBase.h"
#include "connection/SocketReader.h"
#include "connection/XMLMessageProcessor.h"
#include "connection/ZRIXMLMessage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace {

// Serves a fixed byte stream in chunks; the end of the stream reads as a closed connection.
class CStreamSocket : public CSocketBase {
public:
    CStreamSocket(std::string stream, std::size_t chunk) : m_stream(std::move(stream)), m_chunk(chunk) {}

    int Open(const addrinfo *, const std::string &, const std::string &) override { return -1; }
    int Write(const std::string &) override { return 0; }
    int ReadUntil(std::string &out, const std::string &delimiter) override
    {
        return CutUntil(out, delimiter, [this] {
            if (m_offset >= m_stream.size())
                return -1;
            const std::size_t count = std::min(m_chunk, m_stream.size() - m_offset);
            m_receiveBuffer.append(m_stream, m_offset, count);
            m_offset += count;
            return static_cast<int>(count);
        });
    }

private:
    std::string m_stream;
    std::size_t m_chunk;
    std::size_t m_offset = 0;
};

class CAnyZRIAnswer : public CZRIXMLMessage {
public:
    bool ParseXML() override
    {
        std::string text;
        FindElement("userId", &text, "xsi:type", &text, nullptr);
        return true;
    }
};

constexpr int kClassCount = static_cast<int>(ZRIMessageClass::UserEnhancedCallLogsResponse17sp4) + 1;
constexpr int kMaxDocuments = 64;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    UsePrivateStateRoot();
    for (int kind = 0; kind < kClassCount; ++kind)
        XMLMessageProcessor::RegisterZRIClass(static_cast<ZRIMessageClass>(kind), &NewZRIMessage<CAnyZRIAnswer>);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t chunk = 1 + data[0] % 64 * 64; // 1, 65, ... 4033 bytes
    CStreamSocket socket(std::string(reinterpret_cast<const char *>(data) + 1, size - 1), chunk);
    CSocketReader reader;
    reader.Start(&socket, nullptr);
    std::unique_ptr<CGenericMessage> message;
    for (int i = 0; i < kMaxDocuments && reader.ReadMessage(message) != -1; ++i)
        if (message) {
            std::string text;
            message->ToString(text);
        }
    reader.Stop();
    return 0;
}
