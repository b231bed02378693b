/*
 * Carries interface pointers between the apartments of a process and replays calls on the real
 * object. MarshalToCurrentApartment is the hub: a caller in the owner apartment gets the object
 * itself, another one a proxy over a CThreadChannel. A call on such a proxy goes to its channel,
 * which runs StubInvoke in the owner apartment, and that chooses between a table call and
 * IDispatch. The global interface table and the marshal stream each store an object with its owner
 * apartment and hand it out through the same hub.
 */
#include "platform/com/Apartment.h"
#include "platform/com/CoApi.h"
#include "platform/com/ModuleRegistry.h"
#include "platform/com/RemoteConnections.h"

#include <mutex>
#include <unordered_map>

namespace {

// CreateProxy takes a null factory to mean that none is registered for the IID.
struct SProxyClass {
    ProxyFactory factory = nullptr;
    const SInterfaceTable *table = nullptr;
};

// Factories are left out of the comparison: two entries match when their tables do, or when both
// have none. An entry with a table never matches one without.
bool SameProxyClass(const SProxyClass &a, const SProxyClass &b)
{
    return a.table && b.table ? SameInterfaceTable(*a.table, *b.table) : a.table == b.table;
}

const char *ProxyClassName(const SProxyClass &proxy) { return proxy.table ? proxy.table->name : "(no table)"; }

// Never destroyed: modules withdraw their proxy classes while the process exits.
CModuleRegistry<SProxyClass> &Proxies()
{
    static auto *registry = new CModuleRegistry<SProxyClass>("proxy class of", &SameProxyClass, &ProxyClassName);
    return *registry;
}

// The proxy of a dispinterface or of a plain IDispatch.
class CDispatchProxy final : public CComObjectRoot<IDispatch> {
public:
    CDispatchProxy(std::shared_ptr<IRpcChannel> channel, REFIID iid) : m_channel(std::move(channel)), m_iid(iid) {}

    HRESULT QueryInterface(REFIID riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        // These IIDs are answered here without a call to the object; any other is asked of the
        // real object through the channel.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == m_iid) {
            *object = static_cast<IDispatch *>(this);
            AddRef();
            return S_OK;
        }
        return m_channel->QueryInterface(riid, object);
    }
    HRESULT GetTypeInfoCount(UINT *count) override
    {
        if (!count)
            return E_POINTER;
        *count = Table() ? 1 : 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo **typeInfo) override
    {
        if (index != 0)
            return DISP_E_BADINDEX;
        return Table() ? GetTypeInfoOfTable(*Table(), typeInfo) : E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *dispids) override
    {
        return Table() ? GetIDsOfNamesFromTable(*Table(), names, count, dispids) : E_NOTIMPL;
    }
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
                   UINT *argError) override
    {
        // The call names IID_IDispatch whatever m_iid is, which steers StubInvoke past the
        // interface tables to the object's own IDispatch.
        return m_channel->Invoke(IID_IDispatch, dispid, flags, params, result, argError);
    }
    const std::shared_ptr<IRpcChannel> &Channel() const { return m_channel; }

private:
    // Null when no table is found for m_iid: type information and names are then unavailable, but
    // Invoke still works, as it needs no table.
    const SInterfaceTable *Table() const { return FindInterfaceTable(m_iid); }

    std::shared_ptr<IRpcChannel> m_channel;
    const IID m_iid;
};

// Calls into an object of another apartment of this process.
class CThreadChannel final : public IRpcChannel {
public:
    CThreadChannel(CComPtr<IUnknown> object, std::shared_ptr<CApartment> owner)
        : m_object(std::move(object)), m_owner(std::move(owner))
    {
    }
    ~CThreadChannel() override
    {
        // The reference belongs to the owner apartment; release it there when it still runs.
        m_owner->ReleaseOnOwner(m_object.Detach());
    }

    HRESULT Invoke(REFIID iid, DISPID dispid, WORD flags, DISPPARAMS *params, VARIANT *result,
                   UINT *argError) override
    {
        IUnknown *object = m_object;
        // Capturing by reference relies on Run returning only after the lambda has finished; its
        // result is the result of this call.
        return m_owner->Run([&] { return StubInvoke(object, iid, dispid, flags, params, result, argError); });
    }
    HRESULT QueryInterface(REFIID iid, void **out) override
    {
        // A caller outside the owner apartment gets a proxy with a channel of its own, so it does
        // not depend on this channel's lifetime.
        return MarshalToCurrentApartment(m_object, iid, m_owner, out);
    }
    HRESULT AdoptReturned(IUnknown *object, REFIID iid, void **out) override
    {
        // Takes over the caller's reference to the object. Marshalling acquires its own, so this
        // one is given back in the owner apartment whether marshalling succeeded or not.
        const HRESULT hr = MarshalToCurrentApartment(object, iid, m_owner, out);
        m_owner->ReleaseOnOwner(object);
        return hr;
    }

private:
    CComPtr<IUnknown> m_object;
    std::shared_ptr<CApartment> m_owner;
};

