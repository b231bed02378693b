#pragma once
// The ActiveX control container behind CWnd's control members (platform/ui/ControlContainer.h).
// AfxEnableControlContainer installs it. Include this header where InvokeHelper, SetProperty,
// GetProperty or OnControlEvent is called: it defines how arguments and event parameters map to
// VARIANTs.
//
// InvokeHelper arguments, by C++ type: bool VT_BOOL (BOOL is an int here and travels as VT_I4, so
// write bool for a boolean); int, LONG and long VT_I4; unsigned, ULONG and unsigned long VT_UI4;
// short VT_I2; float VT_R4; double VT_R8; narrow strings (const char *, std::string, CString,
// UTF-8) and wide ones (const WCHAR *, BSTR, std::u16string) VT_BSTR; IDispatch and interfaces
// derived from it VT_DISPATCH (with DISPATCH_PROPERTYPUTREF to put by reference); a VARIANT as it
// is. The result is converted to the type asked and written where `result` points: VT_BOOL a BOOL,
// VT_I2 a short, VT_I4 a LONG, VT_UI4 a ULONG, VT_R4 a float, VT_R8 a double, VT_BSTR a BSTR and
// VT_DISPATCH an IDispatch * (both the caller's to free), VT_VARIANT a VARIANT. Failures return the
// HRESULT; nothing throws.
//
// With a parameter list (MFC's form: `static const BYTE params[] = VTS_BOOL VTS_I4;` before the
// arguments) each argument is packed as above and then converted to the type its entry names,
// so a BOOL under VTS_BOOL is a VT_BOOL. A list whose length differs from the arguments' count
// gives DISP_E_BADPARAMCOUNT, an argument that cannot be converted DISP_E_TYPEMISMATCH.
//
// Event handler parameters, by C++ type: std::string (or const std::string &) from VT_BSTR;
// short * from VT_BYREF | VT_I2; float * from VT_BYREF | VT_R4; LONG and long from VT_I4; short
// from VT_I2; float from VT_R4; bool from VT_BOOL; IDispatch * from VT_DISPATCH. An event whose
// arguments do not match gives DISP_E_TYPEMISMATCH (or DISP_E_BADPARAMCOUNT) and calls nothing;
// an event without a handler is S_OK. Handlers run on the thread of the parent window.

#include "platform/com/Dispatch.h"
#include "platform/ui/Wnd.h"
#include "platform/win/String.h"

#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

void AfxEnableControlContainer();

// The entries of an InvokeHelper parameter list, one VARIANT type each, written one after the
// other into one string.
#define VTS_I2 "\x02"
#define VTS_I4 "\x03"
#define VTS_R4 "\x04"
#define VTS_R8 "\x05"
#define VTS_BSTR "\x08"
#define VTS_DISPATCH "\x09"
#define VTS_BOOL "\x0B"
#define VTS_VARIANT "\x0C"
#define VTS_UI4 "\x13"

namespace platform::ole {

inline void Pack(VARIANT &v, bool value)
{
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}
inline void Pack(VARIANT &v, int value)
{
    v.vt = VT_I4;
    v.lVal = value;
}
inline void Pack(VARIANT &v, long value) { Pack(v, static_cast<int>(value)); }
inline void Pack(VARIANT &v, unsigned value)
{
    v.vt = VT_UI4;
    v.ulVal = value;
}
inline void Pack(VARIANT &v, unsigned long value) { Pack(v, static_cast<unsigned>(value)); }
inline void Pack(VARIANT &v, short value)
{
    v.vt = VT_I2;
    v.iVal = value;
}
inline void Pack(VARIANT &v, float value)
{
    v.vt = VT_R4;
    v.fltVal = value;
}
inline void Pack(VARIANT &v, double value)
{
    v.vt = VT_R8;
    v.dblVal = value;
}
inline void Pack(VARIANT &v, const char *text)
{
    v.vt = VT_BSTR;
    v.bstrVal = Utf8ToBstr(text ? text : "");
}
inline void Pack(VARIANT &v, const std::string &text)
{
    v.vt = VT_BSTR;
    v.bstrVal = Utf8ToBstr(text);
}
inline void Pack(VARIANT &v, const CString &text) { Pack(v, text.GetString()); }
inline void Pack(VARIANT &v, const OLECHAR *text)
{
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text ? text : u"");
}
inline void Pack(VARIANT &v, const std::u16string &text)
{
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}
inline void Pack(VARIANT &v, const VARIANT &value) { VariantCopy(&v, &value); }
template <class T>
    requires std::is_convertible_v<T *, IDispatch *>
void Pack(VARIANT &v, T *dispatch)
{
    v.vt = VT_DISPATCH;
    v.pdispVal = dispatch;
    if (dispatch)
        dispatch->AddRef();
}

