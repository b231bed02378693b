/*
 * Looks up strings by number in a table loaded from a language file, or in the built-in table
 * while none is installed. LoadLanguage tries file names in turn through _LoadFile, which parses a
 * file, keeps the table and installs it; LoadLanguageModule runs the same search without
 * installing and remembers the outcome. Tables, installed pointer and cache sit in one
 * process-wide state whose lock is taken again by nested calls, so it must be re-entrant. The
 * escape decoder in the second half uses none of that state.
 */
#include "core/ResourceLoader.h"

#include "core/Logger.h"
#include "core/Utils.h"
#include "platform/sync/CriticalSection.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <new>

namespace {

constexpr const char *kClassName = "ResourceLoader";
constexpr std::size_t kVersionTextLength = 63;

// The loader's process-wide state, guarded by its lock.
struct SLoaderState {
    CCriticalSection lock;
    // Held by pointer, so a table keeps its address while others are added or removed; `module`
    // and `lookedUp` point into these tables.
    std::list<std::unique_ptr<CStringTable>> loaded; // every table loaded and not yet freed
    CStringTable builtIn;
    std::string applicationVersion = "20.0";
    CStringTable *module = nullptr; // the installed table
    // What each search for a table that is not installed found, by module path and locale: the
    // table (kept loaded for good), or null.
    std::map<std::pair<std::string, std::string>, CStringTable *> lookedUp;
    // FreeModule deletes the installed table only while this is set; SetModule clears it.
    bool owned = true;
    std::string buffer; // the result of the last GetString

