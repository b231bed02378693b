/*
 * Turns SAFEARRAYs into vectors of converted values that no longer depend on the array. Each
 * function has Bounds check the array before an element is read, and the two record functions
 * share ReadRecords for that and for the walk. An unsuitable array gives an empty vector, just as
 * an empty one does; for strings, IsStringArray tells the two apart.
 */
#include "ie_toolbars/common/ServerArrays.h"

#include "platform/com/SafeArray.h"
#include "platform/win/Bstr.h"

namespace {

// The bounds of a one-dimensional array of `type` (and, for records, of the record `record`);
// false for anything else.
bool Bounds(SAFEARRAY *array, VARTYPE type, LONG &lower, LONG &upper, const GUID *record = nullptr)
{
    VARTYPE actual = VT_EMPTY;
    if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetVartype(array, &actual)) ||
        actual != type || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper)))
        return false;
    if (!record)
        return true;
    IRecordInfo *info = nullptr;
    GUID guid{};
    // SafeArrayGetRecordInfo returns a counted reference, so the match is kept in a local and the
    // reference released whatever the outcome.
    const bool matches = SUCCEEDED(SafeArrayGetRecordInfo(array, &info)) && info &&
                         SUCCEEDED(info->GetGuid(&guid)) && guid == *record;
    if (info)
        info->Release();
    return matches;
}

// The records of a one-dimensional array of `Record` (by its record GUID and size), handed to
// `read` while the array's data is accessed; false when the array is anything else.
template <class Record, class Read> bool ReadRecords(SAFEARRAY *array, const GUID &guid, Read read)
{
    LONG lower = 0, upper = -1;
    void *data = nullptr;
    // The loop below steps by sizeof(Record), so with another element size each record after the
    // first would be read from the wrong place.
    if (!Bounds(array, VT_RECORD, lower, upper, &guid) || SafeArrayGetElemsize(array) != sizeof(Record) ||
        FAILED(SafeArrayAccessData(array, &data)))
        return false;
    const auto *records = static_cast<const Record *>(data);
    // The data starts at the element of the lower bound, so the index counts from 0: bounds 1 to 3
    // read records[0] to records[2]. An empty array has upper = lower - 1, and the loop doesn't
    // run.
    for (LONG index = 0; index <= upper - lower; ++index)
        read(records[index]);
    SafeArrayUnaccessData(array);
    return true;
}

} // namespace

bool IsStringArray(SAFEARRAY *array)
{
    LONG lower = 0, upper = -1;
    return Bounds(array, VT_BSTR, lower, upper);
}

std::vector<std::string> ServerStrings(SAFEARRAY *array)
{
    std::vector<std::string> strings;
    LONG lower = 0, upper = -1;
    if (!Bounds(array, VT_BSTR, lower, upper))
        return strings;
    for (LONG index = lower; index <= upper; ++index) {
        BSTR text = nullptr;
        // Here the index is the array's own, from lower to upper. An element that can't be fetched
        // is skipped, so the vector can be shorter than the array.
        if (SUCCEEDED(SafeArrayGetElement(array, &index, &text)))
            strings.push_back(BstrToUtf8(text));
        // SafeArrayGetElement gives a copy of the string, which has to be freed here; after a
        // failure text is still null, which SysFreeString accepts.
        SysFreeString(text);
    }
    return strings;
}

std::vector<SServerCall> ServerCalls(SAFEARRAY *array)
{
    std::vector<SServerCall> calls;
    ReadRecords<SCallInfo>(array, GUID_SCallInfo, [&](const SCallInfo &record) {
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
    ReadRecords<AnywhereLocationItem>(
        array, GUID_AnywhereLocationItem, [&](const AnywhereLocationItem &record) {
            // Only the value 1 enables the line, whereas the call flags above must equal
            // VARIANT_TRUE, which is -1.
            locations.push_back({BstrToUtf8(record.bstrPhoneNo), BstrToUtf8(record.bstrDescription),
                                 record.bEnableLine == 1});
        });
    return locations;
}
