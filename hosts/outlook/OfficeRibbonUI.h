#pragma once
// The ribbon that onLoad hands an add-in whose markup was taken. Invalidating goes to the ribbon
// host, which asks the controls' callbacks again before they next show; once the host lets go of
// the markup (the add-in is disconnected, Outlook quits), invalidating does nothing.

#include "hosts/browser/ThreadCheck.h"

#include "platform/office/Ribbon.h"

#include <functional>
#include <optional>
#include <string>

namespace outlook_host {

class COfficeRibbonUI final : public CComObjectRoot<IDispatchImpl<IRibbonUI>> {
public:
    // `invalidate` gets the control's id, or none for every control.
    using Invalidator = std::function<void(const std::optional<std::string> &controlId)>;
    explicit COfficeRibbonUI(Invalidator invalidate);

    HRESULT Invalidate() override;
    HRESULT InvalidateControl(BSTR controlId) override;

    void Detach() { m_invalidate = nullptr; }

private:
    browser_host::CThreadCheck m_check;
    Invalidator m_invalidate;
};

} // namespace outlook_host
