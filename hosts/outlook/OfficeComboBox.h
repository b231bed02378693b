#pragma once
// A combo box (msoControlComboBox: a text field with a list) or a drop-down (msoControlDropdown:
// the list only). Items are numbered from 1; ListIndex 0 means none is chosen, and choosing one
// sets Text to it. Calls from the add-in fire nothing; the user's typing (committed with Enter)
// and the user's pick fire Change once on the sinks.

#include "hosts/outlook/OfficeControl.h"

#include <string>
#include <vector>

namespace outlook_host {

class COfficeComboBox final : public COfficeControl<_CommandBarComboBox> {
public:
    COfficeComboBox(COfficeControls *list, LONG type);

    HRESULT AddItem(BSTR text, VARIANT index) override;
    HRESULT RemoveItem(LONG index) override;
    HRESULT Clear() override;
    HRESULT get_List(LONG index, BSTR *text) override;
    HRESULT put_List(LONG index, BSTR text) override;
    HRESULT get_ListCount(LONG *count) override;
    HRESULT get_ListIndex(LONG *index) override;
    HRESULT put_ListIndex(LONG index) override;
    HRESULT get_Text(BSTR *text) override;
    HRESULT put_Text(BSTR text) override;
    HRESULT get_DropDownLines(LONG *lines) override;
    HRESULT put_DropDownLines(LONG lines) override;
    HRESULT get_DropDownWidth(LONG *width) override;
    HRESULT put_DropDownWidth(LONG width) override;
    HRESULT get_Width(LONG *width) override;
    HRESULT put_Width(LONG width) override;

    // The user's acts (main thread); false where the user could not do it: the box is not shown
    // or disabled, a drop-down takes no typing, the item does not exist.
    bool TypeAndCommit(const std::string &text);
    bool Pick(LONG index);
    const std::vector<std::string> &Items() const { return m_items; }
    const std::string &Text() const { return m_text; }

private:
    LONG Width() const override { return m_width; }
    HRESULT PutNumber(const char *member, LONG &field, LONG value, LONG least);
    bool Usable() const { return Shown() && Enabled(); }
    void Choose(LONG index);
    void SetText(const std::string &text);
    void FireChange();

    CConnectionPoint &m_events;
    bool m_dropDown;
    std::vector<std::string> m_items;
    LONG m_listIndex = 0;
    std::string m_text;
    LONG m_dropDownLines = 0; // 0: as many as fit
    LONG m_dropDownWidth = 0; // 0: the box's width
    LONG m_width = 100;
};

} // namespace outlook_host
