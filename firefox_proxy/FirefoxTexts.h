#pragma once
// The texts the Firefox library hands to the extension's script, which splits them: the values of
// one record joined by "\n", the records of a list by "\r", flags written "true" and "false", call
// states by name; no separator before the first element or after the last.

#include "server_process/contract/QXSPTypes.h"

#include <string>
#include <vector>

// What the settings give for a web link that is not configured.
inline constexpr const char *kEmptyLinkText = "EMPTY";

std::string JoinTexts(const std::vector<std::string> &items, const char *separator);
// A web link's address with "http://" in front unless it begins with "http://" or "https://" (any case).
std::string WithHttpScheme(const std::string &url);
// The name of a call state ("" for a value outside the contract's).
std::string CallStateName(LONG state);
// The server's array of SCallInfo records: callId, state name, name, number and the three
// flags per call. "" for anything but a one-dimensional array of those records.
std::string FlattenCalls(SAFEARRAY *calls);
// The server's array of AnywhereLocationItem records: number, description and "true" only for
// an enabled line of exactly 1.
std::string FlattenLocations(SAFEARRAY *locations);