struct SGlobalEntry {
    CComPtr<IUnknown> object;
    IID iid;
    std::shared_ptr<CApartment> owner;
};

// Maps cookies to objects and their owner apartments. An entry keeps its object referenced until
// the cookie is revoked. The lock covers the map alone, because marshalling and releasing can run
// code in another apartment, which may itself use the table.
class CGlobalInterfaceTable final : public CComObjectRoot<IGlobalInterfaceTable> {
public:
    CGlobalInterfaceTable() : CComObjectRoot(SNoModuleLock{}) {}
    HRESULT RegisterInterfaceInGlobal(IUnknown *object, REFIID riid, DWORD *cookie) override
    {
        if (!object || !cookie)
            return E_INVALIDARG;
        auto owner = CApartment::Current();
        if (!owner)
            return CO_E_NOTINITIALIZED;
        CComPtr<IUnknown> interface;
        // The query runs in the registering apartment, the one recorded as owner, and a failure
        // leaves no entry behind.
        const HRESULT hr = object->QueryInterface(riid, reinterpret_cast<void **>(&interface));
        if (FAILED(hr))
            return hr;
        std::lock_guard lock(m_lock);
        *cookie = ++m_nextCookie;
        m_entries[*cookie] = {interface, riid, owner};
        return S_OK;
    }
    HRESULT RevokeInterfaceFromGlobal(DWORD cookie) override
    {
        SGlobalEntry entry;
        {
            std::lock_guard lock(m_lock);
            const auto found = m_entries.find(cookie);
            if (found == m_entries.end())
                return E_INVALIDARG;
            // The entry leaves the map under the lock, so of two concurrent revokes one gets
            // E_INVALIDARG and the reference is released once.
            entry = std::move(found->second);
            m_entries.erase(found);
        }
        entry.owner->ReleaseOnOwner(entry.object.Detach());
        return S_OK;
    }
    HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        SGlobalEntry entry;
        {
            std::lock_guard lock(m_lock);
            const auto found = m_entries.find(cookie);
            if (found == m_entries.end())
                return E_INVALIDARG;
            // The copy holds its own reference, so a revoke during the marshalling below cannot
            // take the object away.
            entry = found->second;
        }
        return MarshalToCurrentApartment(entry.object, riid, entry.owner, object);
    }

private:
    std::mutex m_lock;
    // Incremented before use, so the first cookie is 0x101.
    DWORD m_nextCookie = 0x100;
    std::unordered_map<DWORD, SGlobalEntry> m_entries;
};

// The stream of CoMarshalInterThreadInterfaceInStream: the object and its apartment.
class CMarshalStream final : public CComObjectRoot<IStream> {
public:
    CMarshalStream(CComPtr<IUnknown> object, std::shared_ptr<CApartment> owner)
        : object(std::move(object)), owner(std::move(owner))
    {
    }
    // No bytes pass through this stream; CoGetInterfaceAndReleaseStream reads the two public
    // fields instead.
    HRESULT Read(void *, ULONG, ULONG *) override { return E_NOTIMPL; }
    HRESULT Write(const void *, ULONG, ULONG *) override { return E_NOTIMPL; }
    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER *) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG *, DWORD) override { return E_NOTIMPL; }
    CComPtr<IUnknown> object;
    std::shared_ptr<CApartment> owner;
};

} // namespace

// Performs a marshalled call on the real object; CThreadChannel runs it in the owner apartment.
// The IID selects the route: the connections bridge, a call through the interface table, or
// IDispatch::Invoke for dispatch-only interfaces and those without a table.
HRESULT StubInvoke(IUnknown *object, REFIID iid, DISPID dispid, WORD flags, DISPPARAMS *params, VARIANT *result,
                   UINT *argError)
{
    if (!object)
        return E_POINTER;
    // A bridge built around the object serves this IID, not the object itself; Attach adopts the
    // reference the bridge was created with.
    if (iid == IRemoteConnections::Iid) {
        CComPtr<IRemoteConnections> bridge;
        bridge.Attach(CreateRemoteConnectionsBridge(object));
        return InvokeFromTable(IRemoteConnections::Table(), bridge.p(), dispid, flags, params, result, argError);
    }
    const SInterfaceTable *table = iid == IID_IDispatch ? nullptr : FindInterfaceTable(iid);
    if (table && !table->dispatchOnly) {
        void *itf = nullptr;
        // The table call needs the pointer of exactly this interface, so the reference is held for
        // the call and dropped after it.
        HRESULT hr = object->QueryInterface(iid, &itf);
        if (FAILED(hr))
            return hr;
        hr = InvokeFromTable(*table, itf, dispid, flags, params, result, argError);
        static_cast<IUnknown *>(itf)->Release();
        return hr;
    }
    CComPtr<IDispatch> dispatch;
    HRESULT hr = object->QueryInterface(iid == IID_IDispatch ? IID_IDispatch : iid, reinterpret_cast<void **>(&dispatch));
    // An object may implement IDispatch without knowing the dispinterface's own IID, so plain
    // IDispatch is tried second.
    if (FAILED(hr) && iid != IID_IDispatch)
        hr = object->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch));
    if (FAILED(hr))
        return hr;
    return dispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, params, result, nullptr, argError);
}

