#pragma once
// The subfolders of a folder: a walk (GetFirst, GetNext), a folder by position from 1 or by name,
// Add (recorded "Folders.Add <name> <type>"; a name already there fails) and Remove by position
// (recorded "Folders.Remove <index>"), both in memory.

#include "hosts/browser/ThreadCheck.h"
#include "hosts/outlook/OutlookFolder.h"

namespace outlook_host {

class COutlookFolders final : public CComObjectRoot<IDispatchImpl<_Folders>> {
public:
    explicit COutlookFolders(COutlookFolder *parent);

    HRESULT GetFirst(IDispatch **folder) override;
    HRESULT GetNext(IDispatch **folder) override;
    HRESULT Item(VARIANT index, IDispatch **folder) override;
    HRESULT Add(BSTR name, VARIANT type, IDispatch **folder) override;
    HRESULT Remove(LONG index) override;
    HRESULT get_Count(LONG *count) override;

private:
    HRESULT At(std::size_t position, IDispatch **folder);

    browser_host::CThreadCheck m_check;
    CComPtr<COutlookFolder> m_parent;
    std::size_t m_next = 0; // the walk's next position, from 0
};

} // namespace outlook_host
