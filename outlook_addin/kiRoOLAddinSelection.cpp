// CkiRoOLAddin and the explorer's selection: the Dial Contact pop-up of the call-control bar
// follows what the user selected while logged in. Exactly one contact in a contacts folder enables
// the pop-up, and each of its Business, Home and Mobile buttons for which the contact has a
// number, whose tag then carries the number behind the letter of its kind ("B", "H", "M") for the
// click handler to dial. A button without a number is disabled and keeps its earlier tag.

#include "outlook_addin/kiRoOLAddin.h"

#include "outlook_addin/AddinHandler.h"
#include "outlook_addin/AddinTrace.h"

#include "platform/outlook/OutlookWrappers.h"

#include <string>

namespace {

constexpr const char *kSelectionChange = "OnSelectionChange";

std::string SelectionEnd(int label) { return kSelectionChange + std::to_string(label); }

} // namespace

HRESULT CkiRoOLAddin::OnSelectionChange()
{
    // A failing call on the dial controls ends the handler here, logged: neither Outlook's event
    // nor the session-state handler that also calls it sees the error.
    return RunHandler(kSelectionChange, [&] { return FollowSelection(); });
}

std::string CkiRoOLAddin::FollowSelection()
{
    const CComPtr<_Explorer> explorer =
        m_spApplication ? Fetch<_Explorer>([&](IDispatch **out) { return m_spApplication->ActiveExplorer(out); })
                        : nullptr;
    // Without the bar's pop-up (its bar failed to build) there is nothing to follow either.
    if (!explorer || !m_spDialContactPopup)
        return SelectionEnd(0);
    if (m_eSessionState != SP_LOGGED_IN)
        return SelectionEnd(1);

    const CComPtr<MAPIFolder> folder =
        Fetch<MAPIFolder>([&](IDispatch **out) { return explorer->get_CurrentFolder(out); });
    if (!folder)
        return SelectionEnd(2);
    LONG itemType = 0;
    if (FAILED(folder->get_DefaultItemType(&itemType)))
        return SelectionEnd(3);
    if (itemType != olContactItem) {
        m_spDialContactPopup->PutEnabled(false);
        TraceDebug(kSelectionChange, "OlItemType[" + std::to_string(itemType) + "] selected; no need to continue");
        return SelectionEnd(4);
    }

    TraceDebug(kSelectionChange,
               "OlContactItem selected, so we'll check to see if we have to enable the relevant buttons");
    const CComPtr<Selection> selection =
        Fetch<Selection>([&](IDispatch **out) { return explorer->get_Selection(out); });
    if (!selection)
        return SelectionEnd(5);
    LONG count = 0;
    if (FAILED(selection->get_Count(&count)))
        return SelectionEnd(6);
    if (count != 1) {
        m_spDialContactPopup->PutEnabled(false);
        return SelectionEnd(10);
    }
    const CComPtr<IDispatch> item = Fetch<IDispatch>([&](IDispatch **out) { return selection->Item(1, out); });
    if (!item) {
        TraceInfo(kSelectionChange, "Could not find current item on new inspector");
        return SelectionEnd(9);
    }
    const CComPtr<_ContactItem> contact = Query<_ContactItem>(item);
    if (!contact) {
        m_spDialContactPopup->PutEnabled(false);
        return SelectionEnd(10);
    }
    ShowContactNumbers(contact);
    // Also when the contact has none of the three numbers: its buttons are disabled then.
    m_spDialContactPopup->PutEnabled(true);
    return SelectionEnd(10);
}

void CkiRoOLAddin::ShowContactNumbers(_ContactItem *contact)
{
    struct SNumberButton {
        HRESULT (_ContactItem::*read)(BSTR *);
        const char *kind;
        _CommandBarButton *button;
    };
    const SNumberButton rows[] = {
        {&_ContactItem::get_BusinessTelephoneNumber, "B", m_spDialBusinessButton},
        {&_ContactItem::get_HomeTelephoneNumber, "H", m_spDialHomeButton},
        {&_ContactItem::get_MobileTelephoneNumber, "M", m_spDialMobileButton},
    };
    for (const SNumberButton &row : rows) {
        BSTR read = nullptr;
        const HRESULT hr = (contact->*row.read)(&read);
        const _bstr_t number(read, false);
        // The number goes into the tag as Outlook gave it, wide, so nothing of it is lost.
        if (SUCCEEDED(hr) && number.length() > 0) {
            row.button->PutTag(row.kind + number);
            row.button->PutEnabled(true);
        } else {
            row.button->PutEnabled(false);
        }
    }
}
