#pragma once
// CkiRoIECallControlToolbar: the call-control toolbar that the call-control band shows in the
// browser's rebar. Its construction opens the library's log and loads the settings; CreateToolbar
// loads the language file, logs the versions, makes the window (control id 100) and the boxes'
// font. The buttons and boxes are built once the posted creation message arrives. DestroyWindow
// lets go of the bitmaps and, with the library's last toolbar, of the log and the language file.

#include "ie_toolbars/common/BrowserEventSink.h"
#include "ie_toolbars/common/DialComboBox.h"
#include "ie_toolbars/common/LibraryToolbar.h"
#include "ie_toolbars/common/LinesComboBox.h"
#include "platform/ui/GdiObject.h"

class CkiRoIECallControlToolbar final : public CLibraryToolbar {
public:
    static constexpr UINT kToolbarId = 100;

    CkiRoIECallControlToolbar();
    ~CkiRoIECallControlToolbar() override;

    BOOL CreateToolbar(CWnd *parent, const RECT &rect);
    // The keys the browser offers the band; S_FALSE (the browser's) until the boxes exist.
    virtual HRESULT TranslateAcceleratorIO(MSG *message);
    void OnDialNumberEntered(int) override {}

    CDialComboBox &DialBox() { return m_dialBox; }
    CFont &BoxFont() { return m_boxFont; }

    // The browser events this toolbar follows; what it does on them comes with its event handling.
    static CBrowserEventSink<CkiRoIECallControlToolbar>::Map BrowserEventMap()
    {
        return CBrowserEventSink<CkiRoIECallControlToolbar>::CallControlMap();
    }
    void OnBrowserDocumentCompleted(IDispatch *, const std::string &) {}
    void OnDownloadBegin() {}

private:
    void MakeBoxFont();

    CDialComboBox m_dialBox;
    CLinesComboBox m_linesBox;
    CFont m_boxFont;
};
