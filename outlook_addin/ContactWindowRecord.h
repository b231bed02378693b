#pragma once
// CkiRoOLAddin::SContactInspector: one contact inspector that the add-in serves with its Dial
// Contact bar (Outlook before the ribbon). The record owns the sinks of its own inspector's Close
// and Activate and of its own three dial buttons, so that any number of contact inspectors are
// served at once, each dialling its own contact and placing and storing its own bar. The sinks are
// taken off when the record goes: when its inspector closes, or with the add-in.

#include "outlook_addin/kiRoOLAddin.h"

struct CkiRoOLAddin::SContactInspector {
    SContactInspector(CkiRoOLAddin &addin, CComPtr<_Inspector> shown)
        : owner(addin), inspector(std::move(shown))
    {
    }
    SContactInspector(const SContactInspector &) = delete;
    SContactInspector &operator=(const SContactInspector &) = delete;

    // The events of the record's own sources, for the add-in.
    HRESULT OnClose() { return owner.OnInspectorClosed(this); }
    HRESULT OnActivate() { return owner.OnInspectorActivate(*this); }
    HRESULT OnBusinessClick(IDispatch *, VARIANT_BOOL *) { return owner.OnCallBusinessButtonClick(*this); }
    HRESULT OnHomeClick(IDispatch *, VARIANT_BOOL *) { return owner.OnCallHomeButtonClick(*this); }
    HRESULT OnMobileClick(IDispatch *, VARIANT_BOOL *) { return owner.OnCallMobileButtonClick(*this); }

    CkiRoOLAddin &owner;
    CComPtr<_CommandBarButton> mobileButton, homeButton, businessButton;
    CComPtr<_Inspector> inspector;
    // Until the inspector's first activation has placed the bar again.
    bool placementPending = true;
    // Declared last, so taken off first: its inspector's Close and Activate, its buttons' clicks.
    CAddinSinks sinks;
};
