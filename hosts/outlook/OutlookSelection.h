#pragma once
// The items selected in an explorer, as they were when Selection was asked.

#include "hosts/browser/ThreadCheck.h"

#include "platform/outlook/OutlookObjectModel.h"

#include <vector>

namespace outlook_host {

class COutlookSelection final : public CComObjectRoot<IDispatchImpl<Selection>> {
public:
    explicit COutlookSelection(std::vector<CComPtr<IDispatch>> items);

    HRESULT get_Count(LONG *count) override;
    HRESULT Item(LONG index, IDispatch **item) override;

private:
    browser_host::CThreadCheck m_check;
    std::vector<CComPtr<IDispatch>> m_items;
};

} // namespace outlook_host
