#pragma once
// Interface tables and proxies for interfaces whose members take window handles, structures,
// interface ids and pointers to out values: interfaces a browser and the bands it hosts speak
// within one process. Such a member is described as it is declared, every parameter [in]: numbers
// (VT_I4, VT_UI4), texts (VT_BSTR), interfaces (VT_UNKNOWN, VT_DISPATCH), VARIANT pointers
// (VT_BYREF | VT_VARIANT), and every other pointer or reference as the address itself
// (VT_BYREF | VT_VOID), which the callee reads or writes in place. A call from another thread of
// the process therefore reaches the object as it was made: its caller waits for it and keeps its
// storage alive meanwhile. These members never cross to another process.

#include "platform/com/Proxy.h"

#include <type_traits>
#include <utility>

namespace platform::browser::detail {

// How one parameter of C++ type T travels in a VARIANT.
template <class T> struct SInProcessArg;

// A parameter held in one field of the VARIANT, under one type.
template <class T, VARTYPE Type, T VARIANT::*Field> struct SInField {
    static constexpr VARTYPE vt = Type;
    static VARIANT Pack(T value)
    {
        VARIANT packed;
        packed.vt = vt;
        packed.*Field = value;
        return packed;
    }
    static T Unpack(const VARIANT &packed) { return packed.*Field; }
};

template <> struct SInProcessArg<LONG> : SInField<LONG, VT_I4, &VARIANT::lVal> {};
template <> struct SInProcessArg<DWORD> : SInField<ULONG, VT_UI4, &VARIANT::ulVal> {};
template <> struct SInProcessArg<BSTR> : SInField<BSTR, VT_BSTR, &VARIANT::bstrVal> {};
template <> struct SInProcessArg<IUnknown *> : SInField<IUnknown *, VT_UNKNOWN, &VARIANT::punkVal> {};
template <> struct SInProcessArg<IDispatch *> : SInField<IDispatch *, VT_DISPATCH, &VARIANT::pdispVal> {};
template <> struct SInProcessArg<VARIANT *> : SInField<VARIANT *, VT_BYREF | VT_VARIANT, &VARIANT::pvarVal> {};
// Any other pointer: the address itself.
template <class T> struct SInProcessArg<T *> {
    static constexpr VARTYPE vt = VT_BYREF | VT_VOID;
    static VARIANT Pack(T *value)
    {
        VARIANT packed;
        packed.vt = vt;
        packed.byref = const_cast<std::remove_const_t<T> *>(value);
        return packed;
    }
    static T *Unpack(const VARIANT &packed) { return static_cast<T *>(packed.byref); }
};
// A reference (REFIID, REFGUID): its address.
template <class T> struct SInProcessArg<const T &> {
    static constexpr VARTYPE vt = VT_BYREF | VT_VOID;
    static VARIANT Pack(const T &value) { return SInProcessArg<const T *>::Pack(&value); }
    static const T &Unpack(const VARIANT &packed) { return *static_cast<const T *>(packed.byref); }
};

template <class I, auto Member> struct SInProcessThunk;
template <class I, class C, class... A, HRESULT (C::*Member)(A...)> struct SInProcessThunk<I, Member> {
    static_assert(std::is_base_of_v<C, I>, "the member belongs to the interface or one of its bases");
    template <std::size_t... K> static HRESULT Call(I *itf, VARIANT *args, std::index_sequence<K...>)
    {
        return (itf->*Member)(SInProcessArg<A>::Unpack(args[K])...);
    }
    static HRESULT Invoke(void *itf, VARIANT *args, VARIANT *)
    {
        return Call(static_cast<I *>(itf), args, std::index_sequence_for<A...>());
    }
    static std::vector<VARTYPE> Params() { return {SInProcessArg<A>::vt...}; }
};

// Calls `dispid` of `iid` through the channel with the arguments packed as the table declares them.
template <class... A>
HRESULT CallInProcess(IRpcChannel &channel, REFIID iid, DISPID dispid, WORD kind, A... args)
{
    VARIANT packed[sizeof...(A) == 0 ? 1 : sizeof...(A)];
    std::size_t next = sizeof...(A);
    ((packed[--next] = SInProcessArg<A>::Pack(args)), ...); // Invoke takes the last argument first
    DISPPARAMS params;
    params.rgvarg = sizeof...(A) ? packed : nullptr;
    params.cArgs = static_cast<UINT>(sizeof...(A));
    return channel.Invoke(iid, dispid, kind, &params, nullptr, nullptr);
}

} // namespace platform::browser::detail

