/*
 * Converts GUIDs to and from their braced text form; the UTF-16 entry points wrap the two UTF-8
 * functions, and the IID parser wraps the CLSID one.
 */
#include "platform/com/ComTypes.h"

#include "platform/win/TextConversion.h"

#include <cstdio>

std::string GuidToString(REFGUID guid)
{
    // Two braces, four hyphens and 32 hex digits make 38 characters, plus the terminator.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                  guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                  guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

std::optional<GUID> GuidFromString(std::string_view text) { return platform::com::detail::ParseGuid(text); }

int StringFromGUID2(REFGUID guid, LPOLESTR text, int size)
{
    const std::u16string wide = Utf8ToUtf16(GuidToString(guid));
    // The count includes the terminator, so the buffer needs 39 units; a smaller one stays
    // untouched.
    if (!text || size < static_cast<int>(wide.size()) + 1)
        return 0;
    std::copy(wide.begin(), wide.end(), text);
    text[wide.size()] = 0;
    return static_cast<int>(wide.size()) + 1;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID *clsid)
{
    if (!clsid)
        return E_POINTER;
    // Null text is accepted as GUID_NULL; text that does not parse leaves *clsid unchanged.
    const auto guid = text ? GuidFromString(Utf16ToUtf8(text)) : std::optional<GUID>(GUID_NULL);
    if (!guid)
        return CO_E_CLASSSTRING;
    *clsid = *guid;
    return S_OK;
}

HRESULT IIDFromString(LPCOLESTR text, IID *iid)
{
    const HRESULT hr = CLSIDFromString(text, iid);
    return hr == CO_E_CLASSSTRING ? E_INVALIDARG : hr;
}
