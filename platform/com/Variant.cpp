/*
 * Implements the VARIANT operations: clearing, deep copying, following references, converting
 * between types and comparing strings. A conversion first reduces a BYREF source to a borrowed
 * value, then builds the result in a local VARIANT, and touches the destination once that has
 * succeeded, so a failed conversion leaves the destination as it was. Numbers pass through one
 * common form (SNumber) on their way to a target type, and text is parsed into that same route.
 * Ownership follows the type tag: without VT_BYREF the variant owns its string, array, interface
 * reference or record, while with it the variant merely points at storage held elsewhere.
 */
#include "platform/com/Variant.h"

#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"

#include <charconv>
#include <cmath>
#include <limits>

void VariantInit(VARIANT *value)
{
    if (value)
        *value = VARIANT();
}

// Releases what the variant owns and leaves it empty, so clearing it a second time frees nothing
// twice.
HRESULT VariantClear(VARIANT *value)
{
    if (!value)
        return E_INVALIDARG;
    // A BYREF variant owns nothing it points at, so it is just reset.
    if (!(value->vt & VT_BYREF)) {
        if (value->vt & VT_ARRAY) {
            // When the array cannot be destroyed, the variant keeps its tag and pointer instead of
            // being reset, so the array is not lost.
            const HRESULT hr = SafeArrayDestroy(value->parray);
            if (FAILED(hr))
                return hr;
        } else if (value->vt == VT_BSTR) {
            SysFreeString(value->bstrVal);
        } else if ((value->vt == VT_UNKNOWN || value->vt == VT_DISPATCH) && value->punkVal) {
            value->punkVal->Release();
        } else if (value->vt == VT_RECORD && value->record.pRecInfo) {
            // The order matters: the record information has to release the fields before their
            // memory goes, and its own reference is dropped last because it does that work.
            value->record.pRecInfo->RecordClear(value->record.pvRecord);
            ::operator delete(value->record.pvRecord);
            value->record.pRecInfo->Release();
        }
    }
    VariantInit(value);
    return S_OK;
}

namespace {

// A deep copy of `source` (not BYREF) into the empty `dest`.
HRESULT CopyValue(VARIANT *dest, const VARIANT *source)
{
    // Starting from a bitwise copy settles plain values and null pointers; the branches below
    // replace or add a reference to what must not be shared. `dest` is written at the end, so a
    // failure leaves it untouched.
    VARIANT copy = *source;
    if (source->vt & VT_ARRAY) {
        const HRESULT hr = SafeArrayCopy(source->parray, &copy.parray);
        if (FAILED(hr))
            return hr;
    } else if (source->vt == VT_BSTR && source->bstrVal) {
        // The explicit length keeps embedded null characters, which a copy up to the terminator
        // would cut off.
        copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        if (!copy.bstrVal)
            return E_OUTOFMEMORY;
    } else if ((source->vt == VT_UNKNOWN || source->vt == VT_DISPATCH) && source->punkVal) {
        source->punkVal->AddRef();
    } else if (source->vt == VT_RECORD && source->record.pRecInfo) {
        ULONG size = 0;
        source->record.pRecInfo->GetSize(&size);
        copy.record.pvRecord = ::operator new(size);
        // The new memory holds garbage until RecordInit; RecordCopy releases what the destination
        // held, so it needs initialized fields. The AddRef below balances the Release in
        // VariantClear.
        source->record.pRecInfo->RecordInit(copy.record.pvRecord);
        source->record.pRecInfo->RecordCopy(source->record.pvRecord, copy.record.pvRecord);
        source->record.pRecInfo->AddRef();
    }
    *dest = copy;
    return S_OK;
}

// The value a BYREF variant points at, as a non-owning VARIANT; E_POINTER when it points nowhere
// (a caller's mistake, or a peer's that would crash this process).
HRESULT Dereference(const VARIANT &source, VARIANT &value)
{
    if (!(source.vt & VT_BYREF)) {
        value = source;
        return S_OK;
    }
    if (!source.byref)
        return E_POINTER;
    const VARTYPE type = source.vt & ~VT_BYREF;
    if (type == VT_VARIANT) // one level only: a chain of them could also be a loop
        return source.pvarVal->vt == (VT_BYREF | VT_VARIANT) ? E_INVALIDARG : Dereference(*source.pvarVal, value);
    // The result borrows the pointed-at value: no reference is added and no string copied, so it
    // must be deep-copied to be kept and must not be cleared.
    value.vt = type;
    if (type & VT_ARRAY)
        value.parray = *source.pparray;
    else {
        switch (type) {
        case VT_I1:
        case VT_UI1:
            value.bVal = *source.pbVal;
            break;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            value.iVal = *source.piVal;
            break;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_DATE:
            // Eight bytes are moved as they are, so a double or date keeps its bit pattern under
            // its own tag.
            value.llVal = *static_cast<LONGLONG *>(source.byref);
            break;
        case VT_BSTR:
        case VT_UNKNOWN:
        case VT_DISPATCH:
            // All three types are a single pointer, so reading the pointer itself serves each of
            // them.
            value.byref = *static_cast<void **>(source.byref);
            break;
        default:
            // Remaining types are read as four bytes, which carries VT_R4 as its bit pattern just
            // like VT_I4.
            value.lVal = *source.plVal;
            break;
        }
    }
    return S_OK;
}

// Types that NumberOf can read. VT_EMPTY counts as 0 and VT_ERROR as its 32-bit code; VT_DATE is
// left out, so a date converts to no other type here.
bool IsNumeric(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_UI8:
    case VT_R4:
    case VT_R8:
    case VT_BOOL:
    case VT_ERROR:
    case VT_EMPTY:
        return true;
    default:
        return false;
    }
}

