/*
 * Keeps the list, the chosen position and the text of a combo box or drop-down in step while the
 * add-in and the user change them. Changes of the choice go through Choose, which starts from a
 * position, or SetText, which starts from a text; the list edits adjust the position themselves.
 * The add-in's calls are checked by Enter or Answer and stop there, while the user's acts update
 * the state first and then fire Change, so a sink that reads the box sees the new values.
 * Positions count from 1 outside and in m_listIndex, but from 0 inside m_items.
 */
#include "hosts/outlook/OfficeComboBox.h"

#include "hosts/standin/ShownChanges.h"

#include <algorithm>

namespace outlook_host {

COfficeComboBox::COfficeComboBox(COfficeControls *list, LONG type)
    : COfficeControl(list, type), m_events(AddConnectionPoint(_CommandBarComboBoxEvents::Iid)),
      m_dropDown(type == msoControlDropdown)
{
}

HRESULT COfficeComboBox::AddItem(BSTR text, VARIANT index)
{
    const std::string item = BstrToUtf8(text);
    if (const HRESULT hr = Enter(m_check, "AddItem", item); hr != S_OK)
        return hr;
    // Without an index, passed as VT_ERROR or VT_EMPTY, the item goes to the end.
    std::size_t at = m_items.size();
    if (index.vt != VT_ERROR && index.vt != VT_EMPTY) {
        // The new item may take any place from the first to just after the last.
        const std::optional<std::size_t> place = PositionOf(index, m_items.size() + 1);
        if (!place)
            return E_INVALIDARG;
        at = *place;
    }
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at), item);
    // The choice must stay on the same item. m_listIndex counts from 1 and at from 0: with item 2
    // chosen, an insert at 1 lands before it and makes it 3, while an insert at 2 lands behind it
    // and changes nothing. With no choice, 0 is never greater than at.
    if (m_listIndex > static_cast<LONG>(at))
        ++m_listIndex;
    standin::ShownChanged();
    return S_OK;
}

HRESULT COfficeComboBox::RemoveItem(LONG index)
{
    if (const HRESULT hr = Enter(m_check, "RemoveItem", std::to_string(index)); hr != S_OK)
        return hr;
    if (index < 1 || index > static_cast<LONG>(m_items.size()))
        return E_INVALIDARG;
    m_items.erase(m_items.begin() + (index - 1));
    // Removing the chosen item leaves none chosen, though m_text keeps its value. Removing an
    // earlier one moves the choice down: with 3 chosen, removing 1 gives 2.
    if (m_listIndex == index)
        m_listIndex = 0;
    else if (m_listIndex > index)
        --m_listIndex;
    standin::ShownChanged();
    return S_OK;
}

HRESULT COfficeComboBox::Clear()
{
    if (const HRESULT hr = Enter(m_check, "Clear"); hr != S_OK)
        return hr;
    m_items.clear();
    m_listIndex = 0;
    m_text.clear();
    standin::ShownChanged();
    return S_OK;
}

HRESULT COfficeComboBox::get_List(LONG index, BSTR *text)
{
    if (text)
        *text = nullptr;
    if (const HRESULT hr = Enter(m_check, "List", std::to_string(index)); hr != S_OK)
        return hr;
    if (!text)
        return E_POINTER;
    if (index < 1 || index > static_cast<LONG>(m_items.size()))
        return E_INVALIDARG;
    *text = Utf8ToBstr(m_items[index - 1]);
    return S_OK;
}

HRESULT COfficeComboBox::put_List(LONG index, BSTR text)
{
    const std::string item = BstrToUtf8(text);
    if (const HRESULT hr = Enter(m_check, "List", std::to_string(index) + " = " + item); hr != S_OK)
        return hr;
    if (index < 1 || index > static_cast<LONG>(m_items.size()))
        return E_INVALIDARG;
    m_items[index - 1] = item;
    // The text follows when the chosen item is renamed, so that the two still agree.
    if (m_listIndex == index)
        m_text = item;
    standin::ShownChanged();
    return S_OK;
}

HRESULT COfficeComboBox::get_ListCount(LONG *count)
{
    return Answer(m_check, "ListCount", count, [&] { return static_cast<LONG>(m_items.size()); });
}

HRESULT COfficeComboBox::get_ListIndex(LONG *index)
{
    return Answer(m_check, "ListIndex", index, [&] { return m_listIndex; });
}

