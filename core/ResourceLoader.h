#pragma once
// The language of the process's texts. Every deliverable carries its texts in English as a
// built-in string table; for another language the loader finds a language file (a string
// table, see core/StringTable.h) in the bin folder and makes it the source of GetString.
//
// Language file names: <bin folder>/<base name>_<locale>.dll, for instance
// QX_Vistrel_SP_fr_FR.dll; the search tries the requested locale, then the system's language
// and country, then the system's language alone. "en_US", and no language set, mean the built-in
// texts. A locale
// must consist of letters, digits and "_" to become part of a file name; any other loads
// nothing. The texts of id 666999 are the file's own version.
//
// A module handle is a loaded table; its `Handle()` is the module handle that LoadString and
// tooltips take. The built-in table is the strings of the calling module's own handle
// (AfxGetInstanceHandle). Loaded tables stay in memory until FreeModule frees the
// installed one (as a library stays mapped). Every function may be called from any thread;
// one lock guards the loader's state. Log entries use the class name "ResourceLoader".

#include "core/StringTable.h"

#include <string>

// The server program's English table, generated at build time from core/strings/QX_Vistrel_SP.strings.
extern const char kServerStringTable[];

class ResourceLoader {
public:
    // Version id of a language file's own version text.
    static constexpr int kVersionStringId = 666999;

    // Whether the locale means the built-in texts: "en_US", or none set.
    static bool IsDefaultLanguage(const std::string &locale);
    // Finds, loads and installs the language file; its handle, or null for the default language,
    // an invalid locale, or when no file loads (the built-in texts then stay in use).
    static CStringTable *LoadLanguage(const std::string &modulePath, const std::string &locale);
    // The same search, but the table found is not installed: the caller gets its handle. Made
    // once per module path and locale for the process: a later call gets the same table, or null
    // again, without another search and without its log entries. `searched`, when given, tells
    // whether this call made the search.
    static CStringTable *LoadLanguageModule(const std::string &modulePath, const std::string &locale,
                                            bool *searched = nullptr);
    // Loads one language file and installs it; true when it loaded.
    static bool _LoadFile(const std::string &path);
    // Loads one language file without installing it; its handle, or null.
    static CStringTable *_LoadFile(const std::string &path, bool install);

    // The text of the id from the installed table, or from the built-in one when none is
    // installed; "" for an id the table does not have.
    static std::string GetString(int id);

    // Adopts a table loaded elsewhere (not null) as the installed one; FreeModule keeps it.
    static void SetModule(CStringTable *module);
    // Frees the installed table when the loader owns it.
    static void FreeModule();
    static CStringTable *GetModule();

    // The deliverable's built-in English table (a handle that is never freed), and the
    // deliverable's choice of it: the table's text and the application version that the
    // loader logs beside a language file's own version. The server program's ("20.0") is the
    // default; a deliverable makes its choice at start-up, before the first text is read.
    static CStringTable *GetBuiltInModule();
    static void SetBuiltInStrings(const char *tableText, const char *applicationVersion);
};

// Text written with backslash escapes (\n, \t, \r, \b, \f, \v, \a; \ and up to three octal
// digits; \x, \u and \U with up to two, four and eight hexadecimal digits; \ and any other
// character gives that character) as UTF-8. Plain UTF-8 characters pass unchanged. A code point
// above 10FFFF adds nothing, a UTF-16 surrogate gives U+FFFD, a NUL ends the text, and the
// result never holds more bytes than the text has characters.
std::string DecodeEscapedString(const char *text);
