/*
 * Converts text between UTF-8, UTF-16, Latin-1 and named code pages, and handles percent-encoding.
 * Beyond ASCII, the Unicode conversions go one code point at a time through DecodeUtf8 or
 * DecodeUtf16 and then WriteUtf16 or WriteUtf8, and ill-formed input becomes U+FFFD rather than an
 * error. Latin-1 goes by way of UTF-16, while other code pages go through iconv in RunIconv, whose
 * caller supplies what to do at a character that cannot be converted. The decoders move the
 * caller's position by at least one unit, which is what makes the loops over them end.
 */
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include <iconv.h>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Writes the UTF-16 form of a code point at `next`; returns where the next unit goes.
char16_t *WriteUtf16(char16_t *next, char32_t code)
{
    if (code < 0x10000) {
        *next++ = static_cast<char16_t>(code);
    } else {
        // U+1F600 leaves 0xF600 here: its upper ten bits, 0x3D, give the high surrogate D83D and
        // its lower ten, 0x200, the low surrogate DE00.
        code -= 0x10000;
        *next++ = static_cast<char16_t>(0xD800 + (code >> 10));
        *next++ = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
    return next;
}

// Writes the UTF-8 form of a code point at `next`; returns where the next byte goes.
char *WriteUtf8(char *next, char32_t code)
{
    // U+20AC falls in the three-byte range and becomes E2 82 AC. The caller must have room for up
    // to four bytes.
    if (code < 0x80) {
        *next++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *next++ = static_cast<char>(0xC0 | (code >> 6));
        *next++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *next++ = static_cast<char>(0xE0 | (code >> 12));
        *next++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *next++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *next++ = static_cast<char>(0xF0 | (code >> 18));
        *next++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *next++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *next++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return next;
}

// Decodes the UTF-16 character at `text[at]` and advances past it; U+FFFD for a lone surrogate.
char32_t DecodeUtf16(std::u16string_view text, std::size_t &at)
{
    const char16_t unit = text[at++];
    if (unit < 0xD800 || unit > 0xDFFF)
        return unit;
    // A high surrogate without its partner uses up only itself, so the unit after it is decoded on
    // its own. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (unit <= 0xDBFF && at < text.size() && text[at] >= 0xDC00 && text[at] <= 0xDFFF)
        return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[at++] - 0xDC00);
    return kReplacement;
}

struct IconvCloser {
    void operator()(iconv_t descriptor) const { ::iconv_close(descriptor); }
};
using Iconv = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

Iconv OpenIconv(const std::string &to, const std::string &from)
{
    // iconv_open reports failure as -1, not null; it is turned into null so that the pointer tests
    // as empty and iconv_close is never called on it.
    iconv_t descriptor = ::iconv_open(to.c_str(), from.c_str());
    return Iconv(descriptor == reinterpret_cast<iconv_t>(-1) ? nullptr : descriptor);
}

// Runs iconv over `input`. At a unit it cannot convert, `skip` tells how many input bytes to
// leave out and `replace` what to write instead of them; with `fail` the conversion ends there.
template <class Skip, class Replace>
std::optional<std::string> RunIconv(iconv_t descriptor, std::string_view input, bool fail, Skip skip,
                                    Replace replace)
{
    std::string out;
    char buffer[1024];
    auto *in = const_cast<char *>(input.data());
    std::size_t inLeft = input.size();
    while (inLeft > 0) {
        char *next = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = ::iconv(descriptor, &in, &inLeft, &next, &outLeft);
        // Whatever was converted before a stop is appended first, so a replacement lands in its
        // right place.
        out.append(buffer, next);
        // E2BIG only means that the buffer is full: `in` and `inLeft` already stand behind what
        // was consumed, so the next round goes on from there.
        if (result != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        if (fail)
            return std::nullopt;
        // `skip` must give at least 1, or the loop would stand still; min keeps it from going past
        // the input.
        const std::size_t skipped = std::min(inLeft, skip(std::string_view(in, inLeft)));
        out += replace(std::string_view(in, skipped));
        in += skipped;
        inLeft -= skipped;
    }
    char *next = buffer;
    std::size_t outLeft = sizeof buffer;
    ::iconv(descriptor, nullptr, nullptr, &next, &outLeft); // the shift state's closing bytes
    out.append(buffer, next);
    return out;
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    AppendUtf8AsUtf16(out, text);
    return out;
}

void AppendUtf8AsUtf16(std::u16string &out, std::string_view text)
{
    // A UTF-8 text never takes more UTF-16 units than it has bytes: the room is made once and the
    // units written in place (ASCII, most of any text, without a decoding call).
    const std::size_t start = out.size();
    out.resize(start + text.size());
    char16_t *next = out.data() + start;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            *next++ = lead;
            ++at;
            continue;
        }
        // Only a four-byte sequence yields two units, and an ill-formed part yields one for at
        // least one byte, so `next` stays within the room made.
        next = WriteUtf16(next, DecodeUtf8(text, at));
    }
    // Cuts off the unused room: U+00E9 had 2 units reserved for its 2 bytes and wrote 1.
    out.resize(next - out.data());
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    AppendUtf16AsUtf8(out, text);
    return out;
}

