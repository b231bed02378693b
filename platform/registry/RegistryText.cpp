/*
 * Turns registry text into store operations, and keys back into such text. Import parses the whole
 * text into a list of items before it touches a store, so a syntax error changes nothing; it then
 * applies the items in order and stops at the first failure, without undoing the earlier ones. The
 * parse helpers throw ParseError, and Parse catches it and adds the line number. Import writes to
 * the stores directly, while export reads through the Reg* calls, and the quoting and number
 * helpers of the two halves mirror each other.
 */
#include "platform/registry/RegistryText.h"

#include "platform/registry/Hives.h"
#include "platform/registry/Registry.h"

#include <array>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string_view>
#include <variant>

namespace platform::registry {
namespace {

struct Root {
    const char *name;
    const char *shortName;
    HKEY key;
};

const std::array<Root, 3> kRoots = {{{"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},
                                     {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
                                     {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT}}};

// A key of the text: the store that the installer step writes and the path in it.
struct Target {
    // Not owned: points at the hive that ParseKey chose.
    CRegistryStore *store = nullptr;
    KeyPath path;
};

struct DeleteKeyItem {
    Target key;
};
struct CreateKeyItem {
    Target key;
};
struct SetValueItem {
    Target key;
    RegistryValueData value;
};
struct DeleteValueItem {
    Target key;
    // Empty for the key's default value.
    std::string name;
};
using Item = std::variant<DeleteKeyItem, CreateKeyItem, SetValueItem, DeleteValueItem>;

// Keeps the line number beside the item, so that a failure while applying can still name its line.
struct Line {
    int number;
    Item item;
};

struct ParseError {
    std::string reason;
};

std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    // The second search cannot fail, as a character to keep was found above: " ab " gives first 1,
    // last 2 and length 2.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Empty text gives the empty path, which is the hive's root. One trailing backslash is accepted,
// since the loop ends there, but "A\\B" with two backslashes in a row throws.
KeyPath SplitPath(std::string_view text)
{
    KeyPath path;
    std::size_t start = 0;
    while (start < text.size()) {
        // std::min turns npos, when no separator is left, into the end of the text.
        const std::size_t end = std::min(text.find('\\', start), text.size());
        if (end == start)
            throw ParseError{"empty key name"};
        path.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return path;
}

const Root *FindRoot(std::string_view name)
{
    // The comparison is exact: "hkcu" is unknown, although the key names below a root ignore ASCII
    // case.
    for (const Root &root : kRoots)
        if (name == root.name || name == root.shortName)
            return &root;
    return nullptr;
}

Target ParseKey(std::string_view text)
{
    const std::size_t slash = std::min(text.find('\\'), text.size());
    const Root *root = FindRoot(text.substr(0, slash));
    if (!root)
        throw ParseError{"unknown root key"};
    // Without a backslash, slash + 1 lies past the end and substr would throw std::out_of_range,
    // so it is capped: "HKLM" has slash 4 and takes substr(4), the empty path.
    KeyPath path = SplitPath(text.substr(std::min(slash + 1, text.size())));
    if (root->key == HKEY_CURRENT_USER)
        return {&UserHive(), path};
    if (root->key == HKEY_CLASSES_ROOT)
        path.insert(path.begin(), {"Software", "Classes"});
    return {&InstallerMachineHive(), path};
}

// Reads a quoted text at the start of `text` (which it advances past the closing quote).
std::string ParseQuoted(std::string_view &text)
{
    if (text.empty() || text.front() != '"')
        throw ParseError{"expected a quoted text"};
    std::string out;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '"') {
            text.remove_prefix(i + 1);
            return out;
        }
        // Only an escaped backslash or quote loses its leading backslash; before another character
        // the backslash is kept, so "a\b" stays as it is.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"'))
            ++i;
        out += text[i];
    }
    throw ParseError{"unterminated quoted text"};
}

unsigned long long ParseHexNumber(std::string_view text, std::size_t maxDigits)
{
    // The digits are checked first because std::stoull would also take blanks, a sign or "0x".
    // With the callers' limit of 16 digits at most, the result cannot overflow.
    if (text.empty() || text.size() > maxDigits ||
        text.find_first_not_of("0123456789abcdefABCDEF") != text.npos)
        throw ParseError{"bad hexadecimal number"};
    return std::stoull(std::string(text), nullptr, 16);
}

std::vector<BYTE> LittleEndian(unsigned long long number, std::size_t size)
{
    std::vector<BYTE> bytes(size);
    // Lowest byte first: 0x12345678 with size 4 gives 78 56 34 12.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<BYTE>(number >> (8 * i));
    return bytes;
}

// Empty text gives no bytes and one trailing comma is accepted, but an empty place between commas
// throws: "1,a" gives 01 0a, "1,,a" fails.
std::vector<BYTE> ParseHexBytes(std::string_view text)
{
    std::vector<BYTE> bytes;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        bytes.push_back(static_cast<BYTE>(ParseHexNumber(Trim(text.substr(start, end - start)), 2)));
        start = end + 1;
    }
    return bytes;
}

std::vector<BYTE> TextBytes(const std::string &text)
{
    std::vector<BYTE> bytes(text.begin(), text.end());
    // The stored data includes the terminating zero, so an empty text is one byte long; DataText
    // relies on it to write the value as quoted text again.
    bytes.push_back(0);
    return bytes;
}

// "name"=data or @=data, for the key `key`.
Item ParseValue(std::string_view line, const Target &key)
{
    std::string name;
    // Needs a line that is not empty, which Parse ensures by skipping blank ones. For "@" the name
    // stays empty, meaning the default value.
    if (line.front() == '@')
        line.remove_prefix(1);
    else
        name = ParseQuoted(line);
    line = Trim(line);
    if (line.empty() || line.front() != '=')
        throw ParseError{"expected \"=\" after the value name"};
    std::string_view data = Trim(line.substr(1));
    // Only a bare dash deletes; a quoted "-" is an ordinary text value.
    if (data == "-")
        return DeleteValueItem{key, name};
    RegistryValueData value{name, REG_SZ, {}};
    // Holds what is left to check after the data. ParseQuoted advances it past the closing quote;
    // the number and byte forms use up all of the data and clear it.
    std::string_view rest = data;
    if (StartsWith(data, "\"")) {
        value.data = TextBytes(ParseQuoted(rest));
    } else if (StartsWith(data, "expand:")) {
        rest.remove_prefix(7);
        value = {name, REG_EXPAND_SZ, TextBytes(ParseQuoted(rest))};
    } else if (StartsWith(data, "dword:")) {
        value = {name, REG_DWORD, LittleEndian(ParseHexNumber(data.substr(6), 8), 4)};
        rest = {};
    } else if (StartsWith(data, "qword:")) {
        value = {name, REG_QWORD, LittleEndian(ParseHexNumber(data.substr(6), 16), 8)};
        rest = {};
    } else if (StartsWith(data, "hex:")) {
        value = {name, REG_BINARY, ParseHexBytes(data.substr(4))};
        rest = {};
    } else if (StartsWith(data, "hex(") && data.find("):") != data.npos) {
        // The type is itself hexadecimal: in "hex(7):61,00" close is 5, so the type is "7" and the
        // bytes start at 7.
        const std::size_t close = data.find("):");
        value = {name, static_cast<DWORD>(ParseHexNumber(data.substr(4, close - 4), 8)),
                 ParseHexBytes(data.substr(close + 2))};
        rest = {};
    } else {
        throw ParseError{"unknown value data"};
    }
    if (!Trim(rest).empty())
        throw ParseError{"unexpected text after the value"};
    return SetValueItem{key, std::move(value)};
}

std::vector<Line> Parse(const std::string &text, std::string &error)
{
    std::vector<Line> items;
    // The key that value lines belong to. A deletion header clears it, so a value right after one
    // is an error instead of going to the key before.
    std::optional<Target> key;
    std::istringstream lines(text);
    std::string raw;
    int number = 0;
    try {
        while (std::getline(lines, raw)) {
            ++number;
            // Trimming also drops the "\r" of CRLF line ends, which std::getline leaves in place.
            const std::string_view line = Trim(raw);
            if (line.empty() || line.front() == ';' || line.front() == '#' || line == "REGEDIT4" ||
                StartsWith(line, "Windows Registry Editor"))
                continue;
            if (line.front() == '[') {
                if (line.back() != ']')
                    throw ParseError{"missing \"]\""};
                const bool remove = line.size() > 2 && line[1] == '-';
                // Cuts the brackets and the dash: "[-HKCU\A]" has 9 characters and gives the 6
                // from position 2.
                const Target target = ParseKey(line.substr(remove ? 2 : 1, line.size() - (remove ? 3 : 2)));
                if (remove) {
                    items.push_back({number, DeleteKeyItem{target}});
                    key.reset();
                } else {
                    items.push_back({number, CreateKeyItem{target}});
                    key = target;
                }
                continue;
            }
            if (!key)
                throw ParseError{"value outside a key"};
            items.push_back({number, ParseValue(line, *key)});
        }
    } catch (const ParseError &failure) {
        error = "line " + std::to_string(number) + ": " + failure.reason;
        // Drops the items parsed so far, so that none of them is applied.
        return {};
    }
    return items;
}

DWORD Apply(const Item &item)
{
    if (const auto *remove = std::get_if<DeleteKeyItem>(&item)) {
        // The store refuses to delete its root, so for an empty path keepKey is set and the hive
        // is emptied instead.
        const DWORD result = remove->key.store->DeleteTree(remove->key.path, remove->key.path.empty());
        // A key that is already missing counts as deleted, so the same text can be imported again.
        return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
    }
    if (const auto *create = std::get_if<CreateKeyItem>(&item)) {
        bool created = false;
        return create->key.store->CreateKey(create->key.path, created);
    }
    if (const auto *set = std::get_if<SetValueItem>(&item))
        return set->key.store->SetValue(set->key.path, set->value);
    const auto &removeValue = std::get<DeleteValueItem>(item);
    const DWORD result = removeValue.key.store->DeleteValue(removeValue.key.path, removeValue.name);
    // Only a missing value counts as deleted; a missing key gives ERROR_KEY_DELETED, which stays a
    // failure.
    return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}

// ---- Export ----

std::string Hex(unsigned long long number, int digits)
{
    // Room for the 16 digits of a 64-bit number and the terminating zero. `digits` is a minimum
    // width, so larger numbers are not cut.
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%0*llx", digits, number);
    return buffer;
}

std::string Quoted(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

unsigned long long Number(const std::vector<BYTE> &data)
{
    unsigned long long number = 0;
    // Runs from the last byte down to undo LittleEndian. Callers pass 4 or 8 bytes, which fit the
    // result.
    for (std::size_t i = data.size(); i-- > 0;)
        number = (number << 8) | data[i];
    return number;
}

std::string DataText(DWORD type, const std::vector<BYTE> &data)
{
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && !data.empty() && data.back() == 0) {
        const std::string_view text(reinterpret_cast<const char *>(data.data()), data.size() - 1);
        // A zero or line break inside the text could not be read back from one quoted line, so
        // such data falls through to the byte form: REG_SZ "a", newline, "b" becomes
        // hex(1):61,0a,62,00. The explicit length 3 is needed because the set starts with a zero.
        if (text.find_first_of(std::string_view("\0\n\r", 3)) == text.npos)
            return (type == REG_EXPAND_SZ ? "expand:" : "") + Quoted(text);
    }
    if (type == REG_DWORD && data.size() == 4)
        return "dword:" + Hex(Number(data), 8);
    if (type == REG_QWORD && data.size() == 8)
        return "qword:" + Hex(Number(data), 16);
    // Also takes numbers of an unexpected size, such as a REG_DWORD of two bytes, so their bytes
    // are kept exactly.
    std::string out = type == REG_BINARY ? "hex:" : "hex(" + Hex(type, 1) + "):";
    for (std::size_t i = 0; i < data.size(); ++i)
        out += (i ? "," : "") + Hex(data[i], 2);
    return out;
}

void ExportKey(HKEY key, const std::string &name, std::string &text)
{
    text += "[" + name + "]\n";
    DWORD subKeys = 0, longestKey = 0, values = 0, longestName = 0, longestData = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &longestKey, nullptr, &values,
                         &longestName, &longestData, nullptr, nullptr) != ERROR_SUCCESS)
        return;
    for (DWORD index = 0; index < values; ++index) {
        // The reported longest name leaves out the terminating zero, hence one more character here
        // and in the size passed in.
        std::string valueName(longestName + 1, '\0');
        std::vector<BYTE> data(longestData);
        DWORD nameSize = longestName + 1, dataSize = longestData, type = 0;
        if (RegEnumValueA(key, index, valueName.data(), &nameSize, nullptr, &type, data.data(), &dataSize) !=
            ERROR_SUCCESS)
            continue;
        // The call has set both sizes to the actual lengths; resizing cuts the unused rest of the
        // buffers.
        valueName.resize(nameSize);
        data.resize(dataSize);
        text +=
            (valueName.empty() ? std::string("@") : Quoted(valueName)) + "=" + DataText(type, data) + "\n";
    }
    text += "\n";
    for (DWORD index = 0; index < subKeys; ++index) {
        std::string child(longestKey + 1, '\0');
        DWORD size = longestKey + 1;
        HKEY sub = nullptr;
        if (RegEnumKeyExA(key, index, child.data(), &size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            continue;
        child.resize(size);
        if (RegOpenKeyExA(key, child.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS)
            continue;
        // Depth first: a key's values are all written before its sub-keys, each under its own full
        // header.
        ExportKey(sub, name + "\\" + child, text);
        RegCloseKey(sub);
    }
}

} // namespace

bool ImportRegistryText(const std::string &text, std::string *error)
{
    std::string failure;
    const std::vector<Line> lines = Parse(text, failure);
    // A parse failure has already filled `failure`, so the loop then does not run at all.
    for (auto line = lines.begin(); failure.empty() && line != lines.end(); ++line)
        if (const DWORD result = Apply(line->item); result != ERROR_SUCCESS)
            failure = "line " + std::to_string(line->number) + ": registry error " + std::to_string(result);
    // Set on success too, to an empty text.
    if (error)
        *error = failure;
    return failure.empty();
}

bool ExportRegistryText(const std::string &key, std::string &text)
{
    // Cleared first, so the caller's old text is gone even when the result is false.
    text.clear();
    const std::size_t slash = std::min(key.find('\\'), key.size());
    const Root *root = FindRoot(std::string_view(key).substr(0, slash));
    HKEY open = nullptr;
    if (!root || RegOpenKeyExA(root->key, key.c_str() + std::min(slash + 1, key.size()), 0, KEY_READ,
                               &open) != ERROR_SUCCESS)
        return false;
    const std::string rest = key.substr(slash);
    // Headers carry the root's long name whichever form was asked for: HKCU\A is written as
    // [HKEY_CURRENT_USER\A].
    ExportKey(open, root->name + rest, text);
    RegCloseKey(open);
    return true;
}

} // namespace platform::registry
