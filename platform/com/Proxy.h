#pragma once
// Proxies and stubs. A proxy stands for an object of another apartment or process: it
// implements the object's interface and hands every call, as the interface table describes it
// (DISPID and arguments), to a channel; the stub side calls the object through the same table
// (StubInvoke). Dual interfaces get a proxy class of their own (one line per method, see
// CProxy::Call), registered by IID; dispinterfaces (event sinks) and objects reached only through
// IDispatch use the generic dispatch proxy.

#include "platform/com/Dispatch.h"

#include <chrono>
#include <functional>
#include <memory>

// Where a proxy's calls go.
class IRpcChannel {
public:
    using Clock = std::chrono::steady_clock;
    // Waits for the end of a started call, at most until the deadline it is given, and returns
    // the call's result: RPC_E_TIMEOUT when the deadline came first. The caller may then wait
    // again; the call is left to end on its own (its answer dropped) once the caller lets its end
    // go, or at once when the deadline reached the call's bound (the channel's for every call, or
    // the one StartUntil was given).
    using CallEnd = std::function<HRESULT(Clock::time_point deadline)>;

    virtual ~IRpcChannel() = default;
    // Calls `dispid` of interface `iid` on the object; IID_IDispatch calls its IDispatch::Invoke.
    virtual HRESULT Invoke(REFIID iid, DISPID dispid, WORD flags, DISPPARAMS *params, VARIANT *result,
                           UINT *argError) = 0;
    // A proxy for another interface of the same object (E_NOINTERFACE when it has none).
    virtual HRESULT QueryInterface(REFIID iid, void **object) = 0;
    // Starts a call whose result and [out] values nobody reads (an event) and returns what waits
    // for its end, so that a caller can have calls to several objects under way at once. A
    // channel that cannot start calls ahead makes the call here (its end is then never late).
    virtual CallEnd Start(REFIID iid, DISPID dispid, WORD flags, DISPPARAMS *params)
    {
        VARIANT result;
        const HRESULT hr = Invoke(iid, dispid, flags, params, &result, nullptr);
        VariantClear(&result);
        return [hr](Clock::time_point) { return hr; };
    }
    // Starts a call as Start does, for one that may rightly run longer than the channel's bound
    // for every call (a whole scan) and whose caller watches it with deadlines of its own: the
    // channel gives it up at `bound` instead (a day from now at most). A channel without a bound
    // of its own starts it as any other.
    virtual CallEnd StartUntil(REFIID iid, DISPID dispid, WORD flags, DISPPARAMS *params, Clock::time_point /*bound*/)
    {
        return Start(iid, dispid, flags, params);
    }
    // Takes over a reference to `object`, which a call handed back from the object's side as a
    // plain pointer, and gives its `iid` as the calling thread may use it (a proxy when the object
    // lives in another apartment). A channel within one apartment hands the pointer on.
    virtual HRESULT AdoptReturned(IUnknown *object, REFIID /*iid*/, void **out)
    {
        *out = object;
        return S_OK;
    }
    // Tells the object, a sink that a connection point of this process dropped for not returning
    // from an event in time, that its events have stopped (ISinkDropped, ConnectionPoint.h); nothing
    // waits for it. A channel to an object of this process has no such sink: its calls end in time.
    virtual void TellSinkDropped() {}
};

// The channel of a generic dispatch proxy (what an event sink of another apartment or process
// is), or null for any other object.
std::shared_ptr<IRpcChannel> DispatchProxyChannel(IUnknown *object);

// Calls a member on `object` as a stub does: through the interface table of `iid` when there is
// one (not for IID_IDispatch or a dispinterface), else through the object's IDispatch::Invoke.
HRESULT StubInvoke(IUnknown *object, REFIID iid, DISPID dispid, WORD flags, DISPPARAMS *params, VARIANT *result,
                   UINT *argError);

using ProxyFactory = IUnknown *(*)(std::shared_ptr<IRpcChannel> channel);
// Registers the proxy class of `iid` for `module` (ModuleRegistrations.h): proxy classes of two
// modules are the same when their interface tables are; false when `module`'s differs from the
// one registered.
bool RegisterModuleProxyFactory(HMODULE module, REFIID iid, ProxyFactory factory, const SInterfaceTable *table);
// A proxy for `iid` on the channel, asked for `iid`: the registered proxy class, or the generic
// dispatch proxy for IID_IDispatch and dispinterfaces.
HRESULT CreateProxy(std::shared_ptr<IRpcChannel> channel, REFIID iid, void **object);

