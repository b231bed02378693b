#pragma once
// VARIANT, the tagged value of automation calls, with the variant types the system passes:
// EMPTY, I4 (and the other integers), BOOL, BSTR, DISPATCH, UNKNOWN, ERROR, arrays and BYREF.
// A VARIANT owns what it holds (a BSTR, an interface reference, an array) unless it is BYREF;
// VariantClear frees it. VarBstrCmp compares BSTRs as automation does.

#include "platform/com/Unknown.h"

struct SAFEARRAY;
struct IDispatch;
struct IRecordInfo;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_RECORD = 36,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    WORD wReserved1 = 0;
    WORD wReserved2 = 0;
    WORD wReserved3 = 0;
    union {
        LONGLONG llVal;
        ULONGLONG ullVal;
        LONG lVal;
        ULONG ulVal;
        BYTE bVal;
        char cVal;
        std::int16_t iVal;
        WORD uiVal;
        INT intVal;
        UINT uintVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown *punkVal;
        IDispatch *pdispVal;
        SAFEARRAY *parray;
        BYTE *pbVal;
        std::int16_t *piVal;
        LONG *plVal;
        ULONG *pulVal;
        INT *pintVal;
        UINT *puintVal;
        double *pdblVal;
        VARIANT_BOOL *pboolVal;
        SCODE *pscode;
        BSTR *pbstrVal;
        IUnknown **ppunkVal;
        IDispatch **ppdispVal;
        SAFEARRAY **pparray;
        VARIANT *pvarVal;
        void *byref;
        struct {
            void *pvRecord;
            IRecordInfo *pRecInfo;
        } record;
    };
    VARIANT() : llVal(0) {}
};
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT *;

struct DISPPARAMS {
    VARIANTARG *rgvarg = nullptr; // arguments in reverse order: the last one first
    DISPID *rgdispidNamedArgs = nullptr;
    UINT cArgs = 0;
    UINT cNamedArgs = 0;
};

struct EXCEPINFO {
    WORD wCode = 0;
    WORD wReserved = 0;
    BSTR bstrSource = nullptr;
    BSTR bstrDescription = nullptr;
    BSTR bstrHelpFile = nullptr;
    DWORD dwHelpContext = 0;
    void *pvReserved = nullptr;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO *) = nullptr;
    SCODE scode = 0;
};

void VariantInit(VARIANT *value);
HRESULT VariantClear(VARIANT *value);
// A deep copy: BSTRs and arrays are copied, interfaces get a reference. `dest` is cleared first.
HRESULT VariantCopy(VARIANT *dest, const VARIANT *source);
// As VariantCopy, following one BYREF level to the value it points at (E_POINTER when the
// reference is null).
HRESULT VariantCopyInd(VARIANT *dest, const VARIANT *source);
// Converts `source` to `type` into `dest` (which may be `source`): between the integers, BOOL,
// the reals, BSTR (decimal text; "True"/"False" for BOOL), DISPATCH and UNKNOWN (through
// QueryInterface) and EMPTY (zero, an empty text). DISP_E_TYPEMISMATCH when no conversion
// exists, DISP_E_OVERFLOW when the value does not fit, E_POINTER when `source` is BYREF with a
// null reference (nothing is read through it).
constexpr WORD VARIANT_NOVALUEPROP = 0x1;
HRESULT VariantChangeType(VARIANT *dest, const VARIANT *source, WORD flags, VARTYPE type);

// Compares two BSTRs (null counts as empty) by UTF-16 units; NORM_IGNORECASE folds ASCII case.
constexpr HRESULT VARCMP_LT = 0;
constexpr HRESULT VARCMP_EQ = 1;
constexpr HRESULT VARCMP_GT = 2;
constexpr HRESULT VARCMP_NULL = 3;
constexpr ULONG NORM_IGNORECASE = 0x1;
HRESULT VarBstrCmp(BSTR left, BSTR right, LCID locale, ULONG flags);

// The size in bytes of a number of type `vt` (the integers, reals, BOOL, ERROR, DATE); 0 for
// every other type.
std::size_t PlainValueSize(VARTYPE vt);

// A VARIANT that clears itself.
class CComVariant : public VARIANT {
public:
    CComVariant() = default;
    CComVariant(const VARIANT &other) { VariantCopy(this, &other); }
    CComVariant(const CComVariant &other) : VARIANT() { VariantCopy(this, &other); }
    // Takes the value over and leaves `other` empty: a list of values grows without copying them.
    CComVariant(CComVariant &&other) noexcept : VARIANT(other) { other.vt = VT_EMPTY; }
    CComVariant(LONG value)
    {
        vt = VT_I4;
        lVal = value;
    }
    CComVariant(bool value)
    {
        vt = VT_BOOL;
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    }
    CComVariant(const char *text) : CComVariant(std::string_view(text)) {}
    CComVariant(std::string_view text)
    {
        vt = VT_BSTR;
        bstrVal = Utf8ToBstr(text);
    }
    CComVariant(IDispatch *dispatch);
    CComVariant(IUnknown *unknown)
    {
        vt = VT_UNKNOWN;
        punkVal = unknown;
        if (unknown)
            unknown->AddRef();
    }
    ~CComVariant() { VariantClear(this); }
    CComVariant &operator=(const CComVariant &other)
    {
        if (this != &other)
            VariantCopy(this, &other);
        return *this;
    }
    CComVariant &operator=(CComVariant &&other) noexcept
    {
        if (this != &other) {
            VariantClear(this);
            static_cast<VARIANT &>(*this) = other;
            other.vt = VT_EMPTY;
        }
        return *this;
    }
    void Clear() { VariantClear(this); }
    // Hands the value over to `dest` (uninitialised or empty) and leaves this empty.
    void Detach(VARIANT *dest)
    {
        *dest = *static_cast<VARIANT *>(this);
        vt = VT_EMPTY;
    }
};