// A table entry for member `Member` of interface `I` (declared in I or one of its bases), every
// parameter [in] as the header describes.
template <class I, auto Member>
SMethodEntry InProcessMember(const char *name, DISPID dispid, WORD kind = DISPATCH_METHOD)
{
    using Thunk = platform::browser::detail::SInProcessThunk<I, Member>;
    return SMethodEntry{name, dispid, kind, Thunk::Params(), VT_EMPTY, &Thunk::Invoke};
}

// Base of the proxy of interface `I` (IUnknown-based, or dual when `I` derives from IDispatch):
// the derived class implements each member as `return Call(dispid, arguments...);` (Get for a
// property get). Other interfaces of the object are asked of the object's side.
template <class I>
class CInProcessProxy
    : public std::conditional_t<std::is_base_of_v<IDispatch, I>, CProxy<I>, CComObjectRoot<I>> {
    using Base = std::conditional_t<std::is_base_of_v<IDispatch, I>, CProxy<I>, CComObjectRoot<I>>;

public:
    using Interface = I;
    explicit CInProcessProxy(std::shared_ptr<IRpcChannel> channel)
        requires std::is_base_of_v<IDispatch, I>
        : Base(channel), m_channel(std::move(channel))
    {
    }
    explicit CInProcessProxy(std::shared_ptr<IRpcChannel> channel)
        requires(!std::is_base_of_v<IDispatch, I>)
        : m_channel(std::move(channel))
    {
    }

    HRESULT QueryInterface(REFIID riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        if constexpr (std::is_base_of_v<IDispatch, I>) {
            return Base::QueryInterface(riid, object);
        } else {
            if (riid == IID_IUnknown || riid == IidOf<I>())
                return Base::QueryInterface(riid, object);
            return m_channel->QueryInterface(riid, object);
        }
    }

protected:
    template <class... A> HRESULT Call(DISPID dispid, A... args)
    {
        return platform::browser::detail::CallInProcess(*m_channel, IidOf<I>(), dispid, DISPATCH_METHOD, args...);
    }
    template <class T> HRESULT Get(DISPID dispid, T *value)
    {
        return platform::browser::detail::CallInProcess(*m_channel, IidOf<I>(), dispid, DISPATCH_PROPERTYGET, value);
    }
    template <class T> HRESULT Put(DISPID dispid, T value)
    {
        return platform::browser::detail::CallInProcess(*m_channel, IidOf<I>(), dispid, DISPATCH_PROPERTYPUT, value);
    }
    // A property get or method whose one argument receives an interface `Q` of another object of
    // the owner's side: the caller gets it usable on its own thread.
    template <class Q> HRESULT GetObject(DISPID dispid, Q **value, WORD kind = DISPATCH_PROPERTYGET)
    {
        if (!value)
            return E_POINTER;
        Q *returned = nullptr;
        const HRESULT hr = platform::browser::detail::CallInProcess(*m_channel, IidOf<I>(), dispid, kind, &returned);
        *value = nullptr;
        if (FAILED(hr))
            return hr;
        const HRESULT adopted = Adopt(returned, value);
        return FAILED(adopted) ? adopted : hr;
    }
    // Makes `returned`, handed back by the owner's side with a reference, usable on this thread.
    template <class Q> HRESULT Adopt(Q *returned, Q **value)
    {
        *value = nullptr;
        return returned ? m_channel->AdoptReturned(returned, IidOf<Q>(), reinterpret_cast<void **>(value)) : S_OK;
    }

private:
    std::shared_ptr<IRpcChannel> m_channel;
};

