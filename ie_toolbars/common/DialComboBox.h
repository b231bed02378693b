#pragma once
// CDialComboBox: the dial box of both toolbars. While it has the focus the browser sees none of its
// keys: Enter dials (the owner's OnDialNumberEntered), the up and down arrows do nothing, and every
// other key goes to the box's edit.

#include "ie_toolbars/common/HintComboBox.h"

class CK31Toolbar;

class CDialComboBox : public CHintComboBox {
public:
    void SetOwner(CK31Toolbar *owner) { m_owner = owner; }
    HRESULT TranslateKey(MSG *message) override;

private:
    CK31Toolbar *m_owner = nullptr;
};