HRESULT COfficeComboBox::put_ListIndex(LONG index)
{
    if (const HRESULT hr = Enter(m_check, "ListIndex", "= " + std::to_string(index)); hr != S_OK)
        return hr;
    // Unlike Pick, this accepts 0, which takes the choice back and empties the text.
    if (index < 0 || index > static_cast<LONG>(m_items.size()))
        return E_INVALIDARG;
    Choose(index);
    return S_OK;
}

HRESULT COfficeComboBox::get_Text(BSTR *text)
{
    return Answer(m_check, "Text", text, [&] { return Utf8ToBstr(m_text); });
}

HRESULT COfficeComboBox::put_Text(BSTR text)
{
    const std::string put = BstrToUtf8(text);
    if (const HRESULT hr = Enter(m_check, "Text", "= " + put); hr != S_OK)
        return hr;
    SetText(put);
    return S_OK;
}

// Shared by the setters of plain numbers: field is the member to change and least its smallest
// legal value. The drop-down settings allow 0 because it stands for their default; Width starts at
// 1. A refused value leaves the field as it was.
HRESULT COfficeComboBox::PutNumber(const char *member, LONG &field, LONG value, LONG least)
{
    if (const HRESULT hr = Enter(m_check, member, "= " + std::to_string(value)); hr != S_OK)
        return hr;
    if (value < least)
        return E_INVALIDARG;
    field = value;
    return S_OK;
}

HRESULT COfficeComboBox::get_DropDownLines(LONG *lines)
{
    return Answer(m_check, "DropDownLines", lines, [&] { return m_dropDownLines; });
}
HRESULT COfficeComboBox::put_DropDownLines(LONG lines)
{
    return PutNumber("DropDownLines", m_dropDownLines, lines, 0);
}
HRESULT COfficeComboBox::get_DropDownWidth(LONG *width)
{
    // While nothing is put, the answer follows Width: 100 at first, and 150 once Width is set to
    // 150.
    return Answer(m_check, "DropDownWidth", width, [&] { return m_dropDownWidth ? m_dropDownWidth : m_width; });
}
HRESULT COfficeComboBox::put_DropDownWidth(LONG width)
{
    return PutNumber("DropDownWidth", m_dropDownWidth, width, 0);
}
HRESULT COfficeComboBox::get_Width(LONG *width) { return Answer(m_check, "Width", width, [&] { return m_width; }); }
HRESULT COfficeComboBox::put_Width(LONG width) { return PutNumber("Width", m_width, width, 1); }

bool COfficeComboBox::TypeAndCommit(const std::string &text)
{
    // A drop-down refuses typing here, but put_Text from the add-in does not look at m_dropDown.
    if (!Usable() || m_dropDown)
        return false;
    Record("type " + text + " into " + Caption());
    SetText(text);
    FireChange();
    return true;
}

bool COfficeComboBox::Pick(LONG index)
{
    // Picking the item that is already chosen is allowed and fires Change again.
    if (!Usable() || index < 1 || index > static_cast<LONG>(m_items.size()))
        return false;
    Record("pick " + std::to_string(index) + " in " + Caption());
    Choose(index);
    FireChange();
    return true;
}

// Does no range check: callers must pass 0 or the number of an existing item, as index - 1 goes
// straight into m_items.
void COfficeComboBox::Choose(LONG index)
{
    m_listIndex = index;
    m_text = index ? m_items[index - 1] : std::string();
    standin::ShownChanged();
}

void COfficeComboBox::SetText(const std::string &text)
{
    m_text = text;
    // The text chooses the item it names, if any.
    const auto named = std::find(m_items.begin(), m_items.end(), text);
    // The match is exact and the first one wins: with items "a", "b", "b", the text "b" gives 2,
    // and "B" gives 0. Picking the third item by number still gives 3, since Choose does not
    // search.
    m_listIndex = named == m_items.end() ? 0 : static_cast<LONG>(named - m_items.begin()) + 1;
    standin::ShownChanged();
}

// The reference held here ends with this method, so the box may be gone when it returns. Callers
// must not touch members after it.
void COfficeComboBox::FireChange()
{
    CComPtr<COfficeComboBox> self(this); // a sink may delete the box
    m_events.FireDispatch(DISPID_CommandBarComboBoxChange,
                          {CComVariant(static_cast<IDispatch *>(static_cast<_CommandBarComboBox *>(this)))});
}

} // namespace outlook_host
