/*
 * Keeps the box's items in step with the heap-allocated CLineEntry behind each call. A combo box
 * cannot change an item's text in place, so UpdateCall and RefreshItemTexts delete the item and
 * put it back at the same index through InsertEntry, selecting it again if it was selected.
 * FindCall turns a call id into a box index, which counts the placeholder when it is shown, and
 * EntryAt turns that index into the entry. OnEnable adds and removes the placeholder;
 * m_selectedCallId, written only by SelectCall, carries the choice across a disabled spell.
 */
#include "ie_toolbars/common/LinesComboBox.h"

#include "platform/win/TextConversion.h"

#include <algorithm>

namespace {

// A call that this line answers or places and that becomes active becomes the selection.
bool BecomesActiveCall(ESPCallState before, ESPCallState after)
{
    // Held to active moves the selection; active to active does not, so a mere change of name or
    // number leaves the selection where it was.
    return after == keSPCSActive &&
           (before == keSPCSAlerting || before == keSPCSHeld || before == keSPCSRemoteAlerting);
}

void CopyCall(const CLineEntry &from, CLineEntry &to)
{
    // The conference mark is not copied: the target keeps its own m_bInConference.
    to.m_callId = from.m_callId;
    to.m_state = from.m_state;
    to.m_name = from.m_name;
    to.m_number = from.m_number;
    to.m_bCanAnswer = from.m_bCanAnswer;
    to.m_bCanHold = from.m_bCanHold;
    to.m_bCanUnhold = from.m_bCanUnhold;
}

} // namespace

CLinesComboBox::CLinesComboBox()
{
    OnMessage(WM_ENABLE, [this](WPARAM wParam, LPARAM lParam) {
        OnEnable(wParam != 0);
        return DefWindowProc(WM_ENABLE, wParam, lParam);
    });
    OnMessage(WM_DESTROY, [this](WPARAM wParam, LPARAM lParam) {
        // The entries hang on the items, so they have to be read and freed while the window can
        // still answer.
        RemoveCallItems(true);
        return DefWindowProc(WM_DESTROY, wParam, lParam);
    });
}

CLinesComboBox::~CLinesComboBox()
{
    // A window destroyed by the base class no longer reaches the handlers: free the entries here.
    if (m_hWnd)
        RemoveCallItems(true);
}

void CLinesComboBox::SetStateText(int state, const std::string &text)
{
    if (state >= 0 && state < kStateCount)
        m_stateTexts[static_cast<std::size_t>(state)] = text;
}

std::u16string CLinesComboBox::FormatItemText(const CLineEntry &entry) const
{
    // With state text "Active" and conference text "Conf", number 201 without a name gives "201
    // [Active]", or "201 [Conf Active]" when marked. The call id is never used here, unlike in
    // GetDisplayName.
    std::u16string text = entry.m_name.empty() ? Utf8ToUtf16(entry.m_number) : entry.m_name;
    text += entry.m_bInConference ? u" [" + Utf8ToUtf16(m_conferenceText) + u" " : u" [";
    const bool known = entry.m_state >= 0 && entry.m_state < kStateCount;
    text += known ? Utf8ToUtf16(m_stateTexts[static_cast<std::size_t>(entry.m_state)]) : u"Unknown";
    return text + u"]";
}

bool CLinesComboBox::IsPlaceholderAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return false;
    std::string text;
    GetLBText(index, text);
    return text == m_placeholderText;
}

CLineEntry *CLinesComboBox::EntryAt(int index) const
{
    const DWORD_PTR data = GetItemData(index);
    // CB_ERR is what the box answers for a bad index, so callers may pass FindCall's -1 straight
    // in and get null. An item that never had data set reads as 0, also null.
    return data == static_cast<DWORD_PTR>(CB_ERR) ? nullptr : reinterpret_cast<CLineEntry *>(data);
}

