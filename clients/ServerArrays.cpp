/*
 * Copies what a server array holds into vectors of plain values that outlive the array.
 * ServerArrayBounds is the gate for both kinds of array: the string readers call it directly, the
 * record readers reach it through ReadServerRecords. An array that fails it yields an empty
 * vector, so a caller cannot tell a wrong array from an empty one.
 */
#include "clients/ServerArrays.h"

#include "platform/com/SafeArray.h"
#include "platform/win/Bstr.h"

bool ServerArrayBounds(SAFEARRAY *array, VARTYPE type, LONG &lower, LONG &upper, const GUID *record)
{
    VARTYPE actual = VT_EMPTY;
    if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetVartype(array, &actual)) ||
        actual != type || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper)))
        return false;
    // VT_RECORD does not say which structure the elements have, so the record's GUID decides.
    // Without this check another record type would be read with the wrong layout.
    if (!record)
        return true;
    IRecordInfo *info = nullptr;
    GUID guid{};
    const bool matches = SUCCEEDED(SafeArrayGetRecordInfo(array, &info)) && info &&
                         SUCCEEDED(info->GetGuid(&guid)) && guid == *record;
    if (info)
        info->Release();
    return matches;
}

bool IsStringArray(SAFEARRAY *array)
{
    LONG lower = 0, upper = -1;
    return ServerArrayBounds(array, VT_BSTR, lower, upper);
}

std::vector<std::string> ServerStrings(SAFEARRAY *array)
{
    std::vector<std::string> strings;
    LONG lower = 0, upper = -1;
    if (!ServerArrayBounds(array, VT_BSTR, lower, upper))
        return strings;
    for (LONG index = lower; index <= upper; ++index) {
        BSTR text = nullptr;
        if (SUCCEEDED(SafeArrayGetElement(array, &index, &text)))
            strings.push_back(BstrToUtf8(text));
        // SafeArrayGetElement hands out a copy of the string, which is freed here on each pass.
        // After a failed read the pointer is still null, which SysFreeString accepts; that element
        // is left out.
        SysFreeString(text);
    }
    return strings;
}

std::vector<SServerCall> ServerCalls(SAFEARRAY *array)
{
    std::vector<SServerCall> calls;
    ReadServerRecords<SCallInfo>(array, GUID_SCallInfo, [&](const SCallInfo &record) {
        calls.push_back({BstrToUtf8(record.bstrCallID), record.eCallState,
                         std::u16string(BstrView(record.bstrName)), BstrToUtf8(record.bstrPhoneNumber),
                         record.vbCanAnswer == VARIANT_TRUE, record.vbCanHold == VARIANT_TRUE,
                         record.vbCanUnhold == VARIANT_TRUE});
    });
    return calls;
}

std::vector<SServerLocation> ServerLocations(SAFEARRAY *array)
{
    std::vector<SServerLocation> locations;
    ReadServerRecords<AnywhereLocationItem>(
        array, GUID_AnywhereLocationItem, [&](const AnywhereLocationItem &record) {
            locations.push_back({BstrToUtf8(record.bstrPhoneNo), BstrToUtf8(record.bstrDescription),
                                 record.bEnableLine == 1});
        });
    return locations;
}
