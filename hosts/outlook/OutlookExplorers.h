#pragma once
// The explorers open in this run, in the order they opened (closed ones leave the list).

#include "hosts/browser/ThreadCheck.h"
#include "hosts/outlook/OutlookExplorer.h"

#include <vector>

namespace outlook_host {

class COutlookExplorers final : public CComObjectRoot<IDispatchImpl<_Explorers>> {
public:
    COutlookExplorers();

    HRESULT get_Count(LONG *count) override;
    HRESULT Item(VARIANT index, IDispatch **explorer) override;

    std::vector<CComPtr<COutlookExplorer>> &List() { return m_list; }

private:
    browser_host::CThreadCheck m_check;
    std::vector<CComPtr<COutlookExplorer>> m_list;
};

} // namespace outlook_host
