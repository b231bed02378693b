/*
 * Runs a registry script, either writing its keys or removing them again. RegistrarRun fills in
 * the %name% placeholders, splits the text into tokens and has CParser build a tree of SKey for
 * each root; the registry is touched only after all three have succeeded. The trees are then
 * walked key by key: Register stops at the first failure and leaves what it has already written,
 * while Unregister carries on and gathers the refusals in a CRegistryRemoval.
 */
#include "platform/com/Registrar.h"

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryRemoval.h"

#include <cctype>
#include <memory>
#include <vector>

namespace {

using platform::registry::CRegistryRemoval;

struct SValue {
    // 's' is written as REG_SZ, 'e' as REG_EXPAND_SZ and 'd' as REG_DWORD; `data` stays text until
    // SetValue converts it.
    char type = 0; // 's', 'e', 'd'
    std::string data;
};

struct SKey {
    enum class EMode { Plain, ForceRemove, NoRemove, Delete } mode = EMode::Plain;
    std::string name;
    // Tells a key without a default value from one whose default is an empty string.
    bool hasDefault = false;
    SValue defaultValue;
    std::vector<std::pair<std::string, SValue>> values;
    std::vector<SKey> children;
};

struct SRoot {
    HKEY key;
    // Put straight before each top-level key name, so it is either empty or ends in a backslash.
    std::string prefix;
    std::vector<SKey> keys;
};

struct SToken {
    std::string text;
    // A quoted token never matches a keyword or brace in Is, so quoting lets a script name a key
    // 'Delete' or '}'.
    bool quoted;
};

// Fails only on an unclosed quote. Bare tokens run to the next whitespace, so braces and "=" must
// stand apart: "{val" is a single token, and a quote inside a bare word is an ordinary character.
bool Tokenize(std::string_view text, std::vector<SToken> &tokens)
{
    std::size_t i = 0;
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        if (text[i] == '\'') {
            std::string value;
            ++i;
            while (true) {
                if (i >= text.size())
                    return false;
                if (text[i] == '\'') {
                    // A doubled quote stands for one quote inside the string: 'it''s' gives it's.
                    if (i + 1 < text.size() && text[i + 1] == '\'') {
                        value += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i++];
            }
            tokens.push_back({value, true});
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        tokens.push_back({std::string(text.substr(start, i - start)), false});
    }
    return true;
}

bool Is(const SToken &token, const char *word)
{
    if (token.quoted)
        return false;
    const std::string_view a(token.text), b(word);
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

class CParser {
public:
    explicit CParser(std::vector<SToken> tokens) : m_tokens(std::move(tokens)) {}

    bool ParseRoots(std::vector<SRoot> &roots, bool perUser)
    {
        while (m_next < m_tokens.size()) {
            SRoot root;
            const SToken &name = m_tokens[m_next++];
            if (Is(name, "HKCR") || Is(name, "HKEY_CLASSES_ROOT")) {
                // Per user, a key CLSID under HKCR goes to Software\Classes\CLSID under HKCU. The
                // other roots are the same in both modes.
                root.key = perUser ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT;
                root.prefix = perUser ? "Software\\Classes\\" : "";
            } else if (Is(name, "HKCU") || Is(name, "HKEY_CURRENT_USER")) {
                root.key = HKEY_CURRENT_USER;
            } else if (Is(name, "HKLM") || Is(name, "HKEY_LOCAL_MACHINE")) {
                root.key = HKEY_LOCAL_MACHINE;
            } else {
                return false;
            }
            // A root has no owner key, so a "val" directly inside its block is refused.
            if (!ParseBlock(root.keys, nullptr))
                return false;
            roots.push_back(std::move(root));
        }
        return true;
    }

private:
    bool More() const { return m_next < m_tokens.size(); }
    const SToken &Peek() const { return m_tokens[m_next]; }

    bool ParseValue(SValue &value)
    {
        // Tokens are consumed even when they do not match; that does no harm, since a failure here
        // ends the whole parse.
        if (!More() || !Is(m_tokens[m_next++], "="))
            return false;
        if (!More())
            return false;
        const SToken &type = m_tokens[m_next++];
        if (Is(type, "s"))
            value.type = 's';
        else if (Is(type, "e"))
            value.type = 'e';
        else if (Is(type, "d"))
            value.type = 'd';
        else
            return false;
        if (!More())
            return false;
        value.data = m_tokens[m_next++].text;
        return true;
    }

    // "{ entry* }" into `keys` (and named values into `owner`).
    bool ParseBlock(std::vector<SKey> &keys, SKey *owner)
    {
        if (!More() || !Is(m_tokens[m_next++], "{"))
            return false;
        while (More() && !Is(Peek(), "}")) {
            if (Is(Peek(), "val")) {
                ++m_next;
                if (!owner || !More())
                    return false;
                std::pair<std::string, SValue> named{m_tokens[m_next++].text, {}};
                if (!ParseValue(named.second))
                    return false;
                owner->values.push_back(std::move(named));
                continue;
            }
            SKey key;
            // A modifier applies to the token after it, which is taken as the key's name whatever
            // it says.
            if (Is(Peek(), "ForceRemove"))
                key.mode = SKey::EMode::ForceRemove;
            else if (Is(Peek(), "NoRemove"))
                key.mode = SKey::EMode::NoRemove;
            else if (Is(Peek(), "Delete"))
                key.mode = SKey::EMode::Delete;
            if (key.mode != SKey::EMode::Plain)
                ++m_next;
            if (!More())
                return false;
            key.name = m_tokens[m_next++].text;
            if (More() && Is(Peek(), "=")) {
                key.hasDefault = true;
                if (!ParseValue(key.defaultValue))
                    return false;
            }
            // The nested block writes its named values into `key` through the pointer, which is
            // not kept beyond the call, so `key` can be moved afterwards.
            if (More() && Is(Peek(), "{") && !ParseBlock(key.children, &key))
                return false;
            keys.push_back(std::move(key));
        }
        // Running out of tokens before the closing brace is an error too.
        return More() && Is(m_tokens[m_next++], "}");
    }

    std::vector<SToken> m_tokens;
    std::size_t m_next = 0;
};

LSTATUS SetValue(HKEY key, const std::string &name, const SValue &value)
{
    // A null name addresses the key's default value.
    const char *valueName = name.empty() ? nullptr : name.c_str();
    if (value.type == 'd') {
        // Base 0 lets the prefix choose the radix: "16" and "0x10" both give 16, "010" gives 8.
        const DWORD number = static_cast<DWORD>(std::stoul(value.data, nullptr, 0));
        return RegSetValueEx(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number), sizeof number);
    }
    // The size of a registry string includes its terminating null, hence the + 1.
    return RegSetValueEx(key, valueName, 0, value.type == 'e' ? REG_EXPAND_SZ : REG_SZ,
                         reinterpret_cast<const BYTE *>(value.data.c_str()), static_cast<DWORD>(value.data.size() + 1));
}

LSTATUS Register(HKEY root, const std::string &path, const SKey &key)
{
    // A Delete key is removed when registering as well, and its values and children are not looked
    // at.
    if (key.mode == SKey::EMode::Delete)
        return CRegistryRemoval::Counted(RegDeleteTree(root, path.c_str()));
    // Clears the old subtree first, so that stale values and subkeys do not survive beside the new
    // ones.
    if (key.mode == SKey::EMode::ForceRemove) {
        const LSTATUS status = CRegistryRemoval::Counted(RegDeleteTree(root, path.c_str()));
        if (status != ERROR_SUCCESS)
            return status;
    }
    HKEY opened = nullptr;
    // Opens the key if it exists already, so without ForceRemove the script's values are merged
    // into what is there.
    LSTATUS status = RegCreateKeyEx(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    if (key.hasDefault)
        status = SetValue(opened, "", key.defaultValue);
    for (std::size_t i = 0; status == ERROR_SUCCESS && i < key.values.size(); ++i)
        status = SetValue(opened, key.values[i].first, key.values[i].second);
    // Children are created by their full path from the root, so this handle can go before the
    // recursion.
    RegCloseKey(opened);
    for (std::size_t i = 0; status == ERROR_SUCCESS && i < key.children.size(); ++i)
        status = Register(root, path + "\\" + key.children[i].name, key.children[i]);
    return status;
}

// Removes what the script registered; what the registry refuses (an access or I/O failure) does not
// stop the rest from going, and goes to `removal`.
void Unregister(HKEY root, const std::string &path, const SKey &key, CRegistryRemoval &removal)
{
    // The whole subtree goes, including what others added below it and children marked NoRemove. A
    // key shared with other software therefore needs NoRemove itself, and so do its parents in the
    // script.
    if (key.mode != SKey::EMode::NoRemove) {
        removal.Note(RegDeleteTree(root, path.c_str()));
        return;
    }
    HKEY opened = nullptr;
    const LSTATUS open = RegOpenKeyEx(root, path.c_str(), 0, KEY_ALL_ACCESS, &opened);
    removal.Note(open);
    if (open == ERROR_SUCCESS) {
        for (const auto &value : key.values)
            removal.Note(RegDeleteValue(opened, value.first.c_str()));
        RegCloseKey(opened);
    }
    // Children are visited even when this key could not be opened, as each is reached by its own
    // full path.
    for (const auto &child : key.children)
        Unregister(root, path + "\\" + child.name, child, removal);
}

// "%%" gives a single percent sign; an unknown name or an unpaired percent sign fails. Inserted
// text is not scanned again, so a percent sign in a replacement stays as it is. This runs before
// Tokenize, so a placeholder whose replacement may contain spaces, such as a path, must stand
// inside quotes in the script.
bool Substitute(std::string_view script, const std::map<std::string, std::string> &replacements, std::string &out)
{
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] != '%') {
            out += script[i];
            continue;
        }
        const std::size_t end = script.find('%', i + 1);
        if (end == std::string_view::npos)
            return false;
        const std::string name(script.substr(i + 1, end - i - 1));
        if (name.empty()) {
            out += '%';
        } else {
            const auto found = replacements.find(name);
            if (found == replacements.end())
                return false;
            out += found->second;
        }
        // Continues from the closing percent sign, which the loop's increment then steps over.
        i = end;
    }
    return true;
}

} // namespace

HRESULT RegistrarRun(std::string_view script, const std::map<std::string, std::string> &replacements,
                     bool registering, bool perUser)
{
    std::string text;
    std::vector<SToken> tokens;
    std::vector<SRoot> roots;
    if (!Substitute(script, replacements, text) || !Tokenize(text, tokens) ||
        !CParser(std::move(tokens)).ParseRoots(roots, perUser))
        return E_INVALIDARG; // a malformed script writes nothing
    CRegistryRemoval unregistered; // an unregistration goes on past a refusal
    for (const auto &root : roots) {
        for (const auto &key : root.keys) {
            const std::string path = root.prefix + key.name;
            if (!registering) {
                Unregister(root.key, path, key, unregistered);
                continue;
            }
            const LSTATUS status = Register(root.key, path, key);
            if (status != ERROR_SUCCESS)
                return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
        }
    }
    return unregistered.Result();
}
