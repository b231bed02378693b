#pragma once
// CLibraryToolbar: what the two libraries' toolbars share on top of the toolbar window base: the
// library's log and language file (CToolbarLibrary), the settings model and the proxy. Its
// construction opens the log and loads the settings; LoadLanguage (the start of CreateToolbar)
// gives the window its resource module and right-to-left flag; DestroyWindow lets go of the bitmaps
// and of the library's share before the window goes; the destructor releases the proxy first.
// It also takes the toolbar's reflected notices: commands go to OnCommandReflect, the custom draw
// fills the background, a drop-down arrow goes to OnDropDownClicked.

#include "ie_toolbars/common/IQXTBProxy.h"
#include "ie_toolbars/common/K31Toolbar.h"
#include "ie_toolbars/common/LinesComboBox.h"
#include "ie_toolbars/common/ToolbarLibrary.h"

#include "core/ApplicationDataModel.h"

#include "platform/ui/ComboBoxEx.h"

class CLibraryToolbar : public CK31Toolbar {
public:
    BOOL DestroyWindow();

    // Whether the server shows the feature's controls ("disabled" counts as shown).
    bool IsFeatureVisible(ESPFeatureAvailability feature);
    // -1 until a custom draw filled the background: 1 right to left, 8 in the configured colour.
    short CustomDrawFillMode() const { return m_fillMode; }

protected:
    // `className`: the toolbar's name in its trace lines; `languageName`: the language file's base
    // name in the bin folder; `builtInStrings`: the library's English table, used when no language
    // file loads.
    CLibraryToolbar(const char *className, const char *logFileName, const char *languageName,
                    const char *builtInStrings);
    ~CLibraryToolbar() override;

    void LoadLanguage();
    // A debug trace line of the operation, numbered with the display cookie.
    void Trace(const char *operation, const char *text) const;
    // A text of the resource module ("" when it has none).
    std::string String(UINT id) const;

    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) override;
    // A command of the toolbar's buttons or of the rebar's other controls (by control id).
    virtual void OnCommandReflect(UINT command) = 0;
    // A button's drop-down arrow was clicked; false when the toolbar has no menu for it (the
    // notice is then left to the window base).
    virtual bool OnDropDownClicked(const NMTOOLBAR &) { return false; }

    // What both toolbars draw and place alike.
    // The box's rectangle over the placeholder button: left = the widths of the buttons before it,
    // width = the placeholder's, 300 pixels high (the dropped list).
    RECT PlaceOver(UINT placeholder) const;
    // Fills the clip box in the configured background colour.
    void FillWithBackground(HDC dc);
    // The toolbar's custom draw: before painting, the background is filled right to left for the
    // "ar_custom" language (from then on always: mode 1), or in a configured colour other than the
    // button face (mode 8). Always CDRF_DODEFAULT.
    LRESULT CustomDraw(NMHDR *header);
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
    const char *m_className;
    short m_fillMode = -1;
    const char *m_languageName;
    const char *m_builtInStrings;
    CToolbarLibrary m_library;
};
