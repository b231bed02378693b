// Fuzzes the reader of the session bus's payloads with whole call requests as another process
// sends them (object path, interface id, dispatch id, flags, each argument with its out flag, the
// result wanted), seeded with real calls and events of the server's contract. The reader must
// refuse what is malformed without reading or writing outside its storage, and what it accepts
// must survive the writer's round trip: written again and read back, it gives the same bytes.

#include "server_process/contract/QX_Vst_Ent_SPLib.h"

#include "platform/com/BusWire.h"
#include "platform/com/Dispatch.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// An interface reference as the reader hands it over: the object it names, which the writer
// names again.
class CReference final : public CComObjectRoot<IDispatch> {
public:
    explicit CReference(SObjectReference reference) : m_reference(std::move(reference)) {}
    const SObjectReference &Reference() const { return m_reference; }

    HRESULT GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        return E_NOTIMPL;
    }

private:
    SObjectReference m_reference;
};

struct SArgument {
    std::uint32_t out = 0;
    VARIANT value;
};

// One call request, as the transport lays it out.
struct SCall {
    std::string path;
    std::uint32_t interfaceId[4] = {};
    std::uint32_t dispid = 0;
    std::uint32_t flags = 0;
    std::vector<SArgument> arguments;
    std::uint32_t wantResult = 0;

    ~SCall()
    {
        for (SArgument &argument : arguments)
            VariantClear(&argument.value);
    }
};

// The transport takes at most this many arguments.
constexpr std::uint32_t kMaxArguments = 64;

bool Read(const std::vector<std::uint8_t> &bytes, SCall &call)
{
    CBusReader reader(bytes, [](const SObjectReference &reference, VARTYPE) -> IUnknown * {
        return new CReference(reference);
    });
    std::uint32_t count = 0;
    if (!reader.Text(call.path))
        return false;
    for (std::uint32_t &word : call.interfaceId)
        if (!reader.U32(word))
            return false;
    if (!reader.U32(call.dispid) || !reader.U32(call.flags) || !reader.U32(count) || count > kMaxArguments)
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        SArgument &argument = call.arguments.emplace_back();
        if (!reader.U32(argument.out) || !reader.Variant(argument.value))
            return false;
    }
    return reader.U32(call.wantResult);
}

std::vector<std::uint8_t> Write(const SCall &call)
{
    CBusWriter writer([](IUnknown *object) { return static_cast<CReference *>(object)->Reference(); });
    writer.Text(call.path);
    for (const std::uint32_t word : call.interfaceId)
        writer.U32(word);
    writer.U32(call.dispid);
    writer.U32(call.flags);
    writer.U32(static_cast<std::uint32_t>(call.arguments.size()));
    for (const SArgument &argument : call.arguments) {
        writer.U32(argument.out);
        writer.Variant(argument.value);
    }
    writer.U32(call.wantResult);
    return std::move(writer.Bytes());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    RegisterQXSPTypes(); // the records of the contract
    const std::vector<std::uint8_t> bytes(data, data + size);
    SCall first;
    if (!Read(bytes, first))
        return 0;
    const std::vector<std::uint8_t> written = Write(first);
    SCall second;
    if (!Read(written, second) || Write(second) != written)
        std::abort();
    return 0;
}
