#pragma once
// What the typed wrappers of automation interfaces do with an [out] IDispatch: take over its
// reference, raise _com_error for a failing result, and give the object as the interface the
// wrapper promises (E_NOINTERFACE raised when it lacks it; a null object stays null).

#include "platform/com/ComError.h"
#include "platform/com/Dispatch.h"

namespace platform::com {

template <class T> CComPtr<T> TakeResult(HRESULT hr, IDispatch *object)
{
    CComPtr<IDispatch> held;
    held.Attach(object);
    _com_util::CheckError(hr);
    if constexpr (std::is_same_v<T, IDispatch>) {
        return held;
    } else {
        CComPtr<T> typed;
        if (held)
            _com_util::CheckError(held->QueryInterface(IidOf<T>(), reinterpret_cast<void **>(&typed)));
        return typed;
    }
}

} // namespace platform::com