void AppendUtf16AsUtf8(std::string &out, std::u16string_view text)
{
    // A unit gives at most three bytes (a surrogate pair four for its two): the room is made once
    // and the bytes written in place, ASCII without a decoding call.
    const std::size_t start = out.size();
    out.resize(start + 3 * text.size());
    char *next = out.data() + start;
    for (std::size_t at = 0; at < text.size();) {
        const char16_t unit = text[at];
        if (unit < 0x80) {
            *next++ = static_cast<char>(unit);
            ++at;
            continue;
        }
        next = WriteUtf8(next, DecodeUtf16(text, at));
    }
    out.resize(static_cast<std::size_t>(next - out.data()));
}

bool IsValidUtf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        // Kept so that the bytes behind a decoded U+FFFD can be examined: a cut-off E2 82 also
        // decodes to it, but is not the sequence EF BF BD.
        const std::size_t start = at;
        // U+FFFD written out in the text is well-formed; a decoded replacement of 3 bytes is too.
        if (DecodeUtf8(text, at) == kReplacement && text.substr(start, at - start) != "\xEF\xBF\xBD")
            return false;
    }
    return true;
}

void ReplaceUnpairedSurrogates(char16_t *text, std::size_t length)
{
    const auto isHigh = [](char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; };
    const auto isLow = [](char16_t unit) { return unit >= 0xDC00 && unit < 0xE000; };
    // Works in place, since U+FFFD is a single unit too. In D800 D800 DC00 only the first unit is
    // replaced, as the other two form a pair.
    for (std::size_t at = 0; at < length; ++at) {
        if (isHigh(text[at]) && at + 1 < length && isLow(text[at + 1]))
            ++at; // a pair stays
        else if (isHigh(text[at]) || isLow(text[at]))
            text[at] = static_cast<char16_t>(kReplacement);
    }
}

std::u16string Latin1ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    // Without the cast to unsigned char, a byte such as E9 could be sign-extended to FFE9 instead
    // of giving U+00E9.
    for (const char c : text)
        out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

std::string Latin1ToUtf8(std::string_view text) { return Utf16ToUtf8(Latin1ToUtf16(text)); }

std::string Utf16ToLatin1(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        // Decoding whole characters makes a surrogate pair one "?" rather than two.
        const char32_t code = DecodeUtf16(text, at);
        out += code <= 0xFF ? static_cast<char>(code) : '?';
    }
    return out;
}

std::string Utf8ToLatin1(std::string_view text) { return Utf16ToLatin1(Utf8ToUtf16(text)); }

std::optional<std::string> Utf8ToCodePage(std::string_view text, const std::string &codePage,
                                          EUnmappable unmappable)
{
    const bool fail = unmappable == EUnmappable::Fail;
    Iconv descriptor = OpenIconv(codePage, "UTF-8");
    // A code page that iconv does not know gives no result in any mode; Fail also refuses
    // ill-formed input, before it could be turned into U+FFFD.
    if (!descriptor || (fail && !IsValidUtf8(text)))
        return std::nullopt;
    // Ill-formed parts are U+FFFD from here on, so iconv stops only at unmappable characters,
    // each a whole well-formed sequence.
    const std::string wellFormed = IsValidUtf8(text) ? std::string(text) : Utf16ToUtf8(Utf8ToUtf16(text));
    const auto sequenceLength = [](std::string_view rest) {
        std::size_t at = 0;
        DecodeUtf8(rest, at);
        return at;
    };
    const auto replace = [unmappable](std::string_view sequence) -> std::string {
        if (unmappable != EUnmappable::CharacterReference)
            return "?";
        std::size_t at = 0;
        // U+20AC is written as "&#8364;" where the code page lacks it.
        return "&#" + std::to_string(static_cast<std::uint32_t>(DecodeUtf8(sequence, at))) + ";";
    };
    return RunIconv(descriptor.get(), wellFormed, fail, sequenceLength, replace);
}

