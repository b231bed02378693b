#pragma once
// CComSafeArray<T>: owns a one-dimensional SAFEARRAY of T (ATL's), kept locked while it holds it,
// so GetAt hands out the element in place. T is BSTR, VARIANT, a number type or an interface
// pointer. Attach takes over an array only when its element type is T's: any other array is
// refused (E_INVALIDARG) and stays the caller's. Dimension numbers start at 0.

#include "platform/com/ComError.h"
#include "platform/com/Dispatch.h"

#include <utility>

namespace platform::com::detail {
template <class T> struct SSafeArrayElement;
template <> struct SSafeArrayElement<BSTR> { static constexpr VARTYPE vt = VT_BSTR; };
template <> struct SSafeArrayElement<VARIANT> { static constexpr VARTYPE vt = VT_VARIANT; };
template <> struct SSafeArrayElement<BYTE> { static constexpr VARTYPE vt = VT_UI1; };
template <> struct SSafeArrayElement<short> { static constexpr VARTYPE vt = VT_I2; };
template <> struct SSafeArrayElement<LONG> { static constexpr VARTYPE vt = VT_I4; };
template <> struct SSafeArrayElement<ULONG> { static constexpr VARTYPE vt = VT_UI4; };
template <> struct SSafeArrayElement<float> { static constexpr VARTYPE vt = VT_R4; };
template <> struct SSafeArrayElement<double> { static constexpr VARTYPE vt = VT_R8; };
template <> struct SSafeArrayElement<IUnknown *> { static constexpr VARTYPE vt = VT_UNKNOWN; };
template <> struct SSafeArrayElement<IDispatch *> { static constexpr VARTYPE vt = VT_DISPATCH; };
} // namespace platform::com::detail

