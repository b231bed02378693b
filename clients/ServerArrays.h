#pragma once
// The arrays the server process hands a client (recent searches and dialled numbers, current
// calls, conference members, Anywhere locations), read safely: only a one-dimensional array of the expected
// element type counts, and every element from its lower to its upper bound is taken, whatever the lower
// bound. Anything else reads as empty. The caller still owns and frees the array.

#include "server_process/contract/QXSPTypes.h"

#include "platform/com/SafeArray.h"

#include <string>
#include <vector>

struct SServerCall {
    std::string id;
    ESPCallState state = keSPCSIdle;
    std::u16string name;
    std::string number;
    bool canAnswer = false;
    bool canHold = false;
    bool canUnhold = false;
};

struct SServerLocation {
    std::string phoneNumber;
    std::string description;
    bool enabled = false; // the server's enable value is 1
};

// Whether the array is one a reader below takes: one-dimensional, of BSTRs (it may be empty).
bool IsStringArray(SAFEARRAY *array);
// The strings of a BSTR array, in array order (UTF-8).
std::vector<std::string> ServerStrings(SAFEARRAY *array);
// The calls of an SCallInfo record array, in array order.
std::vector<SServerCall> ServerCalls(SAFEARRAY *array);
// The Anywhere locations of an AnywhereLocationItem record array, in array order.
std::vector<SServerLocation> ServerLocations(SAFEARRAY *array);

// The bounds of a one-dimensional array of `type` (and, for records, of the record `record`);
// false for anything else.
bool ServerArrayBounds(SAFEARRAY *array, VARTYPE type, LONG &lower, LONG &upper, const GUID *record = nullptr);

// The records of a one-dimensional array of `Record` (by its record GUID and size), handed to
// `read` while the array's data is accessed; false when the array is anything else.
template <class Record, class Read> bool ReadServerRecords(SAFEARRAY *array, const GUID &guid, Read read)
{
    LONG lower = 0, upper = -1;
    void *data = nullptr;
    if (!ServerArrayBounds(array, VT_RECORD, lower, upper, &guid) || SafeArrayGetElemsize(array) != sizeof(Record) ||
        FAILED(SafeArrayAccessData(array, &data)))
        return false;
    const auto *records = static_cast<const Record *>(data);
    for (LONG index = 0; index <= upper - lower; ++index)
        read(records[index]);
    SafeArrayUnaccessData(array);
    return true;
}
