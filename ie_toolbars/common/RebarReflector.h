#pragma once
// CRebarReflector: the toolbar's subclass of the browser's rebar. The rebar gets the commands of
// the toolbar's buttons (it is their parent's parent); the reflector sends each WM_COMMAND, and each
// TBN_DROPDOWN while forwarding is on, to the toolbar as well, then lets the rebar work as usual.
// It is part of the toolbar, so it holds the toolbar's keeper while it works: what the toolbar does
// with the message may wait for the server while the browser lets go of the toolbar.

#include "platform/ui/ReBar.h"

class CK31Toolbar;

class CRebarReflector : public CReBarCtrl {
public:
    // Still hooked (the owner did not give the rebar back): leave the rebar, never destroy it.
    ~CRebarReflector() override;

    void SetOwner(CK31Toolbar *owner) { m_owner = owner; }
    // Drop-down notifications go to the owner too (the services toolbar's drop-down buttons).
    void SetForwardDropDowns(bool forward) { m_forwardDropDowns = forward; }
    bool ForwardsDropDowns() const { return m_forwardDropDowns; }

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CK31Toolbar *m_owner = nullptr;
    bool m_forwardDropDowns = false;
};
