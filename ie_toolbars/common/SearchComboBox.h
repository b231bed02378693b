#pragma once
// CSearchComboBox: the services toolbar's search box. Inside the browser it keeps Enter (which
// searches), Backspace, Delete, Home, End and the arrows for its edit; every other key goes to the
// browser.

#include "ie_toolbars/common/HintComboBox.h"
#include "ie_toolbars/common/SearchBoxOwner.h"

class CSearchComboBox : public CHintComboBox {
public:
    void SetOwner(ISearchBoxOwner *owner) { m_owner = owner; }
    HRESULT TranslateKey(MSG *message) override;

private:
    ISearchBoxOwner *m_owner = nullptr;
};