template <class... A> struct SControlCall {
    static HRESULT Invoke(const CWnd &control, DISPID dispid, WORD flags, VARTYPE resultType, void *result,
                          const A &...args)
    {
        return Call(control, dispid, flags, resultType, result, nullptr, args...);
    }
    static HRESULT InvokeAs(const CWnd &control, DISPID dispid, WORD flags, VARTYPE resultType, void *result,
                            const BYTE *paramInfo, const A &...args)
    {
        std::size_t listed = 0;
        while (paramInfo != nullptr && paramInfo[listed] != 0)
            ++listed;
        if (listed != sizeof...(A))
            return DISP_E_BADPARAMCOUNT;
        return Call(control, dispid, flags, resultType, result, paramInfo, args...);
    }
    template <class T> static HRESULT Get(const CWnd &control, DISPID dispid, VARTYPE type, T *value)
    {
        IControlContainer *container = GetControlContainer();
        return container
                   ? container->InvokeControl(control, dispid, DISPATCH_PROPERTYGET, type, value, nullptr, 0)
                   : E_FAIL;
    }

private:
    // Packs the arguments by their C++ types, converts each to its entry of `paramInfo` (when
    // given) and calls the control.
    static HRESULT Call(const CWnd &control, DISPID dispid, WORD flags, VARTYPE resultType, void *result,
                        const BYTE *paramInfo, const A &...args)
    {
        IControlContainer *container = GetControlContainer();
        if (!container)
            return E_FAIL;
        struct SPacked {
            std::array<VARIANT, sizeof...(A) + 1> values{};
            ~SPacked()
            {
                for (auto &value : values)
                    VariantClear(&value);
            }
        } packed;
        std::size_t next = 0;
        (Pack(packed.values[next++], args), ...);
        for (std::size_t k = 0; paramInfo != nullptr && k < sizeof...(A); ++k) {
            VARIANT &value = packed.values[k];
            if (value.vt != paramInfo[k] && FAILED(VariantChangeType(&value, &value, 0, paramInfo[k])))
                return DISP_E_TYPEMISMATCH;
        }
        return container->InvokeControl(control, dispid, flags, resultType, result, packed.values.data(),
                                        static_cast<UINT>(sizeof...(A)));
    }
};

// One event parameter: whether the argument has the type the handler's parameter names, and
// the value handed to the handler.
template <class T> struct SEventArg;
#define QX_EVENT_ARG(T, type, expression)                                                             \
    template <> struct SEventArg<T> {                                                                \
        static bool Matches(const VARIANT &v) { return v.vt == (type); }                             \
        static T Get(const VARIANT &v) { return expression; }                                        \
    }
QX_EVENT_ARG(std::string, VT_BSTR, BstrToUtf8(v.bstrVal));
QX_EVENT_ARG(short *, VT_BYREF | VT_I2, v.piVal);
QX_EVENT_ARG(float *, VT_BYREF | VT_R4, static_cast<float *>(v.byref));
QX_EVENT_ARG(int, VT_I4, v.lVal);
QX_EVENT_ARG(long, VT_I4, v.lVal);
QX_EVENT_ARG(short, VT_I2, v.iVal);
QX_EVENT_ARG(float, VT_R4, v.fltVal);
QX_EVENT_ARG(bool, VT_BOOL, v.boolVal != VARIANT_FALSE);
QX_EVENT_ARG(IDispatch *, VT_DISPATCH, v.pdispVal);
#undef QX_EVENT_ARG

template <class F, class... A> struct SEventCall {
    template <std::size_t... K> static HRESULT Run(F &handler, DISPPARAMS *params, std::index_sequence<K...>)
    {
        constexpr UINT count = sizeof...(A);
        if (!params || params->cArgs != count)
            return DISP_E_BADPARAMCOUNT;
        // Invoke's arguments come last first.
        auto at = [params](std::size_t k) -> const VARIANT & { return params->rgvarg[count - 1 - k]; };
        if (!(SEventArg<std::decay_t<A>>::Matches(at(K)) && ...))
            return DISP_E_TYPEMISMATCH;
        if constexpr (std::is_same_v<std::invoke_result_t<F &, A...>, HRESULT>)
            return handler(SEventArg<std::decay_t<A>>::Get(at(K))...);
        else {
            handler(SEventArg<std::decay_t<A>>::Get(at(K))...);
            return S_OK;
        }
    }
};

template <class F, class Signature> struct SEventBinder;
template <class F, class C, class R, class... A> struct SEventBinder<F, R (C::*)(A...) const> {
    static ControlEventHandler Make(F handler)
    {
        return [handler = std::move(handler)](DISPPARAMS *params) mutable {
            return SEventCall<F, A...>::Run(handler, params, std::index_sequence_for<A...>());
        };
    }
};
template <class F, class C, class R, class... A>
struct SEventBinder<F, R (C::*)(A...)> : SEventBinder<F, R (C::*)(A...) const> {};

template <class Handler> struct SControlEventAdapter {
    static ControlEventHandler Make(Handler handler)
    {
        return SEventBinder<Handler, decltype(&Handler::operator())>::Make(std::move(handler));
    }
};

} // namespace platform::ole
