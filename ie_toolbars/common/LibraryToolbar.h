#pragma once
// CLibraryToolbar: what the two libraries' toolbars share on top of the toolbar window base: the
// library's log and language file (CToolbarLibrary), the settings model and the proxy. Its
// construction opens the log and loads the settings; LoadLanguage (the start of CreateToolbar)
// gives the window its resource module and right-to-left flag; DestroyWindow lets go of the bitmaps
// and of the library's share before the window goes; the destructor releases the proxy first.

#include "ie_toolbars/common/IQXTBProxy.h"
#include "ie_toolbars/common/K31Toolbar.h"
#include "ie_toolbars/common/LinesComboBox.h"
#include "ie_toolbars/common/ToolbarLibrary.h"

#include "core/ApplicationDataModel.h"

#include "platform/ui/ComboBoxEx.h"

class CLibraryToolbar : public CK31Toolbar {
public:
    BOOL DestroyWindow();

protected:
    // `languageName`: the language file's base name in the bin folder; `builtInStrings`: the
    // library's English table, used when no language file loads.
    CLibraryToolbar(const char *logFileName, const char *languageName, const char *builtInStrings);
    ~CLibraryToolbar() override;

    void LoadLanguage();

    // What both toolbars draw and place alike.
    // The box's rectangle over the placeholder button: left = the widths of the buttons before it,
    // width = the placeholder's, 300 pixels high (the dropped list).
    RECT PlaceOver(UINT placeholder) const;
    // Fills the clip box in the configured background colour.
    void FillWithBackground(HDC dc);
    // The toolbar's custom draw: before painting, the background is filled right to left for the
    // "ar_custom" language (from then on always: mode 1), or in a configured colour other than the
    // button face (mode 8). Always CDRF_DODEFAULT.
    LRESULT CustomDraw(NMHDR *header, short &fillMode);
    // Fills an editable box with the strings of a server list (the box emptied first); an entry
    // the box refuses is skipped and the ones after it close the gap.
    static void FillRecentBox(CComboBoxEx &box, SAFEARRAY *list);
    // Marks the calls of the server's conference in the lines box and gives their number. The
    // server's array is freed here; anything but an array of call ids leaves the marks as they were
    // (0).
    int MarkConferenceCalls(CLinesComboBox &linesBox);

    CApplicationDataModel m_settings;
    CComPtr<IQXTBProxy> m_proxy;

private:
    const char *m_languageName;
    const char *m_builtInStrings;
    CToolbarLibrary m_library;
};
