#pragma once
// A command-bar button. Its face comes from the clipboard's bitmap (PasteFace, which fails while
// the clipboard holds none or another program holds it) or from a picture (Picture); the host
// reads the face back with where it came from. The user's click fires Click (the button, and
// CancelDefault by reference) on the button's sinks; with the switch "click reaches the tag" on,
// also on every other button that has the same non-empty Tag, as Office does.

#include "hosts/outlook/OfficeControl.h"

#include "platform/ui/BitmapPixels.h"

#include <string>

namespace outlook_host {

class COfficeButton final : public COfficeControl<_CommandBarButton> {
public:
    struct SFace {
        std::string origin; // "" (none yet), "paste" or "picture"
        SPixels pixels;
    };

    explicit COfficeButton(COfficeControls *list);
    ~COfficeButton() override;

    HRESULT get_Style(LONG *style) override;
    HRESULT put_Style(LONG style) override;
    HRESULT get_State(LONG *state) override;
    HRESULT put_State(LONG state) override;
    HRESULT PasteFace() override;
    HRESULT get_Picture(IDispatch **picture) override;
    HRESULT put_Picture(IDispatch *picture) override;

    // The user clicks it (main thread); false while it is not on a bar, hidden or disabled.
    bool Click();
    const SFace &Face() const { return m_face; }
    LONG State() const { return m_state; }

private:
    LONG Width() const override { return 24; }
    void FireClick();

    CConnectionPoint &m_events;
    LONG m_style = msoButtonAutomatic;
    LONG m_state = msoButtonUp;
    SFace m_face;
};

} // namespace outlook_host
