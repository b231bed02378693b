#pragma once
// The items of a folder: for the default Contacts folder the default-folder contacts of the
// user's contact store (counted afresh at each call), for the others the number they hold. Add(olContactItem)
// makes a new, unsaved contact item (recorded "Add <type>"); the switches "Add gives nothing" and
// "Add gives a mail item" make it answer no item or a mail item.

#include "hosts/browser/ThreadCheck.h"

#include "platform/outlook/OutlookObjectModel.h"

namespace outlook_host {

class COutlookItems final : public CComObjectRoot<IDispatchImpl<_Items>> {
public:
    explicit COutlookItems(bool storeContacts, LONG heldItems = 0);

    HRESULT Add(VARIANT type, IDispatch **item) override;
    HRESULT get_Count(LONG *count) override;

private:
    browser_host::CThreadCheck m_check;
    bool m_storeContacts;
    LONG m_heldItems;
};

} // namespace outlook_host