// The numeric value of a numeric variant as a double (exact for every 32-bit integer) and, for
// the 64-bit integers, exactly.
struct SNumber {
    // Tells NumberTo that no rounding is needed and NumberText to print without a fraction.
    bool integral;
    long double value;
};

SNumber NumberOf(const VARIANT &v)
{
    switch (v.vt) {
    case VT_I1:
        return {true, static_cast<long double>(v.cVal)};
    case VT_UI1:
        return {true, static_cast<long double>(v.bVal)};
    case VT_I2:
    case VT_BOOL:
        return {true, static_cast<long double>(v.iVal)};
    case VT_UI2:
        return {true, static_cast<long double>(v.uiVal)};
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
        return {true, static_cast<long double>(v.lVal)};
    case VT_UI4:
    case VT_UINT:
        return {true, static_cast<long double>(v.ulVal)};
    case VT_I8:
        return {true, static_cast<long double>(v.llVal)};
    case VT_UI8:
        return {true, static_cast<long double>(v.ullVal)};
    case VT_R4:
        return {false, v.fltVal};
    case VT_R8:
        return {false, v.dblVal};
    default:
        // Reached by VT_EMPTY among the types IsNumeric accepts.
        return {true, 0};
    }
}

// Range test to run before narrowing, since casting an out-of-range value is undefined. NaN fails
// both comparisons and so does not fit.
template <class T> bool Fits(long double value)
{
    return value >= static_cast<long double>(std::numeric_limits<T>::lowest()) &&
           value <= static_cast<long double>(std::numeric_limits<T>::max());
}

