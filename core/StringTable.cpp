/*
 * Reads a language table from text or a file and serves its strings by id. LoadFile hands the
 * whole file to Parse, which strips line ends, splits each line at its first "=" and passes the
 * text through Unescape. Errors travel back as false, with the reason written only if the caller
 * gave a place for it.
 */
#include "core/StringTable.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Always returns false, so that a caller can report and leave in one statement.
bool Fail(std::string *error, std::size_t lineNumber, const std::string &reason)
{
    if (error != nullptr)
        *error = "line " + std::to_string(lineNumber) + ": " + reason;
    return false;
}

// The text with its escapes replaced; false on an unknown escape or a lone trailing "\".
bool Unescape(std::string_view text, std::string &out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Steps onto the character after the backslash; reaching the end here means the backslash
        // stood alone.
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace

bool CStringTable::Parse(std::string_view text, std::string *error)
{
    m_strings.clear();
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    // Filled aside and moved into the member only after the last line is accepted, so a failure
    // halfway leaves the table empty, not partly filled.
    std::map<int, std::string> strings;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t equals = line.find('=');
        int id = -1;
        const auto [stop, status] =
            std::from_chars(line.data(), line.data() + std::min(equals, line.size()), id);
        // The test for a missing "=" comes first because the pointer comparison needs a real
        // position. "12a=x" fails as the number stops before the "=", an id too large for int
        // fails by status, and the "-" test is needed because from_chars accepts negative numbers.
        if (equals == std::string_view::npos || equals == 0 || status != std::errc() ||
            stop != line.data() + equals || line[0] == '-')
            return Fail(error, lineNumber, "expected <id>=<text>");
        std::string value;
        if (!Unescape(line.substr(equals + 1), value))
            return Fail(error, lineNumber, "unknown escape");
        if (!strings.emplace(id, std::move(value)).second)
            return Fail(error, lineNumber, "id " + std::to_string(id) + " given twice");
    }
    m_strings = std::move(strings);
    return true;
}

bool CStringTable::LoadFile(const std::string &path, std::string *error)
{
    std::error_code ignored;
    std::ifstream in;
    if (std::filesystem::is_regular_file(path, ignored))
        in.open(path, std::ios::binary);
    if (!in.is_open()) {
        m_strings.clear();
        if (error != nullptr)
            *error = "cannot be read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), error);
}

HINSTANCE CStringTable::Handle() const
{
    // Threads making the first call together still create one registration, and later calls return
    // its handle.
    std::call_once(m_registered, [this] { m_registration = std::make_unique<CResourceModuleRegistration>(nullptr, this); });
    return m_registration->Handle();
}

// The pointer leads into the table, so the next Parse or LoadFile invalidates it.
const std::string *CStringTable::Find(int id) const
{
    const auto found = m_strings.find(id);
    return found == m_strings.end() ? nullptr : &found->second;
}
