#pragma once
// CString: the narrow (UTF-8) string class of dialog members and resource texts, with the subset
// of operations the system uses. Positions and lengths count bytes; case operations and
// Trim know only ASCII, so UTF-8 sequences pass through them unchanged. Out-of-range positions
// and counts are clamped, never undefined.
// It converts implicitly to and from std::string (by reference, no copy); GetString() gives the
// C text.

#include <string>

class CString {
public:
    CString() = default;
    CString(const char *text) : m_text(text ? text : "") {}
    CString(const char *text, int length);
    CString(const std::string &text) : m_text(text) {}
    CString(std::string &&text) : m_text(std::move(text)) {}
    explicit CString(char c, int repeat = 1) : m_text(repeat > 0 ? repeat : 0, c) {}

    operator const std::string &() const { return m_text; }
    const char *GetString() const { return m_text.c_str(); }
    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    char GetAt(int index) const { return m_text.at(static_cast<std::size_t>(index)); }
    char operator[](int index) const { return GetAt(index); }
    void SetAt(int index, char c) { m_text.at(static_cast<std::size_t>(index)) = c; }

    CString &operator+=(const CString &text);
    CString &operator+=(const char *text);
    CString &operator+=(char c);
    friend CString operator+(CString left, const CString &right) { return left += right; }
    friend CString operator+(CString left, const char *right) { return left += right; }
    friend CString operator+(CString left, char right) { return left += right; }
    friend CString operator+(const char *left, const CString &right) { return CString(left) += right; }

    // printf-style; the arguments may include this string's own text.
    void Format(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormat(const char *format, ...) __attribute__((format(printf, 2, 3)));

    // <0, 0, >0 like strcmp; CompareNoCase folds ASCII letters only.
    int Compare(const char *text) const;
    int CompareNoCase(const char *text) const;
    friend bool operator==(const CString &left, const CString &right) { return left.m_text == right.m_text; }
    friend bool operator==(const CString &left, const char *right) { return left.Compare(right) == 0; }
    friend auto operator<=>(const CString &left, const CString &right)
    {
        return left.m_text <=> right.m_text;
    }

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;

    // Position of the first match at or after `start`, or -1.
    int Find(char c, int start = 0) const;
    int Find(const char *text, int start = 0) const;
    // Position of the last `c`, or -1.
    int ReverseFind(char c) const;

    // Replaces every occurrence, left to right without overlap; returns how many were replaced.
    // An empty `from` replaces nothing.
    int Replace(char from, char to);
    int Replace(const char *from, const char *to);

    // Without arguments these remove white space (blank, tab, CR, LF, VT, FF).
    CString &Trim();
    CString &Trim(char c);
    CString &Trim(const char *characters);
    CString &TrimLeft();
    CString &TrimLeft(char c);
    CString &TrimLeft(const char *characters);
    CString &TrimRight();
    CString &TrimRight(char c);
    CString &TrimRight(const char *characters);

    CString &MakeUpper();
    CString &MakeLower();

private:
    std::string m_text;
};
