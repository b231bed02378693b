#pragma once
// _variant_t: the compiler support class of VARIANT. It owns what it holds and clears it when it
// goes. Reading it as another type converts a copy with VariantChangeType; a value that does not
// convert, or a copy that cannot be made, raises _com_error with the HRESULT (DISP_E_TYPEMISMATCH,
// DISP_E_OVERFLOW, E_OUTOFMEMORY).

#include "platform/com/BstrT.h"
#include "platform/com/Dispatch.h"

class _variant_t : public VARIANT {
public:
    _variant_t() noexcept = default;
    _variant_t(const VARIANT &source);
    _variant_t(const _variant_t &source) : _variant_t(static_cast<const VARIANT &>(source)) {}
    // Takes `source` over (copy false: `source` is left empty) or copies it.
    _variant_t(VARIANT &source, bool copy);
    // VT_I2 or VT_BOOL.
    _variant_t(short value, VARTYPE type = VT_I2);
    // VT_I4, VT_ERROR or VT_BOOL.
    _variant_t(LONG value, VARTYPE type = VT_I4);
    _variant_t(double value, VARTYPE type = VT_R8);
    _variant_t(float value);
    _variant_t(bool value);
    _variant_t(BYTE value);
    _variant_t(const _bstr_t &text);
    _variant_t(const char *text);
    _variant_t(const OLECHAR *text);
    // Holds a reference of its own unless `addRef` is false (the caller's is taken over).
    _variant_t(IDispatch *dispatch, bool addRef = true);
    _variant_t(IUnknown *unknown, bool addRef = true);
    ~_variant_t() { VariantClear(this); }

    _variant_t &operator=(const VARIANT &source);
    _variant_t &operator=(const _variant_t &source) { return *this = static_cast<const VARIANT &>(source); }

    operator short() const;
    operator LONG() const;
    operator double() const;
    operator float() const;
    operator bool() const;
    operator BYTE() const;
    operator _bstr_t() const;
    // With a reference for the caller (null for VT_EMPTY).
    operator IDispatch *() const;
    operator IUnknown *() const;

    void Clear() { VariantClear(this); }
    // Takes `source` over, leaving it empty.
    void Attach(VARIANT &source);
    // Hands the value over and leaves this empty.
    VARIANT Detach();
    VARIANT &GetVARIANT() noexcept { return *this; }
    // Clears the value and gives its place ([out] parameters).
    VARIANT *GetAddress();
    // Converts `source` (this when null) to `type` in place.
    void ChangeType(VARTYPE type, const _variant_t *source = nullptr);

private:
    // A copy of this converted to `type`.
    _variant_t Converted(VARTYPE type) const;
};
