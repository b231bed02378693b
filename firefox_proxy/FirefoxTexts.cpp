/*
 * Turns call and location records into the delimited text that the extension's script splits, and
 * completes web addresses. FlattenCalls and FlattenLocations each supply a function that makes one
 * record into text; FlattenRecords checks the array, applies that function to each element and
 * joins the results through JoinTexts.
 */
#include "firefox_proxy/FirefoxTexts.h"

#include "platform/com/SafeArray.h"
#include "platform/win/Bstr.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// The index is the state's value in the contract: 0 gives "Idle", 2 "Active", 8 "LocalAlerting".
// Inserting a name anywhere but at the end would rename the states after it.
constexpr std::array<const char *, 9> kCallStateNames = {"Idle",     "Alerting",   "Active",
                                                         "Held",     "RemoteHeld", "Released",
                                                         "Detached", "RemoteAlerting", "LocalAlerting"};

const char *Flag(bool value) { return value ? "true" : "false"; }

// Only the text is lowered, so the prefix must be given in lower case.
bool StartsWithNoCase(const std::string &text, const std::string &prefix)
{
    // The size test comes first because std::equal reads as many characters of the text as the
    // prefix has. The cast keeps negative char values, as in UTF-8, out of tolower.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char expected, char c) { return std::tolower(static_cast<unsigned char>(c)) == expected; });
}

// Each record of a one-dimensional record array of `Record`, made into one text each.
template <class Record, class Text> std::string FlattenRecords(SAFEARRAY *array, Text text)
{
    VARTYPE vt = VT_EMPTY;
    // The element size must match before the data is read as `Record`; otherwise the loop would
    // step through it at the wrong stride.
    if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetVartype(array, &vt)) || vt != VT_RECORD ||
        SafeArrayGetElemsize(array) != sizeof(Record))
        return {};
    Record *records = nullptr;
    if (FAILED(SafeArrayAccessData(array, reinterpret_cast<void **>(&records))))
        return {};
    std::vector<std::string> texts;
    for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i)
        texts.push_back(text(records[i]));
    SafeArrayUnaccessData(array);
    return JoinTexts(texts, "\r");
}

} // namespace

std::string JoinTexts(const std::vector<std::string> &items, const char *separator)
{
    std::string joined;
    // Empty items keep their separators, so "a", "" and "b" give three fields and later values
    // hold their positions.
    for (std::size_t i = 0; i < items.size(); ++i)
        joined += (i ? separator : "") + items[i];
    return joined;
}

std::string WithHttpScheme(const std::string &url)
{
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://") ? url : "http://" + url;
}

std::string CallStateName(LONG state)
{
    return state >= 0 && state < static_cast<LONG>(kCallStateNames.size()) ? kCallStateNames[state] : "";
}

std::string FlattenCalls(SAFEARRAY *calls)
{
    return FlattenRecords<SCallInfo>(calls, [](const SCallInfo &call) {
        // A flag counts only as exactly VARIANT_TRUE, which is -1; a value of 1 is written
        // "false".
        return JoinTexts({BstrToUtf8(call.bstrCallID), CallStateName(call.eCallState), BstrToUtf8(call.bstrName),
                          BstrToUtf8(call.bstrPhoneNumber), Flag(call.vbCanAnswer == VARIANT_TRUE),
                          Flag(call.vbCanHold == VARIANT_TRUE), Flag(call.vbCanUnhold == VARIANT_TRUE)},
                         "\n");
    });
}

std::string FlattenLocations(SAFEARRAY *locations)
{
    return FlattenRecords<AnywhereLocationItem>(locations, [](const AnywhereLocationItem &item) {
        return JoinTexts({BstrToUtf8(item.bstrPhoneNo), BstrToUtf8(item.bstrDescription), Flag(item.bEnableLine == 1)},
                         "\n");
    });
}
