/*
 * Exchanges "Call" messages through sd-bus directly: a request is an operation name and a byte
 * array, an answer is a byte array. CRawBusPeer::Call sends asynchronously and drives the
 * connection itself until TakeAnswer has filled its local SAnswer. Requests from other processes
 * reach AnswerRequest through that same loop, so a peer that is not inside Call does not answer
 * them. A null m_bus marks a peer without a connection, on which Call and Send fail at once.
 */
#include "testing/bus/RawBusPeer.h"

#include "platform/com/BusWire.h"

#include <systemd/sd-bus.h>

#include <cstring>

namespace testing_bus {
namespace {

constexpr const char *kObjectPath = "/org/qx/Com";
constexpr const char *kInterface = "org.qx.Com";

// The request "Call" (an operation and its payload) to `destination`; null when it cannot be made.
sd_bus_message *NewRequest(sd_bus *bus, const std::string &destination, const std::string &operation,
                           const CRawBusPeer::Bytes &payload)
{
    sd_bus_message *request = nullptr;
    if (sd_bus_message_new_method_call(bus, &request, destination.c_str(), kObjectPath, kInterface, "Call") < 0)
        return nullptr;
    // sd_bus_message_unref returns null, so this both frees the half-built request and reports the
    // failure.
    if (sd_bus_message_append(request, "s", operation.c_str()) < 0 ||
        sd_bus_message_append_array(request, 'y', payload.data(), payload.size()) < 0)
        return sd_bus_message_unref(request);
    return request;
}

// Copies the bytes out, because the pointer sd-bus gives lies inside the message and is valid only
// while the message lives.
bool ReadPayload(sd_bus_message *message, CRawBusPeer::Bytes &bytes)
{
    const void *data = nullptr;
    std::size_t size = 0;
    if (sd_bus_message_read_array(message, 'y', &data, &size) < 0)
        return false;
    const auto *first = static_cast<const std::uint8_t *>(data);
    bytes.assign(first, first + size);
    return true;
}

// What this peer answers a request made to it: S_OK, and for a call an empty result, no error
// position and no reference let go.
int AnswerRequest(sd_bus_message *request, void *, sd_bus_error *)
{
    // Returning 0 leaves the message to other handlers; 1 says it has been dealt with, including a
    // request that wants no reply.
    if (!sd_bus_message_is_method_call(request, kInterface, "Call"))
        return 0;
    const char *operation = nullptr;
    if (sd_bus_message_read(request, "s", &operation) < 0 || !sd_bus_message_get_expect_reply(request))
        return 1;
    CBusWriter answer({});
    answer.U32(static_cast<std::uint32_t>(S_OK));
    if (std::strcmp(operation, "invoke") == 0) {
        answer.Variant(VARIANT());
        answer.U32(0);
        answer.U32(0);
    }
    // Stays null if the reply cannot be made, which the unref below accepts. sd_bus_send takes the
    // bus from the message when given none.
    sd_bus_message *reply = nullptr;
    if (sd_bus_message_new_method_return(request, &reply) >= 0 &&
        sd_bus_message_append_array(reply, 'y', answer.Bytes().data(), answer.Bytes().size()) >= 0)
        sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return 1;
}

// Keeps "an answer came" apart from "it had a payload": a bus error sets came and leaves payload
// empty, so the wait ends and the caller gets none.
struct SAnswer {
    bool came = false;
    std::optional<CRawBusPeer::Bytes> payload;
};

int TakeAnswer(sd_bus_message *reply, void *held, sd_bus_error *)
{
    auto &answer = *static_cast<SAnswer *>(held);
    answer.came = true;
    CRawBusPeer::Bytes bytes;
    if (!sd_bus_message_is_method_error(reply, nullptr) && ReadPayload(reply, bytes))
        answer.payload = std::move(bytes);
    return 0;
}

} // namespace

CRawBusPeer::CRawBusPeer()
{
    // The close function returns null, so a failure at either step leaves the peer not open, with
    // nothing held.
    if (sd_bus_open_user(&m_bus) < 0 || sd_bus_add_object(m_bus, nullptr, kObjectPath, &AnswerRequest, nullptr) < 0)
        m_bus = sd_bus_flush_close_unref(m_bus);
}

CRawBusPeer::~CRawBusPeer() { sd_bus_flush_close_unref(m_bus); }

std::string CRawBusPeer::UniqueName() const
{
    const char *name = nullptr;
    return m_bus && sd_bus_get_unique_name(m_bus, &name) >= 0 ? name : "";
}

std::optional<CRawBusPeer::Bytes> CRawBusPeer::Call(const std::string &destination, const std::string &operation,
                                                    const Bytes &payload)
{
    sd_bus_message *request = m_bus ? NewRequest(m_bus, destination, operation, payload) : nullptr;
    SAnswer answer;
    sd_bus_slot *slot = nullptr;
    const bool sent = request && sd_bus_call_async(m_bus, &slot, request, &TakeAnswer, &answer, 0) >= 0;
    sd_bus_message_unref(request);
    // The bus bounds the wait: a request whose answer does not come is answered with an error.
    while (sent && !answer.came) {
        // A positive result means work was done and more may be queued, so the loop processes
        // again at once. Zero means nothing is pending, and only then does it wait; the wait also
        // wakes for the call's own time-out.
        const int processed = sd_bus_process(m_bus, nullptr);
        if (processed < 0 || (processed == 0 && sd_bus_wait(m_bus, UINT64_MAX) < 0))
            break;
    }
    // Releasing the slot withdraws the callback. The loop can end before an answer came, and a
    // later one must not write to the local SAnswer.
    sd_bus_slot_unref(slot);
    return answer.payload;
}

// Needs at least the four bytes of an HRESULT: three bytes give none, and bytes beyond the fourth
// are ignored. They are copied since a byte buffer promises no alignment.
std::optional<HRESULT> CRawBusPeer::FirstResult(const std::optional<Bytes> &answer)
{
    HRESULT hr = S_OK;
    if (!answer || answer->size() < sizeof hr)
        return std::nullopt;
    std::memcpy(&hr, answer->data(), sizeof hr);
    return hr;
}

bool CRawBusPeer::Send(const std::string &destination, const std::string &operation, const Bytes &payload)
{
    sd_bus_message *request = m_bus ? NewRequest(m_bus, destination, operation, payload) : nullptr;
    // The flag must be set before sending, as sd-bus seals a message when it is sent and then
    // refuses changes.
    const bool sent = request && sd_bus_message_set_expect_reply(request, 0) >= 0 && sd_bus_send(m_bus, request, nullptr) >= 0;
    sd_bus_message_unref(request);
    return sent;
}

} // namespace testing_bus