template <class T> class CComSafeArray {
public:
    SAFEARRAY *m_psa = nullptr;

    CComSafeArray() = default;
    // A new array of `count` empty elements from `lowerBound`; raises _com_error when it cannot be made.
    explicit CComSafeArray(ULONG count, LONG lowerBound = 0) { _com_util::CheckError(Create(count, lowerBound)); }
    // A copy of `source`.
    explicit CComSafeArray(const SAFEARRAY *source) { _com_util::CheckError(CopyFrom(source)); }
    CComSafeArray(const CComSafeArray &other) : CComSafeArray(other.m_psa) {}
    CComSafeArray(CComSafeArray &&other) noexcept : m_psa(std::exchange(other.m_psa, nullptr)) {}
    ~CComSafeArray() { Destroy(); }
    CComSafeArray &operator=(const CComSafeArray &other)
    {
        if (this != &other)
            _com_util::CheckError(CopyFrom(other.m_psa));
        return *this;
    }
    CComSafeArray &operator=(CComSafeArray &&other) noexcept
    {
        if (this != &other) {
            Destroy();
            m_psa = std::exchange(other.m_psa, nullptr);
        }
        return *this;
    }

    static constexpr VARTYPE GetType() { return platform::com::detail::SSafeArrayElement<T>::vt; }

    HRESULT Create(ULONG count = 0, LONG lowerBound = 0)
    {
        SAFEARRAY *created = SafeArrayCreateVector(GetType(), lowerBound, count);
        if (!created)
            return E_OUTOFMEMORY;
        Destroy();
        m_psa = created;
        return SafeArrayLock(m_psa);
    }
    // Unlocks and destroys the array held; S_OK with none.
    HRESULT Destroy()
    {
        if (!m_psa)
            return S_OK;
        SafeArrayUnlock(m_psa);
        return SafeArrayDestroy(std::exchange(m_psa, nullptr));
    }
    // Takes `source` over: E_INVALIDARG for a null array, one of several dimensions or of
    // another element type (the array stays the caller's).
    HRESULT Attach(SAFEARRAY *source)
    {
        VARTYPE vt = VT_EMPTY;
        if (!source || SafeArrayGetDim(source) != 1 || FAILED(SafeArrayGetVartype(source, &vt)) || vt != GetType())
            return E_INVALIDARG;
        if (source == m_psa)
            return S_OK;
        Destroy();
        m_psa = source;
        return SafeArrayLock(m_psa);
    }
    // Hands the array over, unlocked.
    SAFEARRAY *Detach()
    {
        if (m_psa)
            SafeArrayUnlock(m_psa);
        return std::exchange(m_psa, nullptr);
    }
    HRESULT CopyFrom(const SAFEARRAY *source)
    {
        if (!source)
            return E_INVALIDARG;
        CComSafeArray copy;
        SAFEARRAY *made = nullptr;
        HRESULT hr = SafeArrayCopy(const_cast<SAFEARRAY *>(source), &made);
        if (SUCCEEDED(hr)) {
            hr = copy.Attach(made);
            if (FAILED(hr))
                SafeArrayDestroy(made);
        }
        if (SUCCEEDED(hr))
            *this = std::move(copy);
        return hr;
    }
    // A copy for the caller to destroy.
    HRESULT CopyTo(SAFEARRAY **copy) const
    {
        if (!copy)
            return E_POINTER;
        return SafeArrayCopy(m_psa, copy);
    }

    UINT GetDimensions() const { return m_psa ? SafeArrayGetDim(m_psa) : 0; }
    LONG GetLowerBound(UINT dimension = 0) const { return Bound(&SafeArrayGetLBound, dimension); }
    LONG GetUpperBound(UINT dimension = 0) const { return Bound(&SafeArrayGetUBound, dimension); }
    ULONG GetCount(UINT dimension = 0) const
    {
        return m_psa ? static_cast<ULONG>(GetUpperBound(dimension) - GetLowerBound(dimension) + 1) : 0;
    }

    // The element in place; raises _com_error(DISP_E_BADINDEX) outside the bounds.
    T &GetAt(LONG index) const
    {
        void *element = nullptr;
        _com_util::CheckError(m_psa ? SafeArrayPtrOfIndex(m_psa, &index, &element) : E_INVALIDARG);
        return *static_cast<T *>(element);
    }
    T &operator[](LONG index) const { return GetAt(index); }
    // Replaces an element with a copy of `value` (a new BSTR, an added reference, a copied
    // VARIANT), or with `value` itself when `copy` is false (the array takes it over).
    HRESULT SetAt(LONG index, const T &value, bool copy = true)
    {
        void *element = nullptr;
        HRESULT hr = m_psa ? SafeArrayPtrOfIndex(m_psa, &index, &element) : E_INVALIDARG;
        if (FAILED(hr))
            return hr;
        T &slot = *static_cast<T *>(element);
        if (&slot == &value)
            return S_OK;
        if (copy)
            return Store(slot, value);
        Free(slot);
        slot = value;
        return S_OK;
    }
    // Appends an element (a copy, as SetAt); makes the array when there is none.
    HRESULT Add(const T &value, bool copy = true)
    {
        HRESULT hr = m_psa ? Resize(GetCount() + 1, GetLowerBound()) : Create(1);
        return SUCCEEDED(hr) ? SetAt(GetUpperBound(), value, copy) : hr;
    }
    HRESULT Resize(ULONG count, LONG lowerBound = 0)
    {
        if (!m_psa)
            return Create(count, lowerBound);
        SAFEARRAYBOUND bound{count, lowerBound};
        SafeArrayUnlock(m_psa);
        const HRESULT hr = SafeArrayRedim(m_psa, &bound);
        SafeArrayLock(m_psa);
        return hr;
    }

    operator SAFEARRAY *() const { return m_psa; }
    SAFEARRAY **GetSafeArrayPtr() { return &m_psa; }

private:
    LONG Bound(HRESULT (*get)(SAFEARRAY *, UINT, LONG *), UINT dimension) const
    {
        LONG bound = 0;
        _com_util::CheckError(m_psa ? get(m_psa, dimension + 1, &bound) : E_INVALIDARG);
        return bound;
    }
    static HRESULT Store(T &slot, const T &value)
    {
        if constexpr (std::is_same_v<T, BSTR>) {
            BSTR copy = value ? SysAllocStringLen(value, SysStringLen(value)) : nullptr;
            if (value && !copy)
                return E_OUTOFMEMORY;
            SysFreeString(slot);
            slot = copy;
            return S_OK;
        } else if constexpr (std::is_same_v<T, VARIANT>) {
            return VariantCopy(&slot, &value);
        } else if constexpr (std::is_pointer_v<T>) {
            if (value)
                value->AddRef();
            if (slot)
                slot->Release();
            slot = value;
            return S_OK;
        } else {
            slot = value;
            return S_OK;
        }
    }
    static void Free(T &slot)
    {
        if constexpr (std::is_same_v<T, BSTR>)
            SysFreeString(slot);
        else if constexpr (std::is_same_v<T, VARIANT>)
            VariantClear(&slot);
        else if constexpr (std::is_pointer_v<T>) {
            if (slot)
                slot->Release();
        }
    }
};
