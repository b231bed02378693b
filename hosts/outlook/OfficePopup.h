#pragma once
// A pop-up control: a menu of its own controls, which stand on the pop-up's bar.

#include "hosts/outlook/OfficeControl.h"

namespace outlook_host {

class COfficePopup final : public COfficeControl<CommandBarPopup> {
public:
    explicit COfficePopup(COfficeControls *list);
    ~COfficePopup() override;

    HRESULT get_Controls(IDispatch **controls) override;
    void Detach() override;
    COfficeControls &Controls() { return *m_controls; }

private:
    LONG Width() const override { return 60; }

    CComPtr<COfficeControls> m_controls;
};

} // namespace outlook_host
