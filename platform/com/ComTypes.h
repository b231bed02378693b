/*
 * Defines the vocabulary that the COM layer shares: a comparable and hashable GUID, its text
 * parser, and the numeric constants passed to and returned from COM calls. Identifier texts in
 * source go through MakeGuid to ParseGuid during compilation, so a GUID constant costs no parsing
 * at run time. The constants are plain integers; some are bits to be combined and others are whole
 * values to be compared.
 */
#pragma once
// The scalar types, identifiers and result codes of the COM layer: GUIDs (with a compile-time
// parser for "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" texts), dispatch ids, class contexts and the
// HRESULTs that callers test.

#include "platform/win/Bstr.h"
#include "platform/win/Types.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The members take 4, 2, 2 and 8 bytes, 16 together without padding. The first three are numbers
// in the machine's byte order, while Data4 is a byte sequence kept in the order of the text.
struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};

    friend constexpr bool operator==(const GUID &a, const GUID &b)
    {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i])
                return false;
        return true;
    }
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID &;
using REFIID = const IID &;
using REFCLSID = const CLSID &;

namespace platform::com::detail {
// Returns -1 for a character that is no hexadecimal digit, a hyphen included, which is how
// ParseGuid notices bad text.
constexpr int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", with or without braces.
constexpr std::optional<GUID> ParseGuid(std::string_view text)
{
    // 38 characters are the 36 of the bare form and two braces. Text with only one brace keeps its
    // length and fails the next check.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    // The length is tested first, so the fixed positions that follow are within the text.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    std::uint8_t bytes[16] = {};
    int count = 0;
    // Each pass reads two digits. The groups have 8, 4, 4, 4 and 12 digits, all even, so a pair
    // never straddles a hyphen and the second read stays inside the text. The 32 digits fill
    // exactly 16 bytes.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            continue;
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[++i]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[count++] = static_cast<std::uint8_t>(high * 16 + low);
    }
    GUID guid;
    // Shifting puts the first byte of the text highest whatever the machine's byte order:
    // "1B9C89A2" gives the bytes 1B, 9C, 89, A2 and so Data1 = 0x1B9C89A2.
    guid.Data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
                 bytes[3];
    guid.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    guid.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    // The fourth and fifth groups run on as one sequence here: bytes 8 and 9 come from the
    // four-digit group, bytes 10 to 15 from the last.
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = bytes[8 + i];
    return guid;
}
} // namespace platform::com::detail

// A GUID from its text at compile time; a malformed text does not compile.
consteval GUID MakeGuid(const char *text)
{
    const auto guid = platform::com::detail::ParseGuid(text);
    // A throw cannot be part of a constant expression, so reaching it during the consteval call is
    // what stops the compilation.
    if (!guid)
        throw "malformed GUID text";
    return *guid;
}

inline constexpr GUID GUID_NULL{};
inline constexpr IID IID_NULL{};

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

// "{1B9C89A2-545D-4C08-86B9-07065EB25A2F}": upper-case hexadecimal digits in braces.
std::string GuidToString(REFGUID guid);
// Accepts the text with or without braces, in either letter case.
std::optional<GUID> GuidFromString(std::string_view text);

// Lets a GUID be the key of the unordered containers. It reads the same members as operator==, so
// equal GUIDs hash alike; a member added to one must be considered in the other.
template <> struct std::hash<GUID> {
    std::size_t operator()(const GUID &guid) const noexcept
    {
        // Data1 takes bits 0 to 31, Data2 bits 32 to 47 and Data3 bits 48 to 63, so they do not
        // overlap. The shifts need a 64-bit size_t.
        std::size_t value = guid.Data1 ^ (std::size_t(guid.Data2) << 32) ^ (std::size_t(guid.Data3) << 48);
        // Multiplying before each addition makes the position of a byte count, not just its value;
        // overflow simply wraps, as the type is unsigned.
        for (auto byte : guid.Data4)
            value = value * 131 + byte;
        return value;
    }
};

