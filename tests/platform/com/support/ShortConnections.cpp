#include "tests/platform/com/support/ShortConnections.h"

#include "tests/platform/com/support/TestInterface.h"
#include "testing/bus/RawBusPeer.h"

#include "platform/com/BusWire.h"
#include "platform/com/LocalServer.h"
#include "platform/com/RemoteConnections.h"

#include <cstring>
#include <optional>

namespace {

using testing_bus::CRawBusPeer;

// The object of this peer that it passes as its sink.
constexpr const char *kSinkPath = "/o/sink";
constexpr DISPID kAdvise = 1, kUnadvise = 2, kFire = 6;

void WriteGuid(CBusWriter &writer, REFGUID guid)
{
    std::uint32_t words[4];
    std::memcpy(words, &guid, sizeof words);
    for (const std::uint32_t word : words)
        writer.U32(word);
}

class CShortConnection {
public:
    explicit CShortConnection(std::string server) : m_server(std::move(server)) {}

    bool Run()
    {
        const CComVariant text("short");
        return m_peer.IsOpen() && Create() && Advise() && Invoke(ITestObject::Iid, kFire, {text}) &&
               Invoke(IRemoteConnections::Iid, kUnadvise, {CComVariant(m_cookie), m_eventsIid}) &&
               m_peer.Send(m_server, "release", Path());
    }

private:
    bool Create()
    {
        CBusWriter request({});
        WriteGuid(request, CLSID_TestLocalObject);
        WriteGuid(request, ITestObject::Iid);
        const auto answer = m_peer.Call(m_server, "create", request.Bytes());
        if (CRawBusPeer::FirstResult(answer) != S_OK)
            return false;
        CBusReader reader(*answer, {});
        std::uint32_t hr = 0;
        return reader.U32(hr) && reader.Text(m_path);
    }
    // The sink goes as a reference to this peer's object; the cookie comes back as the result.
    bool Advise()
    {
        // The writer asks its exporter for the reference of a non-null pointer; this peer has no
        // object of the COM layer, so the pointer only marks the argument.
        VARIANT sink;
        sink.vt = VT_UNKNOWN;
        sink.punkVal = reinterpret_cast<IUnknown *>(&m_peer);
        std::optional<CRawBusPeer::Bytes> answer;
        if (!Invoke(IRemoteConnections::Iid, kAdvise, {sink, m_eventsIid}, &answer))
            return false;
        CBusReader reader(*answer, {});
        std::uint32_t hr = 0;
        CComVariant cookie;
        if (!reader.U32(hr) || !reader.Variant(cookie) || cookie.vt != VT_I4)
            return false;
        m_cookie = cookie.lVal;
        return true;
    }
    // A method call on the object, its arguments in DISPPARAMS order: true when it answered S_OK.
    bool Invoke(REFIID iid, DISPID dispid, const std::vector<VARIANT> &arguments,
                std::optional<CRawBusPeer::Bytes> *answered = nullptr)
    {
        CBusWriter request([this](IUnknown *) { return SObjectReference{m_peer.UniqueName(), kSinkPath, nullptr}; });
        request.Text(m_path);
        WriteGuid(request, iid);
        request.U32(static_cast<std::uint32_t>(dispid));
        request.U32(DISPATCH_METHOD);
        request.U32(static_cast<std::uint32_t>(arguments.size()));
        for (const VARIANT &argument : arguments) {
            request.U32(0); // not by reference
            request.Variant(argument);
        }
        request.U32(answered ? 1 : 0);
        auto answer = m_peer.Call(m_server, "invoke", request.Bytes());
        const bool succeeded = CRawBusPeer::FirstResult(answer) == S_OK;
        if (answered)
            *answered = std::move(answer);
        return succeeded;
    }
    CRawBusPeer::Bytes Path() const
    {
        CBusWriter writer({});
        writer.Text(m_path);
        return writer.Bytes();
    }

    const std::string m_server;
    CRawBusPeer m_peer;
    const CComVariant m_eventsIid{GuidToString(DIID_ITestEvents)};
    std::string m_path;
    LONG m_cookie = 0;
};

} // namespace

int RunShortConnections(unsigned count)
{
    const std::string server = LocalServerBusName(CLSID_TestLocalObject);
    for (unsigned i = 0; i < count; ++i)
        if (!CShortConnection(server).Run())
            return 1;
    return 0;
}
