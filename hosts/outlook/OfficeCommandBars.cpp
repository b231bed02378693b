/*
 * Owns the bars of one window and works out everything that depends on more than one of them: free
 * names, row numbers and the place of a docked bar. Rectangles are not stored for docked bars but
 * computed on request from the order of m_bars and each bar's edge, row and visibility, so a
 * change to one bar moves its neighbours with no further step. Bars point back here with plain
 * pointers, so each bar that leaves the collection must be detached, by Remove for one and by
 * Close for the rest.
 */
#include "hosts/outlook/OfficeCommandBars.h"

#include "hosts/outlook/OfficeButton.h"
#include "hosts/outlook/OutlookFiles.h"

#include "platform/win/Bstr.h"

#include <algorithm>

namespace outlook_host {

namespace {

constexpr LONG kFrameWidth = 640;
constexpr LONG kFrameHeight = 480;
constexpr LONG kThickness = 26;

// An optional argument left out of a COM call arrives as VT_ERROR.
bool Missing(const VARIANT &value) { return value.vt == VT_ERROR || value.vt == VT_EMPTY; }

} // namespace

COfficeCommandBars::COfficeCommandBars() : m_check(Recorder()), m_events(AddConnectionPoint(CommandBarsEvents::Iid))
{
    using SPlace = COfficeCommandBar::SPlace;
    // The order here is the order of the collection, so "Menu Bar" is item 1. "Standard" and
    // "Advanced" share row 2, but the hidden one takes no space in it.
    const struct {
        const char *name;
        SPlace place;
        bool visible;
    } builtIn[] = {{"Menu Bar", {msoBarTop, 1, {}}, true},
                   {"Standard", {msoBarTop, 2, {}}, true},
                   {"Advanced", {msoBarTop, 2, {}}, false},
                   {kContextMenu, {msoBarFloating, 0, {200, 150, 320, 150 + kThickness}}, false}};
    for (const auto &bar : builtIn)
        m_bars.emplace_back().Attach(new COfficeCommandBar(this, bar.name, bar.place, bar.visible, true));
}

COfficeCommandBars::~COfficeCommandBars() { Close(); }

HRESULT COfficeCommandBars::get_Count(LONG *count)
{
    return Answer(m_check, "Count", count, [&] { return static_cast<LONG>(m_bars.size()); });
}

HRESULT COfficeCommandBars::get_Item(VARIANT index, IDispatch **bar)
{
    if (bar)
        *bar = nullptr;
    // Names are handled apart from positions so that the name can go into the record. The
    // comparison is exact, including case.
    if (index.vt == VT_BSTR) {
        const std::string name = BstrToUtf8(index.bstrVal);
        if (const HRESULT hr = Enter(m_check, "Item", name); hr != S_OK)
            return hr;
        COfficeCommandBar *found = Find(name);
        return found ? HandBar(found, bar) : E_INVALIDARG;
    }
    if (const HRESULT hr = Enter(m_check, "Item"); hr != S_OK)
        return hr;
    const std::optional<std::size_t> at = PositionOf(index, m_bars.size());
    return at ? HandBar(m_bars[*at].p(), bar) : E_INVALIDARG;
}

// The two unnamed arguments, menuBar and temporary, have no effect.
HRESULT COfficeCommandBars::Add(VARIANT name, VARIANT position, VARIANT, VARIANT, IDispatch **bar)
{
    if (bar)
        *bar = nullptr;
    std::string named;
    if (!Missing(name)) {
        if (name.vt != VT_BSTR)
            return DISP_E_TYPEMISMATCH;
        named = BstrToUtf8(name.bstrVal);
    }
    if (const HRESULT hr = Enter(m_check, "Add", "bar " + named); hr != S_OK)
        return hr;
    if (!bar)
        return E_POINTER;
    COfficeCommandBar::SPlace place;
    if (!Missing(position)) {
        CComVariant number;
        // The conversion accepts other numeric types and numeric strings, so "1" works like 1.
        if (VariantChangeType(&number, &position, 0, VT_I4) != S_OK || number.lVal < msoBarLeft ||
            number.lVal > msoBarFloating)
            return E_INVALIDARG;
        place.position = number.lVal;
    }
    if (named.empty()) {
        // The name is empty at first, so the loop runs at least once. If "Custom 1" is taken, it
        // goes on to "Custom 2".
        for (std::size_t custom = 1; named.empty() || NameTaken(named, nullptr); ++custom)
            named = "Custom " + std::to_string(custom);
    } else if (NameTaken(named, nullptr)) {
        return E_INVALIDARG;
    }
    // A floating bar, the default when no position is given, keeps row 0. The new bar starts
    // hidden, yet its row already counts for the next one.
    if (place.position != msoBarFloating)
        place.row = LastRow(place.position, nullptr) + 1;
    m_bars.emplace_back().Attach(new COfficeCommandBar(this, named, place, false, false));
    return HandBar(m_bars.back().p(), bar);
}

HRESULT COfficeCommandBars::ReleaseFocus() { return Enter(m_check, "ReleaseFocus"); }

HRESULT COfficeCommandBars::FindConnectionPoint(REFIID iid, IConnectionPoint **point)
{
    return FindPoint(m_check, *this, iid, point);
}

LONG COfficeCommandBars::Length(const COfficeCommandBar &bar) const
{
    // A bar with one button and one pop-up is 8 + 24 + 60 = 92 long; an empty one would be 8 and
    // is raised to 24.
    return std::max<LONG>(8 + bar.Controls().Extent(), 24);
}

RECT COfficeCommandBars::Geometry(const COfficeCommandBar &bar) const
{
    const COfficeCommandBar::SPlace &place = bar.Place();
    if (place.position == msoBarFloating)
        return place.floating;
    LONG along = 0;
    // Only shown bars that come earlier in the collection push this one along its row. The bar's
    // own visibility is not asked, so a hidden bar also gets a rectangle.
    for (const CComPtr<COfficeCommandBar> &other : m_bars) {
        if (other.p() == &bar)
            break;
        if (other->Visible() && other->Place().position == place.position && other->Place().row == place.row)
            along += Length(*other);
    }
    // Rows count from 1, so row 1 touches the edge. At the bottom, row 1 spans 454 to 480; at the
    // right, row 2 has across 26 and spans 588 to 614.
    const LONG across = (place.row - 1) * kThickness;
    const LONG length = Length(bar);
    switch (place.position) {
    case msoBarTop:
        return {along, across, along + length, across + kThickness};
    case msoBarBottom:
        return {along, kFrameHeight - across - kThickness, along + length, kFrameHeight - across};
    case msoBarLeft:
        return {across, along, across + kThickness, along + length};
    default: // msoBarRight
        return {kFrameWidth - across - kThickness, along, kFrameWidth - across, along + length};
    }
}

LONG COfficeCommandBars::LastRow(LONG position, const COfficeCommandBar *except) const
{
    LONG last = 0;
    // Hidden bars count here, unlike in Geometry, so showing one later does not put it in a row
    // given to another bar in the meantime.
    for (const CComPtr<COfficeCommandBar> &bar : m_bars)
        if (bar.p() != except && bar->Place().position == position)
            last = std::max(last, bar->Place().row);
    return last;
}

bool COfficeCommandBars::NameTaken(const std::string &name, const COfficeCommandBar *except) const
{
    // Looking at the first match is enough, because Add and put_Name refuse duplicates and so at
    // most one bar has the name.
    const COfficeCommandBar *found = Find(name);
    return found && found != except;
}

void COfficeCommandBars::Remove(COfficeCommandBar *bar)
{
    const auto found = std::find_if(m_bars.begin(), m_bars.end(),
                                    [&](const CComPtr<COfficeCommandBar> &each) { return each.p() == bar; });
    if (found == m_bars.end())
        return;
    // Erasing drops the collection's reference, which may be the last, so this one keeps the bar
    // alive for Detach. A bar that is not in the collection is ignored.
    CComPtr<COfficeCommandBar> held = *found;
    m_bars.erase(found);
    held->Detach();
}

COfficeCommandBar *COfficeCommandBars::Find(const std::string &name) const
{
    for (const CComPtr<COfficeCommandBar> &bar : m_bars)
        if (bar->Name() == name)
            return bar.p();
    return nullptr;
}

std::vector<std::string> COfficeCommandBars::OpenContextMenu()
{
    Record("context menu opens");
    CComPtr<COfficeCommandBars> self(this);
    // The sinks run before the menu is looked up and read, so controls they add now are among the
    // captions. They may also close the window, which empties m_bars; Find then gives null and the
    // list comes back empty.
    m_events.FireDispatch(DISPID_CommandBarsOnUpdate, {});
    std::vector<std::string> shown;
    COfficeCommandBar *menu = Find(kContextMenu);
    if (!menu)
        return shown;
    menu->Show();
    for (IOfficeControlSlot *slot : menu->Controls().Slots())
        if (slot->Extent() > 0)
            shown.push_back(slot->Caption());
    return shown;
}

void COfficeCommandBars::Close()
{
    std::vector<CComPtr<COfficeCommandBar>> bars;
    // The collection is emptied before any bar is detached, so a lookup made meanwhile finds no
    // half-closed bars. A second call, such as the destructor's after an explicit Close, has
    // nothing left to do.
    bars.swap(m_bars);
    for (const CComPtr<COfficeCommandBar> &bar : bars)
        bar->Detach();
}

} // namespace outlook_host
