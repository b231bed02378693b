#pragma once
// CHintComboBox: what the toolbar's two edit boxes share. An editable extended combo box whose hint
// text (the services toolbar's "Search", the dial boxes' "Dial Number") stands in the edit while the
// user is not typing: editing that starts on the hint empties the edit, editing that ends on an
// empty edit puts the hint back. Starting to edit first tells the band (IBandFocusCallback).
// TranslateKey is each box's handling of the keys the browser offers while the box has the focus:
// S_OK when the box took the key, S_FALSE when the browser handles it.

#include "ie_toolbars/common/BandFocusCallback.h"

#include "platform/ui/ComboBoxEx.h"

#include <string>

class CHintComboBox : public CComboBoxEx {
public:
    CHintComboBox();

    virtual HRESULT TranslateKey(MSG *message) = 0;

    void SetFocusCallback(IBandFocusCallback *callback) { m_focusCallback = callback; }
    void SetHintText(const std::string &hint) { m_hintText = hint; }
    const std::string &HintText() const { return m_hintText; }

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) override;
    // The message translated and dispatched to its window (the box's edit) at once.
    static void Dispatch(const MSG *message);

private:
    void OnBeginEdit();
    void OnEndEdit();

    IBandFocusCallback *m_focusCallback = nullptr;
    std::string m_hintText;
};
