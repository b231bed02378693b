#pragma once
// CkiRoIEServicesToolbar: the services toolbar that the services band shows in the browser's
// rebar. Its construction opens the library's log and loads the settings; CreateToolbar loads the
// language file and makes the window (control id 99), whose buttons and boxes are built once the
// posted creation message arrives. DestroyWindow lets go of the bitmaps and, with the library's
// last toolbar, of the log and the language file.

#include "ie_toolbars/common/BrowserEventSink.h"
#include "ie_toolbars/common/DialComboBox.h"
#include "ie_toolbars/common/LibraryToolbar.h"
#include "ie_toolbars/common/LinesComboBox.h"
#include "ie_toolbars/common/SearchComboBox.h"

class CkiRoIEServicesToolbar final : public CLibraryToolbar {
public:
    static constexpr UINT kToolbarId = 99;
    static constexpr UINT kSearchBoxId = 2023;
    static constexpr UINT kDialBoxId = 2013;
    static constexpr UINT kLinesBoxId = 2103;

    CkiRoIEServicesToolbar();
    ~CkiRoIEServicesToolbar() override;

    // Loads the language file and makes the (hidden) window inside `parent`; FALSE when no window
    // was made.
    BOOL CreateToolbar(CWnd *parent, const RECT &rect);
    // The keys the browser offers the band; S_FALSE (the browser's) until the boxes exist.
    virtual HRESULT TranslateAcceleratorIO(MSG *message);
    void OnDialNumberEntered(int) override {}

    CSearchComboBox &SearchBox() { return m_searchBox; }
    CDialComboBox &DialBox() { return m_dialBox; }

    // The browser events this toolbar follows; what it does on them comes with its event handling.
    static CBrowserEventSink<CkiRoIEServicesToolbar>::Map BrowserEventMap()
    {
        return CBrowserEventSink<CkiRoIEServicesToolbar>::ServicesMap();
    }
    void OnNavigateComplete(IDispatch *, const std::string &) {}
    void OnWindowStateChanged(DWORD, DWORD) {}

private:
    CSearchComboBox m_searchBox;
    CDialComboBox m_dialBox;
    CLinesComboBox m_linesBox;
};