using LPOLESTR = OLECHAR *;
using LPCOLESTR = const OLECHAR *;
// Writes the braced text and its terminating zero; returns the characters written with the
// terminator, or 0 when `size` is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR text, int size);
HRESULT CLSIDFromString(LPCOLESTR text, CLSID *clsid);
HRESULT IIDFromString(LPCOLESTR text, IID *iid);

using VARIANT_BOOL = std::int16_t;
// True is -1, with all bits set, so a C++ true stored directly becomes 1 and does not equal
// VARIANT_TRUE. Testing against VARIANT_FALSE accepts both.
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;
using DISPID = LONG;
using MEMBERID = DISPID;
using LCID = DWORD;
using SCODE = LONG;
using DATE = double;
using VARTYPE = std::uint16_t;
using ULONG_PTR = std::uintptr_t;

constexpr LCID LOCALE_USER_DEFAULT = 0x400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x800;

// These are bits, so a call may combine them: method and property get together are 0x3.
constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
// Names the argument that carries the new value in a property put; it is not the id of a member.
constexpr DISPID DISPID_PROPERTYPUT = -3;

// Class contexts and class-object registration flags.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
// The combined contexts are masks: CLSCTX_INPROC is 0x3, CLSCTX_SERVER 0x15 and CLSCTX_ALL 0x17.
// Test them for a common bit, not for equality.
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER |
                             CLSCTX_REMOTE_SERVER;
// Being 0, single use cannot be found with a bit test; it is the absence of the other use flags.
constexpr DWORD REGCLS_SINGLEUSE = 0;
constexpr DWORD REGCLS_MULTIPLEUSE = 1;
constexpr DWORD REGCLS_MULTI_SEPARATE = 2;
constexpr DWORD REGCLS_SUSPENDED = 4;

// Also 0, so the choice of apartment is read from the COINIT_APARTMENTTHREADED bit.
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// Result codes.
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154u);
constexpr HRESULT REGDB_E_READREGDB = MakeHResult(0x80040150u);
constexpr HRESULT REGDB_E_WRITEREGDB = MakeHResult(0x80040151u);
constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHResult(0x80040200u);
constexpr HRESULT CONNECT_E_ADVISELIMIT = MakeHResult(0x80040201u);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHResult(0x80040202u);
constexpr HRESULT CO_E_NOTINITIALIZED = MakeHResult(0x800401F0u);
constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3u);
constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9u);
constexpr HRESULT CO_E_OBJNOTCONNECTED = MakeHResult(0x800401FDu);
constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = MakeHResult(0x80080005u);
constexpr HRESULT RPC_E_CHANGED_MODE = MakeHResult(0x80010106u);
constexpr HRESULT RPC_E_DISCONNECTED = MakeHResult(0x80010108u);
constexpr HRESULT RPC_E_WRONG_THREAD = MakeHResult(0x8001010Eu);
// CoWaitForMultipleHandles: none of the handles was signalled within the time given.
constexpr HRESULT RPC_S_CALLPENDING = MakeHResult(0x80010115u);
// The call did not end within the time the caller gave it.
constexpr HRESULT RPC_E_TIMEOUT = MakeHResult(0x8001011Fu);
// The RPC server is unavailable: the process that held the object has gone.
constexpr HRESULT RPC_S_SERVER_UNAVAILABLE_HR = MakeHResult(0x800706BAu);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHResult(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResult(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006u);
constexpr HRESULT DISP_E_NONAMEDARGS = MakeHResult(0x80020007u);
constexpr HRESULT DISP_E_BADVARTYPE = MakeHResult(0x80020008u);
constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = MakeHResult(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = MakeHResult(0x8002000Bu);
constexpr HRESULT DISP_E_ARRAYISLOCKED = MakeHResult(0x8002000Du);
constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000Eu);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MakeHResult(0x8002000Fu);
constexpr HRESULT TYPE_E_LIBNOTREGISTERED = MakeHResult(0x8002801Du);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MakeHResult(0x8002802Bu);
// Has the same value as CONNECT_E_ADVISELIMIT, so the two cannot both be cases of one switch, and
// only the call that returned the code tells which is meant.
constexpr HRESULT SELFREG_E_CLASS = MakeHResult(0x80040201u);
