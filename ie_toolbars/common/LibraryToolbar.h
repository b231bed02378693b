#pragma once
// CLibraryToolbar: what the two libraries' toolbars share on top of the toolbar window base: the
// library's log and language file (CToolbarLibrary), the settings model and the proxy. Its
// construction opens the log and loads the settings; LoadLanguage (the start of CreateToolbar)
// gives the window its resource module and right-to-left flag; DestroyWindow lets go of the bitmaps
// and of the library's share before the window goes; the destructor releases the proxy first.

#include "ie_toolbars/common/IQXTBProxy.h"
#include "ie_toolbars/common/K31Toolbar.h"
#include "ie_toolbars/common/ToolbarLibrary.h"

#include "core/ApplicationDataModel.h"

class CLibraryToolbar : public CK31Toolbar {
public:
    BOOL DestroyWindow();

protected:
    // `languageName`: the language file's base name in the bin folder; `builtInStrings`: the
    // library's English table, used when no language file loads.
    CLibraryToolbar(const char *logFileName, const char *languageName, const char *builtInStrings);
    ~CLibraryToolbar() override;

    void LoadLanguage();

    CApplicationDataModel m_settings;
    CComPtr<IQXTBProxy> m_proxy;

private:
    const char *m_languageName;
    const char *m_builtInStrings;
    CToolbarLibrary m_library;
};