namespace platform::com::detail {

// One argument of a proxy call as a VARIANT that borrows the caller's value ([in]) or points at
// the caller's storage ([out]).
template <class T> VARIANT PackArgument(T &value)
{
    VARIANT packed;
    if constexpr (IsOut<T>) {
        packed.vt = ParamType<T>();
        packed.byref = value;
    } else if constexpr (std::is_same_v<T, VARIANT>) {
        packed = value;
    } else {
        packed.vt = SVarType<T>::vt;
        SVarType<T>::Set(packed, value);
        if constexpr (std::is_same_v<T, SAFEARRAY *>) {
            VARTYPE element = VT_EMPTY;
            packed.vt = value && SUCCEEDED(SafeArrayGetVartype(value, &element)) ? VT_ARRAY | element : VT_EMPTY;
        }
    }
    return packed;
}

// Moves the [out, retval] value out of `result` into `*out`.
template <class T> HRESULT UnpackResult(VARIANT &result, T *out)
{
    if constexpr (std::is_same_v<T, VARIANT>) {
        *out = result;
        result = VARIANT();
        return S_OK;
    } else if constexpr (std::is_same_v<T, SAFEARRAY *>) {
        *out = (result.vt & VT_ARRAY) ? std::exchange(result.parray, nullptr) : nullptr;
        VariantClear(&result);
        return S_OK;
    } else {
        if (result.vt != SVarType<T>::vt) {
            const HRESULT hr = VariantChangeType(&result, &result, 0, SVarType<T>::vt);
            if (FAILED(hr))
                return hr;
        }
        *out = SVarType<T>::Get(result);
        result = VARIANT();
        return S_OK;
    }
}

} // namespace platform::com::detail

// Base of the proxy class of dual interface `I`: the derived class implements each method as
// `return Call(dispid, arguments...);` (the arguments exactly as the method received them).
template <class I> class CProxy : public CComObjectRoot<IDispatchImpl<I>> {
public:
    using Interface = I;
    explicit CProxy(std::shared_ptr<IRpcChannel> channel) : m_channel(std::move(channel)) {}

    // Other interfaces of the object are asked of the object's side.
    HRESULT QueryInterface(REFIID riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IidOf<I>() || riid == IID_IDispatch)
            return CComObjectRoot<IDispatchImpl<I>>::QueryInterface(riid, object);
        return m_channel->QueryInterface(riid, object);
    }
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
                   UINT *argError) override
    {
        return m_channel->Invoke(IID_IDispatch, dispid, flags, params, result, argError);
    }

    const std::shared_ptr<IRpcChannel> &Channel() const { return m_channel; }

protected:
    template <class... A> HRESULT Call(DISPID dispid, A... args) { return CallAs(dispid, DISPATCH_METHOD, args...); }
    template <class... A> HRESULT CallAs(DISPID dispid, WORD kind, A... args)
    {
        using namespace platform::com::detail;
        constexpr std::size_t count = sizeof...(A);
        using Last = std::tuple_element_t<count == 0 ? 0 : count - 1, std::tuple<A..., void>>;
        constexpr bool hasRetval = count > 0 && IsOut<Last>;
        constexpr std::size_t packed = hasRetval ? count - 1 : count;
        VARIANT arguments[packed == 0 ? 1 : packed];
        std::size_t next = packed;
        std::size_t position = 0;
        ((position++ < packed ? (void)(arguments[--next] = PackArgument(args)) : (void)0), ...);
        DISPPARAMS params;
        params.rgvarg = packed ? arguments : nullptr;
        params.cArgs = static_cast<UINT>(packed);
        VARIANT result;
        HRESULT hr = m_channel->Invoke(IidOf<I>(), dispid, kind, &params, hasRetval ? &result : nullptr, nullptr);
        if constexpr (hasRetval) {
            if (SUCCEEDED(hr)) {
                auto *out = std::get<count - 1>(std::tuple<A...>(args...));
                const HRESULT unpacked = UnpackResult(result, out);
                if (FAILED(unpacked))
                    hr = unpacked;
                else
                    hr = Adopt(out, hr);
            }
            VariantClear(&result);
        }
        return hr;
    }

private:
    // An interface handed back is made usable on the calling thread (AdoptReturned).
    template <class T> HRESULT Adopt(T *out, HRESULT hr)
    {
        if constexpr (std::is_same_v<T, IDispatch *> || std::is_same_v<T, IUnknown *>) {
            if (T object = std::exchange(*out, nullptr)) {
                const HRESULT adopted = m_channel->AdoptReturned(
                    object, std::is_same_v<T, IDispatch *> ? IID_IDispatch : IID_IUnknown, reinterpret_cast<void **>(out));
                return FAILED(adopted) ? adopted : hr;
            }
        }
        return hr;
    }

    std::shared_ptr<IRpcChannel> m_channel;
};

// Registers the proxy class `P` (derived from CProxy<I>) for I's IID, as the calling module's.
template <class P> bool RegisterProxyClass()
{
    using I = typename P::Interface;
    const SInterfaceTable &table = I::Table(); // made before the withdrawal is armed, so it outlives it
    return RegisterModuleProxyFactory(
        RegisteringModule(), IidOf<I>(),
        [](std::shared_ptr<IRpcChannel> channel) -> IUnknown * { return new P(std::move(channel)); }, &table);
}
