/*
 * Builds, converts and hands over a VARIANT that owns its contents. The value constructors set the
 * tag together with the union member it selects, so the destructor's VariantClear frees the right
 * thing. Reads use the union directly when the tag already matches; otherwise they convert a copy
 * through Converted, leaving this value unchanged. Attach and Detach move ownership by copying the
 * raw struct and emptying the giver's tag.
 */
#include "platform/com/VariantT.h"

_variant_t::_variant_t(const VARIANT &source) { _com_util::CheckError(VariantCopy(this, &source)); }

_variant_t::_variant_t(VARIANT &source, bool copy)
{
    if (copy)
        _com_util::CheckError(VariantCopy(this, &source));
    else
        Attach(source);
}

_variant_t::_variant_t(short value, VARTYPE type)
{
    if (type != VT_I2 && type != VT_BOOL)
        _com_issue_error(E_INVALIDARG);
    vt = type;
    // Any nonzero value becomes VARIANT_TRUE: 5 is stored as -1, not as 5.
    if (type == VT_BOOL)
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    else
        iVal = value;
}

_variant_t::_variant_t(LONG value, VARTYPE type)
{
    if (type != VT_I4 && type != VT_ERROR && type != VT_BOOL)
        _com_issue_error(E_INVALIDARG);
    vt = type;
    if (type == VT_BOOL)
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    else if (type == VT_ERROR)
        scode = value;
    else
        lVal = value;
}

_variant_t::_variant_t(double value, VARTYPE type)
{
    if (type != VT_R8 && type != VT_DATE)
        _com_issue_error(E_INVALIDARG);
    vt = type;
    dblVal = value;
}

_variant_t::_variant_t(float value)
{
    vt = VT_R4;
    fltVal = value;
}

_variant_t::_variant_t(bool value)
{
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

_variant_t::_variant_t(BYTE value)
{
    vt = VT_UI1;
    bVal = value;
}

_variant_t::_variant_t(const _bstr_t &text)
{
    vt = VT_BSTR;
    bstrVal = text.copy();
}

_variant_t::_variant_t(const char *text) : _variant_t(_bstr_t(text)) {}

_variant_t::_variant_t(const OLECHAR *text) : _variant_t(_bstr_t(text)) {}

_variant_t::_variant_t(IDispatch *dispatch, bool addRef)
{
    vt = VT_DISPATCH;
    pdispVal = dispatch;
    if (dispatch && addRef)
        dispatch->AddRef();
}

_variant_t::_variant_t(IUnknown *unknown, bool addRef)
{
    vt = VT_UNKNOWN;
    punkVal = unknown;
    if (unknown && addRef)
        unknown->AddRef();
}

_variant_t &_variant_t::operator=(const VARIANT &source)
{
    // VariantCopy clears its destination first, so copying a value onto itself could free what is
    // about to be copied.
    if (&source != this)
        _com_util::CheckError(VariantCopy(this, &source));
    return *this;
}

_variant_t _variant_t::Converted(VARTYPE type) const
{
    _variant_t result;
    _com_util::CheckError(VariantChangeType(&result, this, 0, type));
    return result;
}

// A value that does not fit raises an error instead of being cut: a VT_I4 of 70000 exceeds 32767,
// so the conversion gives DISP_E_OVERFLOW.
_variant_t::operator short() const { return vt == VT_I2 ? iVal : Converted(VT_I2).iVal; }

_variant_t::operator LONG() const { return vt == VT_I4 ? lVal : Converted(VT_I4).lVal; }

_variant_t::operator double() const { return vt == VT_R8 ? dblVal : Converted(VT_R8).dblVal; }

_variant_t::operator float() const { return vt == VT_R4 ? fltVal : Converted(VT_R4).fltVal; }

_variant_t::operator bool() const { return (vt == VT_BOOL ? boolVal : Converted(VT_BOOL).boolVal) != VARIANT_FALSE; }

_variant_t::operator BYTE() const { return vt == VT_UI1 ? bVal : Converted(VT_UI1).bVal; }

_variant_t::operator _bstr_t() const
{
    if (vt == VT_BSTR)
        return _bstr_t(bstrVal, true);
    _variant_t converted = Converted(VT_BSTR);
    // The BSTR moves to the result without a copy; the null left behind keeps the destructor of
    // `converted` from freeing it too.
    return _bstr_t(std::exchange(converted.bstrVal, nullptr), false);
}

_variant_t::operator IDispatch *() const
{
    IDispatch *dispatch = vt == VT_DISPATCH ? pdispVal : Converted(VT_DISPATCH).pdispVal;
    if (dispatch)
        dispatch->AddRef();
    return dispatch;
}

_variant_t::operator IUnknown *() const
{
    IUnknown *unknown = vt == VT_UNKNOWN ? punkVal : Converted(VT_UNKNOWN).punkVal;
    if (unknown)
        unknown->AddRef();
    return unknown;
}

void _variant_t::Attach(VARIANT &source)
{
    VariantClear(this);
    // No reference is added and no BSTR copied, so emptying the source's tag is what leaves a
    // single owner.
    static_cast<VARIANT &>(*this) = source;
    source.vt = VT_EMPTY;
}

VARIANT _variant_t::Detach()
{
    // A plain VARIANT has no destructor, so the caller must clear the result or attach it to an
    // owner.
    VARIANT value = *this;
    vt = VT_EMPTY;
    return value;
}

VARIANT *_variant_t::GetAddress()
{
    VariantClear(this);
    return this;
}

void _variant_t::ChangeType(VARTYPE type, const _variant_t *source)
{
    _com_util::CheckError(VariantChangeType(this, source ? source : this, 0, type));
}