std::optional<std::string> CodePageToUtf8(std::string_view text, const std::string &codePage,
                                          EUnmappable unmappable)
{
    Iconv descriptor = OpenIconv("UTF-8", codePage);
    if (!descriptor)
        return std::nullopt;
    // The length of a bad sequence in a code page is not known here, so one byte is dropped for
    // one U+FFFD and the next byte is tried afresh.
    const auto oneByte = [](std::string_view) { return std::size_t(1); };
    const auto replacement = [](std::string_view) { return std::string("\xEF\xBF\xBD"); };
    return RunIconv(descriptor.get(), text, unmappable == EUnmappable::Fail, oneByte, replacement);
}

char32_t DecodeUtf8(std::string_view text, std::size_t &at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // `at` must be inside the text: the first byte is read without a check.
    const unsigned char lead = byte(at++);
    if (lead < 0x80)
        return lead;
    int length = 0;
    char32_t code = 0;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    // C0 and C1 are left out, as they could only encode values below 0x80 in two bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return kReplacement;
    }
    for (int i = 1; i < length; ++i) {
        // The offending byte is not consumed, so it starts the next character: E2 82 41 gives
        // U+FFFD and then "A".
        if (at >= text.size() || byte(at) < low || byte(at) > high)
            return kReplacement;
        code = (code << 6) | (byte(at++) & 0x3F);
        low = 0x80, high = 0xBF;
    }
    return code;
}

std::size_t CopyWholeCharacters(std::string_view text, char *buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return 0;
    // One place is kept for the zero. With the bytes 61 E2 82 AC and a size of 4 the count goes
    // from 3 back to 1, so only "a" is copied.
    std::size_t count = std::min(text.size(), size - 1);
    // Back off to the start of the character that does not fit whole.
    while (count > 0 && count < text.size() && (static_cast<unsigned char>(text[count]) & 0xC0) == 0x80)
        --count;
    std::copy_n(text.data(), count, buffer);
    buffer[count] = '\0';
    return count;
}

std::size_t CopyWholeCharacters(std::u16string_view text, char16_t *buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return 0;
    std::size_t count = std::min(text.size(), size - 1);
    // A low surrogate just behind the cut means that its high half would be left alone at the end;
    // a single step back is enough.
    if (count > 0 && count < text.size() && text[count] >= 0xDC00 && text[count] <= 0xDFFF)
        --count;
    std::copy_n(text.data(), count, buffer);
    buffer[count] = u'\0';
    return count;
}

void AppendUtf8(std::string &out, char32_t code)
{
    char bytes[4];
    out.append(bytes, WriteUtf8(bytes, code));
}

std::string PercentEncoded(std::string_view text, std::string_view alsoKept)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, so that the shift below gives an index from 0 to 15 for bytes above 7F too: E9
        // becomes "%E9".
        const unsigned char byte = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved || alsoKept.find(c) != std::string_view::npos) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        }
    }
    return out;
}

std::optional<std::string> PercentDecoded(std::string_view text)
{
    const auto digit = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            out.push_back(text[at]);
            continue;
        }
        // Two characters must follow the percent sign; "%4" at the end, like a digit that is not
        // hexadecimal, rejects the whole text.
        const bool whole = at + 2 < text.size();
        const int high = whole ? digit(text[at + 1]) : -1;
        const int low = whole ? digit(text[at + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        // "%41" gives 4 * 16 + 1 = 65, the letter "A"; the two digits are stepped over here and
        // the sign by the loop.
        out.push_back(static_cast<char>(high * 16 + low));
        at += 2;
    }
    return out;
}
