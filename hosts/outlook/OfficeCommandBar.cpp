/*
 * Holds the state of one command bar and answers the add-in's calls on it, while whatever depends
 * on the neighbouring bars is asked of the owner: rectangles, last rows and whether a name is
 * free. Each interface call goes first through the private Enter, which fails once the bar has
 * been detached; only after its S_OK may m_owner be used. An add-in can hold a bar or its controls
 * longer than the window does, so Detach cuts the links in both directions instead of relying on
 * destruction.
 */
#include "hosts/outlook/OfficeCommandBar.h"

#include "hosts/outlook/OfficeCommandBars.h"
#include "hosts/outlook/OutlookFiles.h"

#include "platform/win/Bstr.h"

namespace outlook_host {

HRESULT HandBar(COfficeCommandBar *bar, IDispatch **out) { return Hand(static_cast<CommandBar *>(bar), out); }

COfficeCommandBar::COfficeCommandBar(COfficeCommandBars *owner, std::string name, SPlace place, bool visible,
                                     bool builtIn)
    : m_check(Recorder()), m_owner(owner), m_name(std::move(name)), m_place(place), m_visible(visible),
      m_builtIn(builtIn)
{
    // The controls get a plain pointer to this bar, which is why the destructor and Detach both
    // call DetachAll.
    m_controls.Attach(new COfficeControls(this));
}

COfficeCommandBar::~COfficeCommandBar() { m_controls->DetachAll(); }

void COfficeCommandBar::Detach()
{
    m_owner = nullptr;
    m_controls->DetachAll();
}

// The record shows the bar's name, followed by the value if there is one, so putting an empty
// string looks like a read. The owner is tested last, so a call on a detached bar still passes
// through the shared Enter before it fails.
HRESULT COfficeCommandBar::Enter(const char *member, const std::string &put)
{
    if (const HRESULT hr = outlook_host::Enter(m_check, member, put.empty() ? m_name : m_name + " = " + put);
        hr != S_OK)
        return hr;
    return m_owner ? S_OK : E_FAIL;
}

HRESULT COfficeCommandBar::get_Name(BSTR *name)
{
    if (const HRESULT hr = Enter("Name"); hr != S_OK)
        return hr;
    if (!name)
        return E_POINTER;
    *name = Utf8ToBstr(m_name);
    return S_OK;
}

HRESULT COfficeCommandBar::put_Name(BSTR name)
{
    const std::string put = BstrToUtf8(name);
    if (const HRESULT hr = Enter("Name", put); hr != S_OK)
        return hr;
    // Passing this as the exception lets a bar be given the name it already has.
    if (m_builtIn || put.empty() || m_owner->NameTaken(put, this))
        return E_INVALIDARG;
    m_name = put;
    return S_OK;
}

HRESULT COfficeCommandBar::get_Visible(VARIANT_BOOL *visible)
{
    if (const HRESULT hr = Enter("Visible"); hr != S_OK)
        return hr;
    if (!visible)
        return E_POINTER;
    *visible = m_visible ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT COfficeCommandBar::put_Visible(VARIANT_BOOL visible)
{
    if (const HRESULT hr = Enter("Visible", visible ? "true" : "false"); hr != S_OK)
        return hr;
    // Any non-zero value counts as true, not just VARIANT_TRUE.
    m_visible = visible != VARIANT_FALSE;
    return S_OK;
}

HRESULT COfficeCommandBar::get_Position(LONG *position)
{
    if (const HRESULT hr = Enter("Position"); hr != S_OK)
        return hr;
    if (!position)
        return E_POINTER;
    *position = m_place.position;
    return S_OK;
}

HRESULT COfficeCommandBar::put_Position(LONG position)
{
    if (const HRESULT hr = Enter("Position", std::to_string(position)); hr != S_OK)
        return hr;
    if (position < msoBarLeft || position > msoBarFloating)
        return E_INVALIDARG;
    // Without this early return, putting the current edge again could move the bar to a new row.
    if (position == m_place.position)
        return S_OK;
    if (m_place.position == msoBarFloating) // a floating bar keeps its size where it lands again
        m_place.floating = m_owner->Geometry(*this);
    m_place.position = position;
    // Hidden bars count in LastRow as well: if the others at the top use rows 1 and 2, this bar
    // gets row 3.
    m_place.row = position == msoBarFloating ? 0 : m_owner->LastRow(position, this) + 1;
    return S_OK;
}

// The pointer to member picks the side of the rectangle, which is worked out anew on each call and
// so follows changes to the neighbouring bars.
HRESULT COfficeCommandBar::Edge(const char *member, LONG RECT::*edge, LONG *value)
{
    if (const HRESULT hr = Enter(member); hr != S_OK)
        return hr;
    if (!value)
        return E_POINTER;
    *value = m_owner->Geometry(*this).*edge;
    return S_OK;
}

HRESULT COfficeCommandBar::get_Width(LONG *width)
{
    if (const HRESULT hr = Enter("Width"); hr != S_OK)
        return hr;
    if (!width)
        return E_POINTER;
    const RECT rect = m_owner->Geometry(*this);
    *width = rect.right - rect.left;
    return S_OK;
}

HRESULT COfficeCommandBar::get_Height(LONG *height)
{
    if (const HRESULT hr = Enter("Height"); hr != S_OK)
        return hr;
    if (!height)
        return E_POINTER;
    const RECT rect = m_owner->Geometry(*this);
    *height = rect.bottom - rect.top;
    return S_OK;
}

HRESULT COfficeCommandBar::PutEdge(const char *member, LONG value)
{
    if (const HRESULT hr = Enter(member, std::to_string(value)); hr != S_OK)
        return hr;
    // This comes before the value is checked, so a docked bar accepts even a Width of 0 and
    // ignores it.
    if (m_place.position != msoBarFloating)
        return S_OK; // a docked bar's place follows from its row
    RECT &rect = m_place.floating;
    const std::string edge = member;
    // Moving keeps the size, so the far side shifts first, while the old near side is still known.
    // From left 100 and right 124, putting Left 200 adds 100 to right, giving 224, and the width
    // stays 24. Left and Top may be negative; the minimum of 1 holds for Width and Height only.
    if (edge == "Left") {
        rect.right += value - rect.left;
        rect.left = value;
    } else if (edge == "Top") {
        rect.bottom += value - rect.top;
        rect.top = value;
    } else if (value < 1) {
        return E_INVALIDARG;
    } else if (edge == "Width") {
        rect.right = rect.left + value;
    } else {
        rect.bottom = rect.top + value;
    }
    return S_OK;
}

HRESULT COfficeCommandBar::get_RowIndex(LONG *row)
{
    if (const HRESULT hr = Enter("RowIndex"); hr != S_OK)
        return hr;
    if (!row)
        return E_POINTER;
    *row = m_place.row;
    return S_OK;
}

HRESULT COfficeCommandBar::put_RowIndex(LONG row)
{
    if (const HRESULT hr = Enter("RowIndex", std::to_string(row)); hr != S_OK)
        return hr;
    // A floating bar has no row to set. If the other bars at the edge reach row 2, -1 gives row 2,
    // shared with them; with no others there it gives 1. A larger number is kept as put, even if
    // it leaves rows empty.
    if (m_place.position == msoBarFloating || row < -1)
        return E_INVALIDARG;
    // -1: the last row in use at this edge; 0: the first.
    m_place.row = row == -1 ? std::max<LONG>(m_owner->LastRow(m_place.position, this), 1) : std::max<LONG>(row, 1);
    return S_OK;
}

HRESULT COfficeCommandBar::get_Protection(LONG *protection)
{
    if (const HRESULT hr = Enter("Protection"); hr != S_OK)
        return hr;
    if (!protection)
        return E_POINTER;
    *protection = m_protection;
    return S_OK;
}

HRESULT COfficeCommandBar::put_Protection(LONG protection)
{
    if (const HRESULT hr = Enter("Protection", std::to_string(protection)); hr != S_OK)
        return hr;
    // Kept for reading back; the bar's own methods do not act on it.
    m_protection = protection;
    return S_OK;
}

HRESULT COfficeCommandBar::get_Controls(IDispatch **controls)
{
    if (controls)
        *controls = nullptr;
    if (const HRESULT hr = Enter("Controls"); hr != S_OK)
        return hr;
    return Hand(static_cast<CommandBarControls *>(m_controls.p()), controls);
}

HRESULT COfficeCommandBar::Delete()
{
    if (const HRESULT hr = Enter("Delete"); hr != S_OK)
        return hr;
    if (m_builtIn)
        return E_FAIL;
    // Remove calls Detach on this bar and drops the collection's reference, so m_owner is null
    // afterwards and nothing here may use it.
    m_owner->Remove(this);
    return S_OK;
}

} // namespace outlook_host
