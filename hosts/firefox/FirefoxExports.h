#pragma once
// The exports of the Firefox library, as the extension's script declares them before it calls
// them: each name with its C signature. Numbers are 32-bit ints, texts zero-terminated UTF-16
// strings; a text result is a BSTR that the caller owns and frees with SysFreeString.

#include "platform/win/Bstr.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace firefox_host {

// One argument as a script line gives it: a number, a text, or for a callback the number of the
// window whose callback goes (0 gives a null pointer).
struct SArgument {
    int number = 0;
    std::u16string text;
};

enum class EResult { None, Number, Text, Hresult };

struct SCallResult {
    EResult kind = EResult::None;
    int number = 0;                     // Number, Hresult
    std::optional<std::u16string> text; // Text; none for a null pointer
};

// What a call needs of its caller: the SysFreeString that frees the text results.
struct SCallFrame {
    void (*freeString)(BSTR);
};

struct SExport {
    std::string_view name;
    // One letter per parameter: 'n' a number, 't' a text, 'w' a window's callback (the script
    // gives these, in this order); 'o' an int that the export writes (the host's own, starting at
    // -1 and shown as the result); 'x' a parameter no script can give.
    std::string_view parameters;
    EResult result;
    // Calls `symbol` as this export with the script's arguments; null for an export no script
    // can call.
    SCallResult (*call)(void *symbol, const std::vector<SArgument> &arguments, const SCallFrame &frame);
};

// The 56 functions of the extension's interface and the four Dll* functions of a COM library.
std::span<const SExport> Exports();
const SExport *FindExport(std::string_view name);
// How many arguments a script line gives to `exported` ('n', 't' and 'w' parameters).
std::size_t ScriptArgumentCount(const SExport &exported);

} // namespace firefox_host
