/*
 * Converts and tests texts for the contact scan, keeping no state between calls. Both entry-id
 * functions size their result with HexLength and let WriteHex fill it, so the narrow and BSTR
 * forms have the same digits. The phone split trims both halves through TrimBlanks.
 */
#include "mapi_loader/MapiScanTexts.h"

#include "platform/win/TextConversion.h"

namespace {

// The digits of the entry id into `text`, which has room for two a byte.
template <class Char> void WriteHex(const SBinary &entryId, Char *text)
{
    // High half first: byte 0x1A at index 0 writes '1' at 0 and 'A' at 1.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (ULONG at = 0; at < entryId.cb; ++at) {
        text[2 * at] = static_cast<Char>(kDigits[entryId.lpb[at] >> 4]);
        text[2 * at + 1] = static_cast<Char>(kDigits[entryId.lpb[at] & 0x0F]);
    }
}

// A null pointer counts as no bytes whatever cb says, which keeps WriteHex from reading through
// it.
ULONG HexLength(const SBinary &entryId) { return entryId.lpb ? entryId.cb * 2 : 0; }

} // namespace

std::string EntryIdToHex(const SBinary &entryId)
{
    std::string text(HexLength(entryId), '\0');
    if (!text.empty())
        WriteHex(entryId, text.data());
    return text;
}

BSTR EntryIdToHexBstr(const SBinary &entryId)
{
    BSTR text = SysAllocStringLen(nullptr, HexLength(entryId));
    if (text && HexLength(entryId) > 0)
        WriteHex(entryId, text);
    return text;
}

std::string TrimBlanks(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

SPhoneParts SplitPhoneExtension(std::string_view text)
{
    // Only the first mark splits: "12x3x4" gives "12" and "3x4".
    const std::size_t at = text.find_first_of("xX");
    if (at == std::string_view::npos)
        return {TrimBlanks(text), {}};
    return {TrimBlanks(text.substr(0, at)), TrimBlanks(text.substr(at + 1))};
}

bool IsContactFolderClass(std::string text)
{
    // The third character is overwritten with a dot before comparing, so "IPF.Contact.Own" is
    // tested as "IP..Contact.Own" and matches.
    static constexpr std::string_view kContactClass = "IP..Contact";
    if (text.size() > 3 && text.compare(0, 2, "IP") == 0)
        text[2] = '.';
    // Compared within the text's own length: a class shorter than the pattern is no contact class.
    return text.size() >= kContactClass.size() && text.compare(0, kContactClass.size(), kContactClass) == 0;
}

std::string NarrowText(LPCWSTR text) { return text ? Utf16ToUtf8(text) : std::string(); }

BSTR ThroughNarrowText(LPCWSTR text)
{
    BSTR wide = SysAllocString(text ? text : u"");
    if (wide)
        ReplaceUnpairedSurrogates(wide, SysStringLen(wide));
    return wide;
}