    // The built-in table is the module's own strings: LoadString with the module's handle reads it.
    SLoaderState()
    {
        builtIn.Parse(kServerStringTable);
        SetModuleStrings(AfxGetInstanceHandle(), &builtIn);
    }
    // Runs before the members are destroyed, so the module handle is not left pointing at a dead
    // `builtIn`.
    ~SLoaderState() { SetModuleStrings(AfxGetInstanceHandle(), nullptr); }
};

SLoaderState &State()
{
    // Built on first use, so the built-in table is parsed and registered before any caller can
    // reach the state.
    static SLoaderState state;
    return state;
}

bool IsValidLocale(const std::string &locale)
{
    // The locale becomes part of a file name, so path separators and dots are refused. The
    // unsigned parameter matters: std::isalnum is undefined for negative values, which a plain
    // char above 0x7F can be.
    return std::all_of(locale.begin(), locale.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// The search of the language file: the locale, then the system's language and country, then
// the system's language; the first that loads wins.
CStringTable *FindLanguage(const std::string &modulePath, const std::string &locale, bool install)
{
    if (ResourceLoader::IsDefaultLanguage(locale))
        return nullptr;
    if (!IsValidLocale(locale)) {
        LogEntry(LOG_WARNING, kClassName, "LoadLanguage", "Invalid language code: " + locale);
        return nullptr;
    }
    const std::string language = GetSystemLanguageName();
    const std::string country = GetSystemCountryName();
    // With locale "de_AT" on a system reporting "fr" and "FR", the suffixes tried are
    // "_de_AT.dll", "_fr_FR.dll" and "_fr.dll". The system's language can therefore win over the
    // built-in strings when the requested one has no file.
    for (const std::string &name : {locale, language + "_" + country, language}) {
        if (CStringTable *module = ResourceLoader::_LoadFile(modulePath + "_" + name + ".dll", install))
            return module;
    }
    return nullptr;
}

std::string VersionTextOf(const CStringTable &table)
{
    const std::string *version = table.Find(ResourceLoader::kVersionStringId);
    return version == nullptr ? "" : version->substr(0, kVersionTextLength);
}

} // namespace

bool ResourceLoader::IsDefaultLanguage(const std::string &locale) { return locale.empty() || locale == "en_US"; }

CStringTable *ResourceLoader::LoadLanguage(const std::string &modulePath, const std::string &locale)
{
    // Returns before the state is touched, so asking for the default language leaves an installed
    // table in place.
    if (IsDefaultLanguage(locale))
        return nullptr;
    SLoaderState &state = State();
    CSingleLock lock(&state.lock);
    // Cleared before the search, so that GetString falls back to the built-in strings when no file
    // loads.
    state.module = nullptr; // a table installed before stays loaded
    return FindLanguage(modulePath, locale, true);
}

CStringTable *ResourceLoader::LoadLanguageModule(const std::string &modulePath, const std::string &locale,
                                                 bool *searched)
{
    SLoaderState &state = State();
    CSingleLock lock(&state.lock);
    // The entry starts as null and is kept even if the search fails, so a language file added
    // later is not noticed for the same path and locale. `first` is true only for the call that
    // creates the entry, and only that call searches.
    const auto [found, first] = state.lookedUp.try_emplace({modulePath, locale}, nullptr);
    if (first)
        found->second = FindLanguage(modulePath, locale, false);
    if (searched)
        *searched = first;
    return found->second;
}

bool ResourceLoader::_LoadFile(const std::string &path) { return _LoadFile(path, true) != nullptr; }

CStringTable *ResourceLoader::_LoadFile(const std::string &path, bool install)
{
    auto table = std::make_unique<CStringTable>();
    std::string error;
    // Parsed before the lock is taken; a file that fails leaves the shared state as it was.
    if (!table->LoadFile(path, &error)) {
        LogEntry(LOG_WARNING, kClassName, "_LoadFile", "Could not load library: " + path);
        // An unreadable file gets only the general warning, as expected while several names are
        // tried; a file that was read but is malformed also gets its reason logged.
        if (error != "cannot be read")
            LogEntry(LOG_WARNING, kClassName, "_LoadFile", "Invalid language file " + path + ", " + error);
        return nullptr;
    }
    SLoaderState &state = State();
    CSingleLock lock(&state.lock);
    if (install) {
        char text[1024];
        std::snprintf(text, sizeof text, "Language files -  %s version: %s, application version: %s",
                      path.c_str(), VersionTextOf(*table).c_str(), state.applicationVersion.c_str());
        LogEntry(LOG_INFO, kClassName, "_LoadFile", text);
    }
    LogEntry(LOG_INFO, kClassName, "_LoadFile", "Language DLL: " + path + " has been loaded.");
    // Taken before the move empties `table`; the object itself stays where it is, so the pointer
    // remains good.
    CStringTable *module = table.get();
    state.loaded.push_back(std::move(table));
    if (install)
        state.module = module;
    return module;
}

std::string ResourceLoader::GetString(int id)
{
    SLoaderState &state = State();
    CSingleLock lock(&state.lock);
    try {
        const CStringTable &source = state.module != nullptr ? *state.module : state.builtIn;
        const std::string *text = source.Find(id);
        // An unknown id gives an empty string, with no search of the built-in table when a
        // language table is installed.
        state.buffer = text == nullptr ? std::string() : *text;
    } catch (const std::bad_alloc &) {
        char text[64];
        std::snprintf(text, sizeof text, "CMemoryException String #%d", id);
        state.buffer = text;
    }
    return state.buffer;
}

void ResourceLoader::SetModule(CStringTable *module)
{
    // Null is ignored and does not uninstall. Otherwise only the pointer is stored, so the table
    // must outlive its use here, and FreeModule will not delete it.
    if (module == nullptr)
        return;
    SLoaderState &state = State();
    CSingleLock lock(&state.lock);
    state.module = module;
    state.owned = false;
}

void ResourceLoader::FreeModule()
{
    SLoaderState &state = State();
    CSingleLock lock(&state.lock);
    if (state.module == nullptr || !state.owned)
        return;
    // Deletes the table, so pointers to it obtained earlier become invalid. `module` must be
    // cleared afterwards, because the comparison needs it to find the entry.
    state.loaded.remove_if(
        [&](const std::unique_ptr<CStringTable> &table) { return table.get() == state.module; });
    state.module = nullptr;
    state.owned = false;
}

CStringTable *ResourceLoader::GetModule()
{
    SLoaderState &state = State();
    CSingleLock lock(&state.lock);
    return state.module;
}

CStringTable *ResourceLoader::GetBuiltInModule() { return &State().builtIn; }

// Parses into the existing object, so the pointer from GetBuiltInModule stays the same. Null
// arguments count as empty, and the version is replaced even when the table text is rejected.
void ResourceLoader::SetBuiltInStrings(const char *tableText, const char *applicationVersion)
{
    SLoaderState &state = State();
    CSingleLock lock(&state.lock);
    std::string error;
    if (!state.builtIn.Parse(tableText == nullptr ? "" : tableText, &error))
        LogEntry(LOG_ERROR, kClassName, "SetBuiltInStrings", "Invalid built-in string table, " + error);
    state.applicationVersion = applicationVersion == nullptr ? "" : applicationVersion;
}

namespace {

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads up to `maxDigits` hexadecimal digits at `text`, advancing it; -1 when there is none.
std::int64_t ReadHex(const char *&text, int maxDigits)
{
    std::int64_t value = -1;
    // The terminating NUL is no hexadecimal digit, so the loop cannot run past the text. "20AC"
    // builds up as 0x2, 0x20, 0x20A, 0x20AC; eight digits still fit the 64-bit value without
    // turning negative.
    for (int i = 0; i < maxDigits && HexValue(*text) >= 0; ++i, ++text)
        value = (value < 0 ? 0 : value * 16) + HexValue(*text);
    return value;
}

// The code point of the escape that starts after a backslash at `text`, advancing past it.
std::int64_t ReadEscape(const char *&text)
{
    const char c = *text++;
    switch (c) {
    case 'n':
        return 10;
    case 't':
        return 9;
    case 'r':
        return 13;
    case 'b':
        return 8;
    case 'f':
        return 12;
    case 'v':
        return 11;
    case 'a':
        return 7;
    case 'x':
    case 'u':
    case 'U': {
        const std::int64_t value = ReadHex(text, c == 'x' ? 2 : c == 'u' ? 4 : 8);
        // Without a digit after it, the letter stands for itself: "\xg" gives "x", and "g" is read
        // next.
        return value < 0 ? static_cast<unsigned char>(c) : value;
    }
    default:
        break;
    }
    if (!IsOctal(c))
        return static_cast<unsigned char>(c);
    // Up to three octal digits, the first already in `c`: "\101" gives 1, 8, 65, which is "A".
    std::int64_t value = c - '0';
    for (int i = 1; i < 3 && IsOctal(*text); ++i)
        value = value * 8 + (*text++ - '0');
    return value;
}

// The code point of the plain character at `text`, advancing past it: a well-formed UTF-8
// sequence gives its code point, any other byte its own value.
std::int64_t ReadCharacter(const char *&text)
{
    const auto lead = static_cast<unsigned char>(*text);
    const int length = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
    // The mask strips the length bits from the lead byte. For E2 82 AC it leaves 2, and the loop
    // then makes 0x82 and 0x20AC.
    std::int64_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        // The terminating NUL also fails this test, so a sequence cut off by the end of the text
        // is not read beyond it.
        if ((next & 0xC0) != 0x80) {
            ++text;
            return lead;
        }
        value = (value << 6) | (next & 0x3F);
    }
    static constexpr std::int64_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, surrogates and values above Unicode's range. E0 80 80 gives 0, below
    // the 0x800 that three bytes must reach, so only the lead byte is consumed.
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++text;
        return lead;
    }
    text += length;
    return value;
}

std::string EncodeUtf8(std::int64_t code)
{
    if (code >= 0xD800 && code <= 0xDFFF)
        code = 0xFFFD; // a lone surrogate has no UTF-8 form
    std::string bytes;
    // A code above 0x10FFFF, possible with "\U", yields no bytes; the decoder drops it and carries
    // on.
    if (code >= 0 && code <= 0x10FFFF)
        AppendUtf8(bytes, static_cast<char32_t>(code));
    return bytes;
}

} // namespace

std::string DecodeEscapedString(const char *text)
{
    if (text == nullptr)
        return "";
    // The result never grows longer than the source. A stray byte such as E9 becomes two bytes of
    // UTF-8, and decoding stops before a character that would pass the limit, never in the middle
    // of one.
    const std::size_t capacity = std::strlen(text);
    std::string bytes;
    while (*text != '\0') {
        std::int64_t code = 0;
        if (*text == '\\') {
            if (*++text == '\0')
                break; // a backslash at the end ends the text
            code = ReadEscape(text);
        } else {
            code = ReadCharacter(text);
        }
        if (code == 0)
            break; // the text ends at a NUL
        const std::string encoded = EncodeUtf8(code);
        if (bytes.size() + encoded.size() > capacity)
            break;
        bytes += encoded;
    }
    return bytes;
}
