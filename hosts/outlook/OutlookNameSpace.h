#pragma once
// The "MAPI" namespace: items of the user's contact store by their entry ids, and the default
// Contacts folder (the one folder object of the run, so that its subfolders stay).

#include "hosts/browser/ThreadCheck.h"
#include "hosts/outlook/OutlookFiles.h"
#include "hosts/outlook/OutlookFolder.h"

namespace outlook_host {

class COutlookNameSpace final : public CComObjectRoot<IDispatchImpl<_NameSpace>> {
public:
    explicit COutlookNameSpace(COutlookFolder *contacts) : m_check(Recorder()), m_contacts(contacts) {}

    HRESULT GetItemFromID(BSTR entryId, VARIANT storeId, IDispatch **item) override;
    HRESULT GetDefaultFolder(LONG folderType, IDispatch **folder) override;

private:
    browser_host::CThreadCheck m_check;
    CComPtr<COutlookFolder> m_contacts;
};

} // namespace outlook_host
