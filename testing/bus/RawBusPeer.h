#pragma once
// A process of the user on a bus connection of its own that speaks the COM layer's request form by
// hand (sd-bus, no COM layer): it sends requests and reads their answers raw, and while it waits for
// an answer it answers what is asked of it as the least client would: "qi" and "invoke" with S_OK
// and nothing more, "release" with nothing. Tests send hostile requests through it, and make many
// short client connections with it, each a connection of its own that ends with the object.

#include "platform/win/Types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sd_bus;

namespace testing_bus {

class CRawBusPeer {
public:
    using Bytes = std::vector<std::uint8_t>;

    CRawBusPeer();
    // Flushes what is still to be sent and closes the connection.
    ~CRawBusPeer();
    CRawBusPeer(const CRawBusPeer &) = delete;
    CRawBusPeer &operator=(const CRawBusPeer &) = delete;

    bool IsOpen() const { return m_bus != nullptr; }
    std::string UniqueName() const;

    // Sends the request and waits for its answer (the bus's default bound at most), answering the
    // requests made to this peer meanwhile: the answer's payload; none when no answer came, or a
    // bus error did.
    std::optional<Bytes> Call(const std::string &destination, const std::string &operation, const Bytes &payload);
    // The result an answer carries first; none for no answer.
    static std::optional<HRESULT> FirstResult(const std::optional<Bytes> &answer);
    // A request that expects no answer (a release); false when it could not be sent.
    bool Send(const std::string &destination, const std::string &operation, const Bytes &payload);

private:
    sd_bus *m_bus = nullptr;
};

} // namespace testing_bus
