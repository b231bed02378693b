#pragma once
// IDispatch driven by one table per interface. A table lists each member once: its name
// (matched without regard to case), DISPID, kind (method, property get, property put), parameter
// types and [out, retval] type, and the member function it calls through the interface's vtable.
// The table is built from the member-function pointers themselves (DispMember), so parameter
// types always agree with the C++ declaration:
//   - LONG, ULONG, VARIANT_BOOL, BYTE, float, double, BSTR, IDispatch*, IUnknown*, SAFEARRAY*,
//     VARIANT and enumerations (as VT_I4) are [in] parameters;
//   - a pointer to one of these is an [out] parameter, and the last one is the [out, retval].
// A short (VT_I2) has the C++ type of VARIANT_BOOL, so a member with short parameters gives its
// parameter types itself (the DispMember overload below); both live in the same 16 bits.
// The same tables let the transport carry calls between threads and processes; short, float and
// put-by-reference members are reached in process only (the bus transport refuses them).

#include "platform/com/ModuleRegistrations.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"

#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

struct ITypeInfo;

struct IDispatch : IUnknown {
    static constexpr IID Iid = MakeGuid("00020400-0000-0000-C000-000000000046");
    virtual HRESULT GetTypeInfoCount(UINT *count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo **typeInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID locale, DISPID *dispids) = 0;
    virtual HRESULT Invoke(DISPID dispid, REFIID riid, LCID locale, WORD flags, DISPPARAMS *params,
                           VARIANT *result, EXCEPINFO *exception, UINT *argError) = 0;
};
inline constexpr IID IID_IDispatch = IDispatch::Iid;

inline CComVariant::CComVariant(IDispatch *dispatch)
{
    vt = VT_DISPATCH;
    pdispVal = dispatch;
    if (dispatch)
        dispatch->AddRef();
}

// Calls one member on an interface pointer: `args` holds the parameters in declaration order,
// each already of its declared type ([out] ones VT_BYREF); the [out, retval] goes to `result`
// (freed when `result` is null).
using DispInvoker = HRESULT (*)(void *itf, VARIANT *args, VARIANT *result);

struct SMethodEntry {
    const char *name;
    DISPID dispid;
    WORD kind;                   // DISPATCH_METHOD, DISPATCH_PROPERTYGET, _PROPERTYPUT or _PROPERTYPUTREF
    std::vector<VARTYPE> params; // without the retval; VT_BYREF | type for an [out]
    VARTYPE retval;              // VT_EMPTY when there is none
    DispInvoker invoke;          // null for the members of a dispatch-only interface
    const char *helpString = nullptr; // the type information's documentation of the member
};

struct SInterfaceTable {
    IID iid;
    const char *name;
    bool dispatchOnly; // a dispinterface (event sinks): reached only through IDispatch::Invoke
    std::vector<SMethodEntry> methods;
    const char *helpString = nullptr; // the type information's documentation of the interface

    const SMethodEntry *Find(DISPID dispid, WORD flags) const;
    const SMethodEntry *FindByName(std::u16string_view name) const;
};

// Process-wide interface tables by IID (type libraries register theirs), registered by module
// (ModuleRegistrations.h): false when `module` declares the interface differently from the
// table registered.
bool RegisterModuleInterfaceTable(HMODULE module, const SInterfaceTable *table);
[[gnu::visibility("hidden")]] inline bool RegisterInterfaceTable(const SInterfaceTable *table)
{
    return RegisterModuleInterfaceTable(RegisteringModule(), table);
}
const SInterfaceTable *FindInterfaceTable(REFIID iid);
// Two declarations of one interface are the same when they agree in everything but the code
// that calls their members.
bool SameInterfaceTable(const SInterfaceTable &a, const SInterfaceTable &b);

// Which named argument Invoke accepts: a single DISPID_PROPERTYPUT for a put or put-by-reference
// member only, or (as hand-written dispatch and event sinks of the class library do) for any member.
enum class ENamedPut { PutMembersOnly, AnyMember };

// IDispatch::Invoke on `itf` (the interface of `table`): finds the member (DISP_E_MEMBERNOTFOUND),
// checks named arguments (only a single DISPID_PROPERTYPUT, as `namedPut` says, else
// DISP_E_NONAMEDARGS) and the argument count (DISP_E_BADPARAMCOUNT), converts each argument to its
// declared type (DISP_E_TYPEMISMATCH with its position in *argError), calls the member and returns
// its result.
HRESULT InvokeFromTable(const SInterfaceTable &table, void *itf, DISPID dispid, WORD flags, DISPPARAMS *params,
                        VARIANT *result, UINT *argError, ENamedPut namedPut = ENamedPut::PutMembersOnly);
