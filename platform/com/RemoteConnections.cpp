/*
 * Carries connection-point subscriptions over an RPC channel. On the calling side the container
 * makes a point for a requested interface id, and that point turns Advise and Unadvise into
 * channel calls with dispids 1 and 2. On the object's side the bridge parses the id back from text
 * and passes the call to the real object. The cookie made there travels back as a LONG and is what
 * later ends the subscription.
 */
#include "platform/com/RemoteConnections.h"

namespace {

class CBridge final : public CComObjectRoot<IRemoteConnections> {
public:
    explicit CBridge(IUnknown *object) : m_object(object) {}
    HRESULT Advise(BSTR connectionIid, IUnknown *sink, LONG *cookie) override
    {
        const auto iid = GuidFromString(BstrToUtf8(connectionIid));
        if (!iid)
            return E_INVALIDARG;
        // Starts at 0 so that the caller's cookie gets a defined value even when AtlAdvise fails
        // without storing one.
        DWORD advised = 0;
        const HRESULT hr = AtlAdvise(m_object, sink, *iid, &advised);
        *cookie = static_cast<LONG>(advised);
        return hr;
    }
    HRESULT Unadvise(BSTR connectionIid, LONG cookie) override
    {
        const auto iid = GuidFromString(BstrToUtf8(connectionIid));
        return iid ? AtlUnadvise(m_object, *iid, static_cast<DWORD>(cookie)) : E_INVALIDARG;
    }

private:
    CComPtr<IUnknown> m_object;
};

// Calls IRemoteConnections through the channel by its table.
HRESULT CallRemote(IRpcChannel &channel, DISPID dispid, std::vector<VARIANT> args, VARIANT *result)
{
    // The vector holds plain VARIANT copies that own nothing; the caller's CComVariant objects
    // must keep the strings and the sink alive until Invoke returns.
    DISPPARAMS params;
    params.rgvarg = args.data();
    params.cArgs = static_cast<UINT>(args.size());
    return channel.Invoke(IRemoteConnections::Iid, dispid, DISPATCH_METHOD, &params, result, nullptr);
}

class CRemoteConnectionPoint final : public CComObjectRoot<IConnectionPoint> {
public:
    CRemoteConnectionPoint(std::shared_ptr<IRpcChannel> channel, IConnectionPointContainer *container, REFIID iid)
        : m_channel(std::move(channel)), m_container(container), m_iid(iid)
    {
    }
    HRESULT GetConnectionInterface(IID *iid) override
    {
        if (!iid)
            return E_POINTER;
        *iid = m_iid;
        return S_OK;
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer **container) override
    {
        return CComPtr<IConnectionPointContainer>(m_container).CopyTo(container);
    }
    HRESULT Advise(IUnknown *sink, DWORD *cookie) override
    {
        if (!sink || !cookie)
            return E_POINTER;
        // The id goes as text, which the bridge turns back into a GUID with GuidFromString.
        CComVariant iid(GuidToString(m_iid));
        CComVariant sinkArgument(sink);
        VARIANT result;
        // Arguments in reverse order: the sink, then the interface id.
        const HRESULT hr = CallRemote(*m_channel, 1, {sinkArgument, iid}, &result);
        *cookie = SUCCEEDED(hr) && result.vt == VT_I4 ? static_cast<DWORD>(result.lVal) : 0;
        VariantClear(&result);
        return hr;
    }
    HRESULT Unadvise(DWORD cookie) override
    {
        CComVariant iid(GuidToString(m_iid));
        CComVariant number(static_cast<LONG>(cookie));
        // Reverse order here too: the cookie is the last parameter, so it comes first.
        return CallRemote(*m_channel, 2, {number, iid}, nullptr);
    }

private:
    std::shared_ptr<IRpcChannel> m_channel;
    // Keeps the container alive as long as the point. The container holds no points, so this makes
    // no reference cycle.
    CComPtr<IConnectionPointContainer> m_container;
    const IID m_iid;
};

class CRemoteContainer final : public CComObjectRoot<IConnectionPointContainer> {
public:
    explicit CRemoteContainer(std::shared_ptr<IRpcChannel> channel) : m_channel(std::move(channel)) {}
    // Gives a new point for any id without asking the object; whether the object supports the
    // interface shows only when Advise is called.
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint **point) override
    {
        if (!point)
            return E_POINTER;
        *point = new CRemoteConnectionPoint(m_channel, this, iid);
        return S_OK;
    }

private:
    std::shared_ptr<IRpcChannel> m_channel;
};

} // namespace

const SInterfaceTable &IRemoteConnections::Table()
{
    // The dispids must stay equal to the numbers CRemoteConnectionPoint passes to CallRemote.
    static const SInterfaceTable table{Iid,
                                       "IRemoteConnections",
                                       false,
                                       {DispMember<&IRemoteConnections::Advise>("Advise", 1),
                                        DispMember<&IRemoteConnections::Unadvise>("Unadvise", 2)}};
    return table;
}

IRemoteConnections *CreateRemoteConnectionsBridge(IUnknown *object) { return new CBridge(object); }

IConnectionPointContainer *CreateRemoteConnectionPointContainer(std::shared_ptr<IRpcChannel> channel)
{
    RegisterInterfaceTable(&IRemoteConnections::Table());
    return new CRemoteContainer(std::move(channel));
}
