#pragma once
// Text conversion. Narrow text is UTF-8 everywhere (it is the "ANSI code page"); wide text is
// UTF-16. Other encodings appear only at boundaries that name them: ISO-8859-1 on the wire, and
// the code page of an HTML page ("windows-1252", "gb2312", "windows-1255"), through iconv.
//
// Failure behaviour, the same throughout:
//  - UTF-8 input: each maximal ill-formed part (a stray byte, a truncated, overlong or surrogate
//    sequence) becomes U+FFFD, as Windows does; nothing is dropped silently.
//  - UTF-16 input: an unpaired surrogate becomes U+FFFD.
//  - A character that the target encoding lacks becomes "?" (ISO-8859-1 and code pages), unless
//    the caller asks for strict conversion, which then fails as a whole.

#include <optional>
#include <string>
#include <string_view>

std::u16string Utf8ToUtf16(std::string_view text);
// Appends Utf8ToUtf16(text) to `out` without a string of its own.
void AppendUtf8AsUtf16(std::u16string &out, std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// Appends Utf16ToUtf8(text) to `out` without a string of its own.
void AppendUtf16AsUtf8(std::string &out, std::u16string_view text);
// True when `text` is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);
// Makes each unpaired surrogate of the text U+FFFD in place: the text is then what a round trip
// through UTF-8 (Utf8ToUtf16(Utf16ToUtf8(text))) gives, without the two copies.
void ReplaceUnpairedSurrogates(char16_t *text, std::size_t length);

// One character at a time: decodes the UTF-8 sequence at `text[at]` and advances `at` past it,
// or past the maximal ill-formed part, which gives U+FFFD (`at` must be inside the text).
char32_t DecodeUtf8(std::string_view text, std::size_t &at);
// Appends the UTF-8 form of a code point (at most U+10FFFF, no surrogate).
void AppendUtf8(std::string &out, char32_t code);

// Copies as much of `text` as fits into a buffer of `size` units with its terminating zero, never
// splitting a character (a UTF-8 sequence, a UTF-16 surrogate pair); returns the units copied.
// Nothing is written for a null buffer or a size of 0.
std::size_t CopyWholeCharacters(std::string_view text, char *buffer, std::size_t size);
std::size_t CopyWholeCharacters(std::u16string_view text, char16_t *buffer, std::size_t size);

// ISO-8859-1: every byte is the character of the same number, so decoding never fails.
std::u16string Latin1ToUtf16(std::string_view text);
std::string Latin1ToUtf8(std::string_view text);
// Characters above U+00FF become "?".
std::string Utf16ToLatin1(std::u16string_view text);
std::string Utf8ToLatin1(std::string_view text);

enum class EUnmappable {
    Replace, // an unmappable or ill-formed character becomes "?" (U+FFFD when decoding)
    Fail,    // the whole conversion fails
    // (encoding only) an unmappable character becomes a decimal character reference such as
    // "&#20013;", so that an HTML or XML reader gets it back (an ill-formed sequence is U+FFFD)
    CharacterReference,
};

// UTF-8 text in the named code page (an iconv name, case-insensitive, such as "windows-1252").
// std::nullopt when the code page is unknown, or, with EUnmappable::Fail, when the text is not
// well-formed UTF-8 or holds a character the code page lacks.
std::optional<std::string> Utf8ToCodePage(std::string_view text, const std::string &codePage,
                                          EUnmappable unmappable = EUnmappable::Replace);
// Text in the named code page as UTF-8. std::nullopt when the code page is unknown, or, with
// EUnmappable::Fail, when the bytes are not valid in it.
std::optional<std::string> CodePageToUtf8(std::string_view text, const std::string &codePage,
                                          EUnmappable unmappable = EUnmappable::Replace);

// Text as it goes into an address (RFC 3986): every byte "%XX" (upper-case hexadecimal) except
// the unreserved characters A-Z, a-z, 0-9, "-", ".", "_", "~" and those in `alsoKept`.
std::string PercentEncoded(std::string_view text, std::string_view alsoKept = {});
// The bytes that an address's "%XX" escapes stand for, the other characters as they are;
// std::nullopt when a "%" is not followed by two hexadecimal digits.
std::optional<std::string> PercentDecoded(std::string_view text);