// Integers round half to even, as automation does.
HRESULT NumberTo(long double value, bool integral, VARTYPE type, VARIANT &out)
{
    // Relies on the default rounding mode: 2.5 becomes 2 and 3.5 becomes 4. The range is tested
    // after rounding, so for VT_UI1 255.4 gives 255, while 255.5 rounds to 256 and overflows.
    const long double rounded = integral ? value : std::nearbyint(value);
    // The tag is set before the value is known to fit, so on failure `out` holds no usable value
    // and the caller must discard it.
    out.vt = type;
    switch (type) {
    case VT_I1:
        return Fits<signed char>(rounded) ? (out.cVal = static_cast<char>(rounded), S_OK) : DISP_E_OVERFLOW;
    case VT_UI1:
        return Fits<BYTE>(rounded) ? (out.bVal = static_cast<BYTE>(rounded), S_OK) : DISP_E_OVERFLOW;
    case VT_I2:
        return Fits<std::int16_t>(rounded) ? (out.iVal = static_cast<std::int16_t>(rounded), S_OK) : DISP_E_OVERFLOW;
    case VT_UI2:
        return Fits<WORD>(rounded) ? (out.uiVal = static_cast<WORD>(rounded), S_OK) : DISP_E_OVERFLOW;
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
        return Fits<LONG>(rounded) ? (out.lVal = static_cast<LONG>(rounded), S_OK) : DISP_E_OVERFLOW;
    case VT_UI4:
    case VT_UINT:
        return Fits<ULONG>(rounded) ? (out.ulVal = static_cast<ULONG>(rounded), S_OK) : DISP_E_OVERFLOW;
    case VT_I8:
        return Fits<LONGLONG>(rounded) ? (out.llVal = static_cast<LONGLONG>(rounded), S_OK) : DISP_E_OVERFLOW;
    case VT_UI8:
        return Fits<ULONGLONG>(rounded) ? (out.ullVal = static_cast<ULONGLONG>(rounded), S_OK) : DISP_E_OVERFLOW;
    case VT_R4:
        return Fits<float>(value) ? (out.fltVal = static_cast<float>(value), S_OK) : DISP_E_OVERFLOW;
    case VT_R8:
        out.dblVal = static_cast<double>(value);
        return S_OK;
    case VT_BOOL:
        // Tests the unrounded value, so 0.4 is true although it would round to 0.
        out.boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

std::string NumberText(const VARIANT &v)
{
    if (v.vt == VT_BOOL)
        return v.boolVal ? "True" : "False";
    if (v.vt == VT_EMPTY)
        return "";
    const SNumber number = NumberOf(v);
    if (number.integral) {
        // Values above the signed 64-bit maximum would not survive the cast below, so this type
        // prints from its own field.
        if (v.vt == VT_UI8)
            return std::to_string(v.ullVal);
        return std::to_string(static_cast<LONGLONG>(number.value));
    }
    char text[64];
    const double value = static_cast<double>(number.value);
    // Writes the shortest text that reads back as the same double, independent of locale: 0.5
    // gives "0.5".
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// Trims spaces and tabs, then parses the text as a floating-point number and lets NumberTo round
// and check the range: " 2.5 " to VT_I4 gives 2. For VT_BOOL the listed words are tried first, and
// other text must be a number, so "5" is true.
HRESULT TextTo(BSTR text, VARTYPE type, VARIANT &out)
{
    std::string narrow = BstrToUtf8(text);
    const auto first = narrow.find_first_not_of(" \t");
    const auto last = narrow.find_last_not_of(" \t");
    narrow = first == std::string::npos ? "" : narrow.substr(first, last - first + 1);
    if (type == VT_BOOL) {
        if (narrow == "True" || narrow == "true" || narrow == "TRUE" || narrow == "#TRUE#")
            return NumberTo(1, true, type, out);
        if (narrow == "False" || narrow == "false" || narrow == "FALSE" || narrow == "#FALSE#")
            return NumberTo(0, true, type, out);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    // The whole text has to be consumed: "12abc" is a mismatch, not 12, and so is empty or blank
    // text.
    if (narrow.empty() || error != std::errc() || end != narrow.data() + narrow.size())
        return DISP_E_TYPEMISMATCH;
    return NumberTo(value, false, type, out);
}

// Asks the object for the wanted interface; the reference QueryInterface returns becomes owned by
// `out`. A null pointer converts successfully to a null pointer of the new type.
HRESULT InterfaceTo(IUnknown *unknown, VARTYPE type, VARIANT &out)
{
    out.vt = type;
    out.punkVal = nullptr;
    if (!unknown)
        return S_OK;
    const HRESULT hr =
        unknown->QueryInterface(type == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, reinterpret_cast<void **>(&out.punkVal));
    if (FAILED(hr)) {
        // Keeps `out` from claiming to hold an interface it did not get.
        out.vt = VT_EMPTY;
        return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

// Expects `source` already dereferenced and `out` freshly constructed. The order of the tests
// matters: the equal-type copy comes first and is the way through for types without a conversion,
// such as records and dates.
HRESULT Convert(const VARIANT &source, VARTYPE type, VARIANT &out)
{
    if (source.vt == type)
        return CopyValue(&out, &source);
    // VT_VARIANT as a target accepts whatever is there, so the result keeps the source's own type.
    if (type == VT_VARIANT)
        return CopyValue(&out, &source);
    // `out` is already empty, so there is nothing to write.
    if (type == VT_EMPTY)
        return S_OK;
    if (type == VT_BSTR) {
        if (!IsNumeric(source.vt))
            return DISP_E_TYPEMISMATCH;
        out.vt = VT_BSTR;
        out.bstrVal = Utf8ToBstr(NumberText(source));
        return out.bstrVal ? S_OK : E_OUTOFMEMORY;
    }
    if (type == VT_DISPATCH || type == VT_UNKNOWN) {
        if (source.vt == VT_DISPATCH || source.vt == VT_UNKNOWN)
            return InterfaceTo(source.punkVal, type, out);
        // An empty variant becomes a null interface pointer; numbers and strings are refused.
        return source.vt == VT_EMPTY ? InterfaceTo(nullptr, type, out) : DISP_E_TYPEMISMATCH;
    }
    if (source.vt == VT_BSTR)
        return TextTo(source.bstrVal, type, out);
    if (IsNumeric(source.vt)) {
        const SNumber number = NumberOf(source);
        return NumberTo(number.value, number.integral, type, out);
    }
    return DISP_E_TYPEMISMATCH;
}

} // namespace

HRESULT VariantCopy(VARIANT *dest, const VARIANT *source)
{
    if (!dest || !source)
        return E_INVALIDARG;
    if (dest == source)
        return S_OK;
    VARIANT copy;
    // A BYREF source is copied as a reference, so both variants then point at the same storage;
    // VariantCopyInd is the one that copies the value behind it.
    const HRESULT hr = (source->vt & VT_BYREF) ? (copy = *source, S_OK) : CopyValue(&copy, source);
    if (FAILED(hr))
        return hr;
    // The old content goes only after the copy exists, so `source` may lie inside something `dest`
    // owns.
    VariantClear(dest);
    *dest = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT *dest, const VARIANT *source)
{
    if (!dest || !source)
        return E_INVALIDARG;
    VARIANT value;
    HRESULT hr = Dereference(*source, value);
    if (FAILED(hr))
        return hr;
    VARIANT copy;
    // `value` merely borrows from the source, so this deep copy is what gives the result its own
    // string, array or reference.
    hr = CopyValue(&copy, &value);
    if (FAILED(hr))
        return hr;
    if (dest != source)
        VariantClear(dest);
    *dest = copy;
    return S_OK;
}

HRESULT VariantChangeType(VARIANT *dest, const VARIANT *source, WORD, VARTYPE type)
{
    if (!dest || !source)
        return E_INVALIDARG;
    // Array elements are not converted: VT_ARRAY|VT_I4 can be copied to the same type, but asking
    // for VT_ARRAY|VT_R8 is a mismatch. The comparison uses the source's type before any reference
    // is followed.
    if ((type & (VT_BYREF | VT_ARRAY)) && type != source->vt)
        return DISP_E_TYPEMISMATCH;
    VARIANT value;
    VARIANT converted;
    HRESULT hr = Dereference(*source, value);
    if (SUCCEEDED(hr))
        hr = Convert(value, type, converted);
    if (FAILED(hr))
        return hr;
    VariantClear(dest); // may be `source`: the conversion is complete by now
    *dest = converted;
    return S_OK;
}

// Compares UTF-16 units by value and ignores the locale. NORM_IGNORECASE folds just A to Z: "B"
// sorts before "a" without it and after "a" with it.
HRESULT VarBstrCmp(BSTR left, BSTR right, LCID, ULONG flags)
{
    const std::u16string_view a = BstrView(left);
    const std::u16string_view b = BstrView(right);
    const auto fold = [flags](char16_t c) {
        return (flags & NORM_IGNORECASE) && c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
    };
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const char16_t x = fold(a[i]);
        const char16_t y = fold(b[i]);
        if (x != y)
            return x < y ? VARCMP_LT : VARCMP_GT;
    }
    // One string is a prefix of the other here, so the shorter sorts first: "ab" before "abc".
    if (a.size() == b.size())
        return VARCMP_EQ;
    return a.size() < b.size() ? VARCMP_LT : VARCMP_GT;
}

// Byte size of a value that can be copied as flat bytes. 0 means the type is not one of these, as
// for strings, interfaces, records and any type carrying VT_ARRAY or VT_BYREF, so callers must
// treat 0 as "not plain" and not as a length.
std::size_t PlainValueSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    case VT_R4:
    case VT_HRESULT:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
        return 8;
    default:
        return 0;
    }
}
