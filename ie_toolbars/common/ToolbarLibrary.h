#pragma once
// What a toolbar library's toolbars share in their process: the library's log file and its
// language file. Every toolbar opens them (the first one really does) and lets go of them when its
// window goes; the last toolbar of the library closes the log and frees the language file, so that
// a toolbar in another browser window of the same process keeps both. Each library carries its own
// copy (ie_toolbars/common is linked statically), so the count is per library.
//
// Called on the browser windows' threads; the count is guarded.

#include "platform/ui/Wnd.h"

#include <string>

class CToolbarLibrary {
public:
    // The toolbar's construction: the log file opened; the toolbar counts from now on. The first
    // toolbar (none open) also makes the product's installation folder and log settings the process's.
    explicit CToolbarLibrary(const char *logFileName);
    // Lets go when Release has not.
    ~CToolbarLibrary();
    CToolbarLibrary(const CToolbarLibrary &) = delete;
    CToolbarLibrary &operator=(const CToolbarLibrary &) = delete;

    // The start of the toolbar's window creation: the language's thread locale, the library's
    // English table `builtInStrings` made the built-in one (parsed once), the language file `baseName` from the
    // bin folder for the configured language, installed. The resource module: the language file's,
    // else the library's own (also made the class library's resource handle).
    HINSTANCE LoadLanguage(const std::string &baseName, const char *builtInStrings);
    // The toolbar's window goes: once per toolbar; the last toolbar of the library closes the log
    // and frees the language file.
    void Release();

    // The toolbars of this library that hold the log now.
    static int Count();

private:
    bool m_holding = true;
};