// IDispatch::GetIDsOfNames from the table: DISP_E_UNKNOWNNAME (with DISPID_UNKNOWN) for a name
// that matches no member; names after the first are parameter names, which tables do not keep.
HRESULT GetIDsOfNamesFromTable(const SInterfaceTable &table, LPOLESTR *names, UINT count, DISPID *dispids);

namespace platform::com::detail {

// The VARTYPE of each parameter type, and how its value is read from and written to a VARIANT.
template <class T> struct SVarType;
#define QX_VAR_TYPE(T, type, member)                                                                \
    template <> struct SVarType<T> {                                                                \
        static constexpr VARTYPE vt = type;                                                         \
        static T Get(const VARIANT &v) { return v.member; }                                         \
        static void Set(VARIANT &v, T value) { v.member = value; }                                  \
    }
QX_VAR_TYPE(LONG, VT_I4, lVal);
QX_VAR_TYPE(ULONG, VT_UI4, ulVal);
QX_VAR_TYPE(VARIANT_BOOL, VT_BOOL, boolVal);
QX_VAR_TYPE(BYTE, VT_UI1, bVal);
QX_VAR_TYPE(float, VT_R4, fltVal);
QX_VAR_TYPE(double, VT_R8, dblVal);
QX_VAR_TYPE(BSTR, VT_BSTR, bstrVal);
QX_VAR_TYPE(IDispatch *, VT_DISPATCH, pdispVal);
QX_VAR_TYPE(IUnknown *, VT_UNKNOWN, punkVal);
QX_VAR_TYPE(SAFEARRAY *, VT_ARRAY, parray);
#undef QX_VAR_TYPE
template <> struct SVarType<VARIANT> {
    static constexpr VARTYPE vt = VT_VARIANT;
    static VARIANT Get(const VARIANT &v) { return v; }
    static void Set(VARIANT &v, const VARIANT &value) { v = value; }
};
// An enumeration is converted to and from the LONG it travels as: the VARIANT holds a LONG, which
// an enumeration lvalue may not alias.
template <class T>
    requires std::is_enum_v<T>
struct SVarType<T> {
    static_assert(sizeof(T) == sizeof(LONG), "enumerations travel as 32-bit values");
    static constexpr VARTYPE vt = VT_I4;
    static T Get(const VARIANT &v) { return static_cast<T>(v.lVal); }
    static void Set(VARIANT &v, T value) { v.lVal = static_cast<LONG>(value); }
};

template <class T> constexpr VARTYPE ParamType()
{
    if constexpr (std::is_pointer_v<T> && !std::is_same_v<T, BSTR> && !std::is_same_v<T, IDispatch *> &&
                  !std::is_same_v<T, IUnknown *> && !std::is_same_v<T, SAFEARRAY *>)
        return VT_BYREF | SVarType<std::remove_pointer_t<T>>::vt;
    else
        return SVarType<T>::vt;
}
template <class T> constexpr bool IsOut = (ParamType<T>() & VT_BYREF) != 0;
// Methods without parameters have no last parameter to look at.
template <> inline constexpr bool IsOut<void> = false;

// Moves `value` into `result` (or frees it when there is no result).
template <class T> void StoreResult(T &value, VARIANT *result)
{
    VARIANT holder;
    holder.vt = SVarType<T>::vt;
    SVarType<T>::Set(holder, value);
    if constexpr (std::is_same_v<T, SAFEARRAY *>) {
        VARTYPE element = VT_EMPTY;
        holder.vt = value && SUCCEEDED(SafeArrayGetVartype(value, &element)) ? VT_ARRAY | element : VT_EMPTY;
    }
    if (result)
        *result = holder;
    else
        VariantClear(&holder);
}

template <auto Member> struct SMemberThunk;
template <class I, class... A, HRESULT (I::*Member)(A...)> struct SMemberThunk<Member> {
    static constexpr std::size_t count = sizeof...(A);
    using Last = std::tuple_element_t<count == 0 ? 0 : count - 1, std::tuple<A..., void>>;
    static constexpr bool hasRetval = count > 0 && IsOut<Last>;

    template <std::size_t K, class T, class R> static T Arg(VARIANT *args, R *retval)
    {
        if constexpr (hasRetval && K == count - 1)
            return retval;
        else if constexpr (IsOut<T>)
            return reinterpret_cast<T>(args[K].byref);
        else
            return SVarType<T>::Get(args[K]);
    }
    template <std::size_t... K> static HRESULT Call(I *itf, VARIANT *args, VARIANT *result, std::index_sequence<K...>)
    {
        if constexpr (hasRetval) {
            std::remove_pointer_t<Last> value{};
            const HRESULT hr = (itf->*Member)(Arg<K, A>(args, &value)...);
            if (SUCCEEDED(hr))
                StoreResult(value, result);
            return hr;
        } else {
            return (itf->*Member)(Arg<K, A>(args, static_cast<void *>(nullptr))...);
        }
    }
    static HRESULT Invoke(void *itf, VARIANT *args, VARIANT *result)
    {
        return Call(static_cast<I *>(itf), args, result, std::make_index_sequence<count>());
    }
    static std::vector<VARTYPE> Params()
    {
        std::vector<VARTYPE> params{ParamType<A>()...};
        if (hasRetval)
            params.pop_back();
        return params;
    }
    static VARTYPE Retval()
    {
        if constexpr (hasRetval)
            return SVarType<std::remove_pointer_t<Last>>::vt;
        else
            return VT_EMPTY;
    }
};

} // namespace platform::com::detail

