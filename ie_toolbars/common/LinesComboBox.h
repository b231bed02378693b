#pragma once
// CLinesComboBox: the drop-down list of the line's current calls, one item per call in the order
// the calls came, each owning its CLineEntry as item data. While the box is disabled it shows one
// placeholder item ("Call Lines") at index 0, which holds no entry and counts as no call; enabling
// the box removes it and selects the call selected last.
//
// Every operation that fails in the box frees what it made and reports false (or does nothing):
// the box never keeps an item without its entry, nor an entry without its item. A caption from the
// server (name, number) is shown whole; a state outside 0-8 shows "Unknown".

#include "ie_toolbars/common/LineEntry.h"

#include "platform/ui/ComboBox.h"

#include <array>
#include <string>

class CLinesComboBox : public CComboBox {
public:
    static constexpr int kStateCount = 9;

    CLinesComboBox();
    ~CLinesComboBox() override;

    // The texts the owning toolbar gives before the box is used.
    void SetPlaceholderText(const std::string &text) { m_placeholderText = text; }
    void SetStateText(int state, const std::string &text);
    void SetConferenceText(const std::string &text) { m_conferenceText = text; }

    bool AddCall(const std::string &callId, ESPCallState state, const std::u16string &name, const std::string &number,
                 bool canAnswer, bool canHold, bool canUnhold);
    bool UpdateCall(const std::string &callId, ESPCallState newState, const std::u16string &newName,
                    const std::string &newNumber);
    bool RemoveCall(const std::string &callId);
    bool SetCallControlInfo(const std::string &callId, bool canAnswer, bool canHold, bool canUnhold);
    bool MarkInConference(const std::string &callId);
    void ClearConferenceMarks();
    void RefreshItemTexts();
    void ClearCalls();
    // The call at that position among the calls (the placeholder not counted); false for a position
    // outside them.
    bool GetCallAt(int index, CLineEntry &entry) const;
    bool GetSelectedCall(CLineEntry &entry) const;
    int GetCallCount() const;
    bool ContainsCall(const std::string &callId) const;
    std::string GetCallDisplayName(const std::string &callId) const;
    void SelectCall(const std::string &callId, bool force);
    std::u16string FormatItemText(const CLineEntry &entry) const;

private:
    void OnEnable(bool enabled);
    // Removes the call items (their entries with them); a placeholder at index 0 stays. While the
    // window goes, an entry whose item the box would not give up is freed too.
    void RemoveCallItems(bool windowGoing);
    bool IsPlaceholderAt(int index) const;
    // The entry of the item; null for the placeholder or an item without one.
    CLineEntry *EntryAt(int index) const;
    // The first call item (from `first`) whose entry has the id; -1 when none. With
    // `skipAnyPlaceholder` every item with the placeholder's text is skipped, else only index 0.
    int FindCall(const std::string &callId, bool skipAnyPlaceholder = false) const;
    // The entry's item inserted at `index` (-1: at the end) with the entry attached; its index, or
    // -1 (entry freed, no item left) when the box refuses.
    int InsertEntry(int index, CLineEntry *entry);

    std::string m_placeholderText;
    std::array<std::string, kStateCount> m_stateTexts;
    std::string m_conferenceText;
    std::string m_selectedCallId;
};
