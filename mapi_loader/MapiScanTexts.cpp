#include "mapi_loader/MapiScanTexts.h"

#include "platform/win/TextConversion.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>

std::string EntryIdToHex(const SBinary &entryId)
{
    std::string text;
    if (entryId.cb == 0 || !entryId.lpb)
        return text;
    CryptoPP::StringSource source(entryId.lpb, entryId.cb, true,
                                  new CryptoPP::HexEncoder(new CryptoPP::StringSink(text), true /* upper case */));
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