int CLinesComboBox::FindCall(const std::string &callId, bool skipAnyPlaceholder) const
{
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        if ((i == 0 || skipAnyPlaceholder) && IsPlaceholderAt(i))
            continue;
        const CLineEntry *entry = EntryAt(i);
        if (entry && entry->m_callId == callId)
            return i;
    }
    return -1;
}

int CLinesComboBox::InsertEntry(int index, CLineEntry *entry)
{
    // Takes over `entry` whether or not it succeeds; after -1 the caller must not touch it.
    // InsertString does not sort, which keeps the calls in order of arrival.
    const int at = InsertString(index, Utf16ToUtf8(FormatItemText(*entry)));
    if (at < 0) {
        delete entry;
        return -1;
    }
    if (SetItemData(at, reinterpret_cast<DWORD_PTR>(entry)) == CB_ERR) {
        // An item without its entry would be a call that is not there.
        DeleteString(static_cast<UINT>(at));
        delete entry;
        return -1;
    }
    return at;
}

bool CLinesComboBox::AddCall(const std::string &callId, ESPCallState state, const std::u16string &name,
                             const std::string &number, bool canAnswer, bool, bool)
{
    auto *entry = new CLineEntry;
    entry->m_callId = callId;
    entry->m_state = state;
    entry->m_name = name;
    entry->m_number = number;
    entry->m_bCanAnswer = canAnswer;
    // The two unnamed flags are not stored: the hold and unhold flags keep their default of true
    // until SetCallControlInfo sets them.
    const int index = InsertEntry(-1, entry);
    if (index < 0)
        return false;
    // A call alerting the remote side takes the selection from any other item; other calls take it
    // only when nothing is selected.
    if (GetCurSel() == CB_ERR || state == keSPCSRemoteAlerting)
        SetCurSel(index);
    return true;
}

bool CLinesComboBox::UpdateCall(const std::string &callId, ESPCallState newState, const std::u16string &newName,
                                const std::string &newNumber)
{
    // Read before the delete below, which drops the selection if this is the selected item.
    const int selected = GetCurSel();
    const int index = FindCall(callId);
    if (index < 0)
        return false;
    CLineEntry *old = EntryAt(index);
    if (DeleteString(static_cast<UINT>(index)) == CB_ERR)
        return false;
    // Copying the old entry carries over the control flags and the conference mark, which the
    // parameters do not supply. If the insertion then fails, the call is gone from the box and
    // false is returned.
    auto *entry = new CLineEntry(*old);
    delete old;
    const ESPCallState oldState = entry->m_state;
    entry->m_state = newState;
    entry->m_name = newName;
    entry->m_number = newNumber;
    if (InsertEntry(index, entry) < 0)
        return false;
    if (index == selected || BecomesActiveCall(oldState, newState))
        SetCurSel(index);
    return true;
}

bool CLinesComboBox::RemoveCall(const std::string &callId)
{
    const int index = FindCall(callId);
    if (index < 0)
        return false;
    // Fetched first because the pointer is out of reach once the item is gone, and freed only
    // after the box gave the item up.
    CLineEntry *entry = EntryAt(index);
    if (DeleteString(static_cast<UINT>(index)) == CB_ERR)
        return false;
    delete entry;
    return true;
}

bool CLinesComboBox::SetCallControlInfo(const std::string &callId, bool canAnswer, bool canHold, bool canUnhold)
{
    CLineEntry *entry = EntryAt(FindCall(callId));
    if (!entry)
        return false;
    entry->m_bCanAnswer = canAnswer;
    entry->m_bCanHold = canHold;
    entry->m_bCanUnhold = canUnhold;
    return true;
}

bool CLinesComboBox::MarkInConference(const std::string &callId)
{
    // Changes the entry alone; the caption stays as it was until RefreshItemTexts or UpdateCall
    // rebuilds it.
    CLineEntry *entry = EntryAt(FindCall(callId));
    if (!entry)
        return false;
    entry->m_bInConference = true;
    return true;
}

void CLinesComboBox::ClearConferenceMarks()
{
    for (int i = IsPlaceholderAt(0) ? 1 : 0; i < GetCount(); ++i)
        if (CLineEntry *entry = EntryAt(i))
            entry->m_bInConference = false;
}

