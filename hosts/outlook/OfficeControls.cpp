/*
 * Keeps the ordered list of controls on a bar or in a pop-up and owns one reference on each. Add
 * creates the control with this list as its owner and inserts it; Remove and DetachAll take
 * controls out, detach them and only then release them. Callers receive controls through Hand, so
 * a control they still hold outlives its place here. Changes to the list are reported to the
 * observer after they are made.
 */
#include "hosts/outlook/OfficeControls.h"

#include "hosts/outlook/OfficeButton.h"
#include "hosts/outlook/OfficeComboBox.h"
#include "hosts/outlook/OfficePopup.h"
#include "hosts/outlook/OutlookFiles.h"
#include "hosts/standin/ShownChanges.h"

#include <algorithm>

namespace outlook_host {

namespace {

// A VARIANT argument that the caller left out.
bool Missing(const VARIANT &value) { return value.vt == VT_ERROR || value.vt == VT_EMPTY; }

} // namespace

COfficeControls::COfficeControls(COfficeCommandBar *bar) : m_check(Recorder()), m_bar(bar) {}

COfficeControls::~COfficeControls() { DetachAll(); }

HRESULT COfficeControls::get_Count(LONG *count)
{
    return Answer(m_check, "Count", count, [&] { return static_cast<LONG>(m_slots.size()); });
}

HRESULT COfficeControls::get_Item(VARIANT index, IDispatch **control)
{
    if (control)
        *control = nullptr;
    if (const HRESULT hr = Enter(m_check, "Item"); hr != S_OK)
        return hr;
    // The result is a zero-based index into m_slots, empty when the argument names no control.
    const std::optional<std::size_t> at = PositionOf(index, m_slots.size());
    if (!at)
        return E_INVALIDARG;
    return Hand(m_slots[*at]->Control(), control);
}

HRESULT COfficeControls::Add(VARIANT type, VARIANT, VARIANT, VARIANT before, VARIANT, IDispatch **control)
{
    if (control)
        *control = nullptr;
    CComVariant kind;
    // A button is made when the caller leaves the type out.
    LONG made = msoControlButton;
    if (!Missing(type)) {
        if (VariantChangeType(&kind, &type, 0, VT_I4) != S_OK)
            return DISP_E_TYPEMISMATCH;
        made = kind.lVal;
    }
    if (const HRESULT hr = Enter(m_check, "Add", "control " + std::to_string(made)); hr != S_OK)
        return hr;
    if (!control)
        return E_POINTER;
    std::size_t at = m_slots.size();
    if (!Missing(before)) {
        // The limit is one more than the count, so with three controls position 4 is accepted and
        // means the end.
        const std::optional<std::size_t> place = PositionOf(before, m_slots.size() + 1);
        if (!place)
            return E_INVALIDARG;
        at = *place;
    }
    IOfficeControlSlot *slot = nullptr;
    switch (made) {
    case msoControlButton:
        slot = new COfficeButton(this);
        break;
    case msoControlDropdown:
    case msoControlComboBox:
        slot = new COfficeComboBox(this, made);
        break;
    case msoControlPopup:
        slot = new COfficePopup(this);
        break;
    default:
        return E_INVALIDARG;
    }
    // The list keeps the reference the object was made with.
    m_slots.insert(m_slots.begin() + static_cast<std::ptrdiff_t>(at), slot);
    standin::ShownChanged();
    return Hand(slot->Control(), control);
}

// Compares addresses, so a control that was taken out gives 0 even if another has the same
// caption.
LONG COfficeControls::IndexOf(const IOfficeControlSlot *slot) const
{
    const auto found = std::find(m_slots.begin(), m_slots.end(), slot);
    return found == m_slots.end() ? 0 : static_cast<LONG>(found - m_slots.begin()) + 1;
}

void COfficeControls::Remove(IOfficeControlSlot *slot)
{
    const auto found = std::find(m_slots.begin(), m_slots.end(), slot);
    if (found == m_slots.end())
        return;
    m_slots.erase(found);
    // Detach must come before Release, which may destroy the control.
    slot->Detach();
    slot->Control()->Release();
    standin::ShownChanged();
}

void COfficeControls::DetachAll()
{
    std::vector<IOfficeControlSlot *> slots;
    // The member list is emptied first, so a call back into this list during the loop finds no
    // half-released controls. A second DetachAll finds nothing and does not notify.
    slots.swap(m_slots);
    for (IOfficeControlSlot *slot : slots) {
        slot->Detach();
        slot->Control()->Release();
    }
    if (!slots.empty())
        standin::ShownChanged();
}

LONG COfficeControls::Extent() const
{
    LONG sum = 0;
    // A pop-up adds its own width only, not that of the controls inside it.
    for (const IOfficeControlSlot *slot : m_slots)
        sum += slot->Extent();
    return sum;
}

IOfficeControlSlot *COfficeControls::FindCaption(const std::string &caption) const
{
    // Searches depth first: a pop-up's contents come before its next sibling. With a pop-up
    // holding "Save" followed by a button "Save", the inner one is found.
    for (IOfficeControlSlot *slot : m_slots) {
        if (slot->Caption() == caption)
            return slot;
        if (auto *popup = dynamic_cast<COfficePopup *>(slot))
            if (IOfficeControlSlot *inner = popup->Controls().FindCaption(caption))
                return inner;
    }
    return nullptr;
}

} // namespace outlook_host
