#pragma once
// The data of Extended MAPI as a mail client's MAPI library hands it out, in the project's own
// declarations: property tags and values, tag arrays, rows and row sets, the flags and result
// codes that callers pass and test. Every property array and row set a library returns is memory
// of that library, freed with its MAPIFreeBuffer.

#include "platform/com/ComTypes.h"

#include <cstddef>

// A property tag: the property's id in the high word, its type in the low word.
constexpr ULONG PROP_TAG(ULONG type, ULONG id) { return (id << 16) | type; }
constexpr ULONG PROP_TYPE(ULONG tag) { return tag & 0xFFFFu; }
constexpr ULONG PROP_ID(ULONG tag) { return tag >> 16; }

// Property types.
constexpr ULONG PT_ERROR = 0x000A; // the value could not be supplied: Value.err says why
constexpr ULONG PT_BOOLEAN = 0x000B;
constexpr ULONG PT_OBJECT = 0x000D;
constexpr ULONG PT_STRING8 = 0x001E; // narrow text in the thread's code page
constexpr ULONG PT_UNICODE = 0x001F;
constexpr ULONG PT_BINARY = 0x0102;

// Property tags.
constexpr ULONG PR_DISPLAY_NAME_A = 0x3001001E;
constexpr ULONG PR_DISPLAY_NAME_W = 0x3001001F;
constexpr ULONG PR_DEFAULT_PROFILE = 0x3D04000B;
constexpr ULONG PR_ENTRYID = 0x0FFF0102;
constexpr ULONG PR_STORE_ENTRYID = 0x0FFB0102;
constexpr ULONG PR_DEFAULT_STORE = 0x3400000B;
constexpr ULONG PR_IPM_SUBTREE_ENTRYID = 0x35E00102;
constexpr ULONG PR_IPM_CONTACT_ENTRYID = 0x36D10102;
constexpr ULONG PR_CONTAINER_CLASS_W = 0x3613001F;
constexpr ULONG PR_CONTAINER_HIERARCHY = 0x360E000D;
constexpr ULONG PR_SUBFOLDERS = 0x360A000B;
constexpr ULONG PR_GIVEN_NAME_W = 0x3A06001F;
constexpr ULONG PR_SURNAME_W = 0x3A11001F;
constexpr ULONG PR_HOME_TELEPHONE_NUMBER_W = 0x3A09001F;
constexpr ULONG PR_BUSINESS_TELEPHONE_NUMBER_W = 0x3A08001F;
constexpr ULONG PR_PRIMARY_TELEPHONE_NUMBER_W = 0x3A1A001F;
constexpr ULONG PR_MOBILE_TELEPHONE_NUMBER_W = 0x3A1C001F;
constexpr ULONG PR_OTHER_TELEPHONE_NUMBER_W = 0x3A1F001F;

// Result codes.
constexpr HRESULT MAPI_E_CALL_FAILED = E_FAIL;
constexpr HRESULT MAPI_E_NOT_ENOUGH_MEMORY = E_OUTOFMEMORY;
constexpr HRESULT MAPI_E_INVALID_PARAMETER = E_INVALIDARG;
constexpr HRESULT MAPI_E_INTERFACE_NOT_SUPPORTED = E_NOINTERFACE;
constexpr HRESULT MAPI_E_NO_ACCESS = E_ACCESSDENIED;
constexpr HRESULT MAPI_E_NO_SUPPORT = MakeHResult(0x80040102u);
constexpr HRESULT MAPI_E_BUSY = MakeHResult(0x8004010Bu);
constexpr HRESULT MAPI_E_NOT_FOUND = MakeHResult(0x8004010Fu);
constexpr HRESULT MAPI_E_LOGON_FAILED = MakeHResult(0x80040111u);
constexpr HRESULT MAPI_E_FAILONEPROVIDER = MakeHResult(0x8004011Du);
constexpr HRESULT MAPI_E_NOT_INITIALIZED = MakeHResult(0x80040605u);
// A warning: the call succeeded, but some values are PT_ERROR values.
constexpr HRESULT MAPI_W_ERRORS_RETURNED = MakeHResult(0x00040380u);

// Object types that OpenEntry reports.
constexpr ULONG MAPI_FOLDER = 3;

// Flags.
constexpr ULONG TBL_NOADVANCE = 0x1;     // QueryRows: the table's position stays where it was
constexpr ULONG MAPI_NEW_SESSION = 0x2;  // MAPILogonEx
constexpr ULONG MAPI_EXTENDED = 0x20;    // MAPILogonEx
constexpr ULONG MAPI_NO_MAIL = 0x8000;   // MAPILogonEx
constexpr ULONG MDB_NO_DIALOG = 0x1;     // OpenMsgStore
constexpr ULONG MDB_NO_MAIL = 0x80;      // OpenMsgStore

// An entry identifier is an opaque run of bytes.
using ENTRYID = BYTE;
using LPENTRYID = ENTRYID *;

struct SBinary {
    ULONG cb;
    BYTE *lpb;
};

union _PV {
    unsigned short int b; // PT_BOOLEAN
    LPSTR lpszA;          // PT_STRING8
    LPWSTR lpszW;         // PT_UNICODE
    SBinary bin;          // PT_BINARY
    SCODE err;            // PT_ERROR
    LONG x;               // the place of a value of no type above
};

struct SPropValue {
    ULONG ulPropTag;
    ULONG dwAlignPad;
    _PV Value;
};
using LPSPropValue = SPropValue *;

// Arrays that end in a run of elements: a caller sizes the block for its count.
struct SPropTagArray {
    ULONG cValues;
    ULONG aulPropTag[1];
};
using LPSPropTagArray = SPropTagArray *;

// A tag array of N tags on the caller's stack, handed over with `Tags()`.
template <ULONG N> struct SSizedPropTagArray {
    ULONG cValues = N;
    ULONG aulPropTag[N];
    LPSPropTagArray Tags() { return reinterpret_cast<LPSPropTagArray>(this); }
};

struct SRow {
    ULONG ulAdrEntryPad;
    ULONG cValues;
    LPSPropValue lpProps;
};

struct SRowSet {
    ULONG cRows;
    SRow aRow[1];
};
using LPSRowSet = SRowSet *;

// The bytes of a row set of `rows` rows.
constexpr std::size_t CbNewSRowSet(ULONG rows) { return offsetof(SRowSet, aRow) + rows * sizeof(SRow); }