void CLinesComboBox::RefreshItemTexts()
{
    const int selected = GetCurSel();
    for (int i = IsPlaceholderAt(0) ? 1 : 0; i < GetCount(); ++i) {
        CLineEntry *entry = EntryAt(i);
        if (!entry)
            continue;
        std::string shown;
        GetLBText(i, shown);
        // An item whose caption is already right is left alone. If the box refuses the delete, the
        // item still owns its entry, so nothing is freed.
        if (shown == Utf16ToUtf8(FormatItemText(*entry)) || DeleteString(static_cast<UINT>(i)) == CB_ERR)
            continue;
        if (InsertEntry(i, entry) < 0) {
            --i; // the item is gone: the next one has its index
            continue;
        }
        if (i == selected)
            SetCurSel(i);
    }
}

void CLinesComboBox::ClearCalls() { RemoveCallItems(false); }

void CLinesComboBox::RemoveCallItems(bool windowGoing)
{
    const int first = IsPlaceholderAt(0) ? 1 : 0;
    // Runs from the end so that a deletion does not shift the items still to be visited.
    for (int i = GetCount() - 1; i >= first; --i) {
        CLineEntry *entry = EntryAt(i);
        if (DeleteString(static_cast<UINT>(i)) == CB_ERR && !windowGoing)
            continue;
        delete entry;
    }
}

bool CLinesComboBox::GetCallAt(int index, CLineEntry &entry) const
{
    if (index < 0)
        return false;
    // With the placeholder shown, call 0 is item 1.
    const int wanted = IsPlaceholderAt(0) ? index + 1 : index;
    if (wanted >= GetCount())
        return false;
    const CLineEntry *found = EntryAt(wanted);
    if (!found)
        return false;
    CopyCall(*found, entry);
    return true;
}

bool CLinesComboBox::GetSelectedCall(CLineEntry &entry) const
{
    const int selected = GetCurSel();
    // While the placeholder is there no call counts as selected, whatever the box's current index
    // is.
    if (selected < 0 || IsPlaceholderAt(0))
        return false;
    const CLineEntry *found = EntryAt(selected);
    if (!found)
        return false;
    entry = *found;
    return true;
}

int CLinesComboBox::GetCallCount() const
{
    // GetCount can be negative when the box fails; it is raised to 0, and IsPlaceholderAt is false
    // then, so the result never drops below 0.
    return std::max(GetCount(), 0) - (IsPlaceholderAt(0) ? 1 : 0);
}

bool CLinesComboBox::ContainsCall(const std::string &callId) const { return FindCall(callId, true) >= 0; }

std::string CLinesComboBox::GetCallDisplayName(const std::string &callId) const
{
    const CLineEntry *entry = EntryAt(FindCall(callId, true));
    return entry ? entry->GetDisplayName() : std::string();
}

void CLinesComboBox::SelectCall(const std::string &callId, bool force)
{
    // `force` is for OnEnable, which passes the remembered id itself: without it this test would
    // return before the box is set.
    if (callId == m_selectedCallId && !force)
        return;
    const int index = FindCall(callId, true);
    if (index < 0)
        return;
    // Stored only once the call is found, so an unknown id leaves the remembered one in place.
    m_selectedCallId = callId;
    SetCurSel(index);
}

void CLinesComboBox::OnEnable(bool enabled)
{
    if (enabled) {
        // Has to go before the selection is set, since its removal moves each call down by one
        // index.
        if (IsPlaceholderAt(0))
            DeleteString(0);
        if (GetCount() > 0) {
            if (!m_selectedCallId.empty())
                SelectCall(m_selectedCallId, true);
            else
                SetCurSel(0);
        }
        return;
    }
    // A second disable finds the placeholder and adds no other.
    if (GetCount() <= 0 || !IsPlaceholderAt(0)) {
        InsertString(0, m_placeholderText);
        SetCurSel(0);
    }
}
