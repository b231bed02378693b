#pragma once
// The texts the contact scan makes from what a MAPI library hands it: entry-id texts, business
// numbers split from their extensions, and the container-class test of contact folders.

#include "platform/mapi/MapiDefs.h"

#include <string>
#include <string_view>

// The bytes as upper-case hexadecimal, two digits a byte, no separators ("01AB00").
std::string EntryIdToHex(const SBinary &entryId);
// The same as a BSTR, made in one allocation (null when memory runs out).
BSTR EntryIdToHexBstr(const SBinary &entryId);

// The text without leading and trailing blanks (the space character only).
std::string TrimBlanks(std::string_view text);

struct SPhoneParts {
    std::string number;
    std::string extension; // empty when the text has no "x" or "X"
};
// Splits at the first "x" or "X": the number before it, the extension after it, both trimmed.
SPhoneParts SplitPhoneExtension(std::string_view text);

// True for a folder class whose contents are contacts: it begins with "IP", any third character,
// then ".Contact" ("IPF.Contact" and its sub-classes). Shorter texts never match.
bool IsContactFolderClass(std::string text);

// A wide text passed through the thread's narrow code page (UTF-8 here, so nothing is lost).
std::string NarrowText(LPCWSTR text);
// The same text made wide again, as a BSTR in one allocation: only an unpaired surrogate changes
// (U+FFFD). An empty text for a null one; null when memory runs out.
BSTR ThroughNarrowText(LPCWSTR text);
