/*
 * Implements the out-of-line operations of a byte string kept in one std::string. Ints from
 * callers pass through Clamp or a range check before they become sizes, and search results pass
 * through Position on the way back, so npos never reaches a caller. The trimming and case calls
 * change the text in place and return the same object, so they can be chained.
 */
#include "platform/win/String.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char *kWhiteSpace = " \t\r\n\v\f";

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string VFormat(const char *format, va_list arguments)
{
    va_list copy;
    // The first vsnprintf only measures and uses up its argument list, so it gets a copy and the
    // second pass reads the original.
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    // Size plus 1 covers the terminating zero, for which std::string keeps room behind its
    // characters.
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}

std::size_t Clamp(int value, std::size_t high)
{
    // Negative values are tested before the cast, which would turn -1 into a huge size.
    return value < 0 ? 0 : std::min(static_cast<std::size_t>(value), high);
}

int Position(std::size_t found) { return found == std::string::npos ? -1 : static_cast<int>(found); }

} // namespace

CString::CString(const char *text, int length)
{
    // Takes exactly `length` bytes, zeros included, so the text needs no terminating zero.
    if (text && length > 0)
        m_text.assign(text, static_cast<std::size_t>(length));
}

CString &CString::operator+=(const CString &text)
{
    m_text += text.m_text;
    return *this;
}

CString &CString::operator+=(const char *text)
{
    if (text)
        m_text += text;
    return *this;
}

CString &CString::operator+=(char c)
{
    m_text += c;
    return *this;
}

void CString::Format(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = VFormat(format, arguments); // formatted apart: an argument may be our text
    va_end(arguments);
    m_text = std::move(text);
}

void CString::AppendFormat(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = VFormat(format, arguments);
    va_end(arguments);
    m_text += text;
}

int CString::Compare(const char *text) const { return std::strcmp(m_text.c_str(), text ? text : ""); }

int CString::CompareNoCase(const char *text) const
{
    const char *mine = m_text.c_str();
    if (!text)
        text = "";
    for (;; ++mine, ++text) {
        // Compared as unsigned bytes, as strcmp does; a shorter text differs at its zero, so "ab"
        // against "ABc" gives 0 - 99.
        const auto a = static_cast<unsigned char>(AsciiLower(*mine));
        const auto b = static_cast<unsigned char>(AsciiLower(*text));
        if (a != b || a == 0)
            return a - b;
    }
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const
{
    const std::size_t start = Clamp(first, m_text.size());
    // Mid(4, 10) of "abcdef" starts at 4 and has its count cut to the 2 bytes left, giving "ef"; a
    // start past the end gives an empty text.
    return CString(m_text.substr(start, Clamp(count, m_text.size() - start)));
}

CString CString::Left(int count) const { return CString(m_text.substr(0, Clamp(count, m_text.size()))); }

CString CString::Right(int count) const
{
    const std::size_t length = Clamp(count, m_text.size());
    return CString(m_text.substr(m_text.size() - length));
}

int CString::Find(char c, int start) const
{
    if (start < 0 || static_cast<std::size_t>(start) > m_text.size())
        return -1;
    return Position(m_text.find(c, static_cast<std::size_t>(start)));
}

int CString::Find(const char *text, int start) const
{
    // A start equal to the length passes, where only an empty `text` can still match.
    if (!text || start < 0 || static_cast<std::size_t>(start) > m_text.size())
        return -1;
    return Position(m_text.find(text, static_cast<std::size_t>(start)));
}

int CString::ReverseFind(char c) const { return Position(m_text.rfind(c)); }

int CString::Replace(char from, char to)
{
    const auto count = std::count(m_text.begin(), m_text.end(), from);
    std::replace(m_text.begin(), m_text.end(), from, to);
    return static_cast<int>(count);
}

int CString::Replace(const char *from, const char *to)
{
    if (!from || !*from)
        return 0;
    const std::string old(from), replacement(to ? to : "");
    std::string result;
    int count = 0;
    std::size_t at = 0;
    // The search resumes behind the match and in the old text, so replacements are not searched
    // again: "aa" by "b" in "aaa" gives "ba" and 1.
    for (std::size_t found; (found = m_text.find(old, at)) != std::string::npos; at = found + old.size()) {
        result.append(m_text, at, found - at).append(replacement);
        ++count;
    }
    m_text = result.append(m_text, at);
    return count;
}

CString &CString::TrimLeft(const char *characters)
{
    // When the text holds only listed characters the position is npos, which min turns into the
    // whole length, so everything is erased. A null set removes nothing.
    m_text.erase(0, std::min(m_text.find_first_not_of(characters ? characters : ""), m_text.size()));
    return *this;
}

CString &CString::TrimRight(const char *characters)
{
    const std::size_t last = m_text.find_last_not_of(characters ? characters : "");
    m_text.erase(last == std::string::npos ? 0 : last + 1);
    return *this;
}

CString &CString::Trim(const char *characters) { return TrimRight(characters).TrimLeft(characters); }

CString &CString::Trim() { return Trim(kWhiteSpace); }
CString &CString::TrimLeft() { return TrimLeft(kWhiteSpace); }
CString &CString::TrimRight() { return TrimRight(kWhiteSpace); }

CString &CString::Trim(char c)
{
    const char set[] = {c, '\0'};
    return Trim(set);
}

CString &CString::TrimLeft(char c)
{
    const char set[] = {c, '\0'};
    return TrimLeft(set);
}

CString &CString::TrimRight(char c)
{
    const char set[] = {c, '\0'};
    return TrimRight(set);
}

CString &CString::MakeUpper()
{
    std::transform(m_text.begin(), m_text.end(), m_text.begin(), AsciiUpper);
    return *this;
}

CString &CString::MakeLower()
{
    std::transform(m_text.begin(), m_text.end(), m_text.begin(), AsciiLower);
    return *this;
}
