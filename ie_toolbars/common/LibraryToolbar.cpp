#include "ie_toolbars/common/LibraryToolbar.h"

#include "core/LanguageAndLogSettings.h"

CLibraryToolbar::CLibraryToolbar(const char *logFileName, const char *languageName,
                                 const char *builtInStrings)
    : m_languageName(languageName), m_builtInStrings(builtInStrings), m_library(logFileName)
{
    m_settings.Initialize("QX Vistrel", "QX_Vistrel_SP.exe");
}

CLibraryToolbar::~CLibraryToolbar()
{
    m_proxy.Release();
    m_library.Release();
}

void CLibraryToolbar::LoadLanguage()
{
    m_hResourceModule = m_library.LoadLanguage(m_languageName, m_builtInStrings);
    m_rtl = IsRtlSupported();
}

BOOL CLibraryToolbar::DestroyWindow()
{
    DeleteBitmaps();
    m_library.Release();
    return CK31Toolbar::DestroyWindow();
}
