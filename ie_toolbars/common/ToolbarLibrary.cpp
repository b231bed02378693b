#include "ie_toolbars/common/ToolbarLibrary.h"

#include "core/Folders.h"
#include "core/LanguageAndLogSettings.h"
#include "core/Logger.h"
#include "core/ResourceLoader.h"
#include "platform/resources/Resources.h"

#include <mutex>

namespace {

// What the loader logs beside a language file's own version.
constexpr const char *kToolbarVersion = "20.0";

std::mutex g_lock;
int g_toolbars = 0;
// The English table the loader holds now. A process holding both libraries on one copy of this
// code (a test) has them take turns; a library on its own parses its table once.
const char *g_builtInStrings = nullptr;

} // namespace

CToolbarLibrary::CToolbarLibrary(const char *logFileName)
{
    std::lock_guard guard(g_lock);
    // Only the first toolbar sets the folders and log settings: the toolbars of other windows,
    // made on their own threads, read them meanwhile.
    if (g_toolbars++ == 0) {
        std::string baseDirectory;
        int capBytes = 0, level = 0;
        bool trafficLog = false;
        GetBaseDirectoryAndLogSettings("QX Vistrel", baseDirectory, capBytes, level, trafficLog);
        SetBaseDirectory(baseDirectory);
        SetLogOptions(level, capBytes);
    }
    OpenLogFile(logFileName);
}

CToolbarLibrary::~CToolbarLibrary() { Release(); }

HINSTANCE CToolbarLibrary::LoadLanguage(const std::string &baseName, const char *builtInStrings)
{
    // One toolbar at a time: the language settings are read through the process's locale. The
    // table is parsed once: parsed again, it would change under another window's toolbar reading
    // its strings.
    std::lock_guard guard(g_lock);
    if (builtInStrings != g_builtInStrings) {
        ResourceLoader::SetBuiltInStrings(builtInStrings, kToolbarVersion);
        g_builtInStrings = builtInStrings;
    }
    if (const int languageId = GetLanguageId())
        SetThreadLocale(static_cast<LCID>(languageId));
    if (CStringTable *language = ResourceLoader::LoadLanguage(GetBinFilePath(baseName), GetLanguageCode()))
        return language->Handle();
    AfxSetResourceHandle(AfxGetInstanceHandle());
    ResourceLoader::SetModule(ResourceLoader::GetBuiltInModule());
    return AfxGetInstanceHandle();
}

void CToolbarLibrary::Release()
{
    if (!m_holding)
        return;
    m_holding = false;
    std::lock_guard guard(g_lock);
    if (--g_toolbars > 0)
        return;
    CloseLogFile();
    ResourceLoader::FreeModule();
}

int CToolbarLibrary::Count()
{
    std::lock_guard guard(g_lock);
    return g_toolbars;
}