bool RegisterModuleProxyFactory(HMODULE module, REFIID iid, ProxyFactory factory, const SInterfaceTable *table)
{
    return Proxies().Add(iid, module, SProxyClass{factory, table});
}

// Gives null for anything but a CDispatchProxy, including a null object and proxies made by a
// registered factory.
std::shared_ptr<IRpcChannel> DispatchProxyChannel(IUnknown *object)
{
    const auto *proxy = dynamic_cast<const CDispatchProxy *>(object);
    return proxy ? proxy->Channel() : nullptr;
}

HRESULT CreateProxy(std::shared_ptr<IRpcChannel> channel, REFIID iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    const ProxyFactory factory = Proxies().Find(iid).factory;
    IUnknown *proxy = nullptr;
    if (factory) {
        proxy = factory(std::move(channel));
    } else {
        const SInterfaceTable *table = FindInterfaceTable(iid);
        // Without a factory, only interfaces that CDispatchProxy can stand for get a proxy; one
        // with vtable methods needs a registered factory.
        if (iid != IID_IDispatch && iid != IID_IUnknown && !(table && table->dispatchOnly))
            return E_NOINTERFACE;
        proxy = static_cast<IDispatch *>(new CDispatchProxy(std::move(channel), iid));
    }
    // The query adds the caller's reference and Release drops the one from creation, so a failed
    // query also destroys the proxy.
    const HRESULT hr = proxy->QueryInterface(iid, object);
    proxy->Release();
    return hr;
}

HRESULT MarshalToCurrentApartment(IUnknown *object, REFIID riid, const std::shared_ptr<CApartment> &owner,
                                  void **result)
{
    if (!object || !result)
        return E_POINTER;
    *result = nullptr;
    // Inside the owner apartment no proxy is needed: the caller gets the object's own pointer.
    if (owner->IsCurrent())
        return object->QueryInterface(riid, result);
    if (owner->IsClosed())
        return RPC_E_DISCONNECTED;
    IUnknown *found = nullptr;
    // The query is itself a call on the object, so it runs in the owner apartment. The reference
    // it returns is adopted by Attach below without adding another.
    const HRESULT hr = owner->Run([&] { return object->QueryInterface(riid, reinterpret_cast<void **>(&found)); });
    if (FAILED(hr))
        return hr;
    CComPtr<IUnknown> held;
    held.Attach(found);
    auto channel = std::make_shared<CThreadChannel>(held, owner);
    // Connection point containers have a proxy of their own and bypass the factory lookup of
    // CreateProxy.
    if (riid == IConnectionPointContainer::Iid) {
        *result = CreateRemoteConnectionPointContainer(channel);
        return S_OK;
    }
    return CreateProxy(channel, riid, result);
}

// Created on the first call and never destroyed; the returned pointer carries no added reference.
IGlobalInterfaceTable *GlobalInterfaceTable()
{
    static CGlobalInterfaceTable *const table = new CGlobalInterfaceTable();
    return table;
}

HRESULT CoMarshalInterThreadInterfaceInStream(REFIID riid, IUnknown *object, IStream **stream)
{
    if (!object || !stream)
        return E_INVALIDARG;
    auto owner = CApartment::Current();
    if (!owner)
        return CO_E_NOTINITIALIZED;
    CComPtr<IUnknown> interface;
    // Queried here, in the apartment recorded as owner, so an unsupported interface fails now and
    // not in the receiving thread.
    const HRESULT hr = object->QueryInterface(riid, reinterpret_cast<void **>(&interface));
    if (FAILED(hr))
        return hr;
    *stream = new CMarshalStream(interface, owner);
    return S_OK;
}

// Accepts only a stream made by CoMarshalInterThreadInterfaceInStream, and only once: the stream
// is released even when marshalling fails. With a null argument it returns early and releases
// nothing.
HRESULT CoGetInterfaceAndReleaseStream(IStream *stream, REFIID riid, void **object)
{
    if (!stream || !object)
        return E_INVALIDARG;
    auto *marshalled = static_cast<CMarshalStream *>(stream);
    const HRESULT hr = MarshalToCurrentApartment(marshalled->object, riid, marshalled->owner, object);
    stream->Release();
    return hr;
}