// A table entry for a member function of the interface.
template <auto Member> SMethodEntry DispMember(const char *name, DISPID dispid, WORD kind = DISPATCH_METHOD)
{
    using Thunk = platform::com::detail::SMemberThunk<Member>;
    return SMethodEntry{name, dispid, kind, Thunk::Params(), Thunk::Retval(), &Thunk::Invoke};
}
// The same with the parameter types given (without the retval): for short parameters, declared
// VT_I2 or VT_BYREF | VT_I2 where the C++ type says VARIANT_BOOL; every other type must be the
// deduced one (std::logic_error otherwise, when the table is built).
// A short retval is given the same way (VT_I2 where the C++ type says VARIANT_BOOL).
SMethodEntry DispMember(SMethodEntry deduced, std::vector<VARTYPE> params, VARTYPE retval);
template <auto Member>
SMethodEntry DispMember(const char *name, DISPID dispid, WORD kind, std::vector<VARTYPE> params)
{
    SMethodEntry deduced = DispMember<Member>(name, dispid, kind);
    const VARTYPE retval = deduced.retval;
    return DispMember(std::move(deduced), std::move(params), retval);
}
template <auto Member>
SMethodEntry DispMember(const char *name, DISPID dispid, WORD kind, std::vector<VARTYPE> params, VARTYPE retval)
{
    return DispMember(DispMember<Member>(name, dispid, kind), std::move(params), retval);
}
// The entry with its help string.
inline SMethodEntry Documented(SMethodEntry entry, const char *helpString)
{
    entry.helpString = helpString;
    return entry;
}
// The type information of an interface table (TypeLib.h).
HRESULT GetTypeInfoOfTable(const SInterfaceTable &table, ITypeInfo **typeInfo);

// A table entry of a dispinterface (events): declared parameter types, no member function.
SMethodEntry DispEvent(const char *name, DISPID dispid, std::vector<VARTYPE> params);

// IDispatch of an object without type information (event sinks, dispinterfaces answered by
// hand): no type information, no names; the derived object answers Invoke.
template <class Base = IDispatch> class IDispatchWithoutTypeInfo : public Base {
public:
    HRESULT GetTypeInfoCount(UINT *count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
};

// IDispatch of a dual interface `Base`, answered from `Base::Table()`.
template <class Base> class IDispatchImpl : public Base {
public:
    HRESULT GetTypeInfoCount(UINT *count) override
    {
        if (!count)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo **typeInfo) override
    {
        return index == 0 ? GetTypeInfoOfTable(Base::Table(), typeInfo) : DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *dispids) override
    {
        return GetIDsOfNamesFromTable(Base::Table(), names, count, dispids);
    }
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
                   UINT *argError) override
    {
        return InvokeFromTable(Base::Table(), static_cast<Base *>(this), dispid, flags, params, result, argError);
    }
};
