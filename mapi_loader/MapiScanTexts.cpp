#include "mapi_loader/MapiScanTexts.h"

#include "platform/win/TextConversion.h"

std::string EntryIdToHex(const SBinary &entryId)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    if (entryId.cb == 0 || !entryId.lpb)
        return text;
    text.resize(std::size_t{entryId.cb} * 2);
    for (ULONG at = 0; at < entryId.cb; ++at) {
        text[2 * at] = kDigits[entryId.lpb[at] >> 4];
        text[2 * at + 1] = kDigits[entryId.lpb[at] & 0x0F];
    }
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
    const std::size_t at = text.find_first_of("xX");
    if (at == std::string_view::npos)
        return {TrimBlanks(text), {}};
    return {TrimBlanks(text.substr(0, at)), TrimBlanks(text.substr(at + 1))};
}

bool IsContactFolderClass(std::string text)
{
    static constexpr std::string_view kContactClass = "IP..Contact";
    if (text.size() > 3 && text.compare(0, 2, "IP") == 0)
        text[2] = '.';
    // Compared within the text's own length: a class shorter than the pattern is no contact class.
    return text.size() >= kContactClass.size() && text.compare(0, kContactClass.size(), kContactClass) == 0;
}

std::string NarrowText(LPCWSTR text) { return text ? Utf16ToUtf8(text) : std::string(); }
