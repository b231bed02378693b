#pragma once
// The control a ribbon callback is about: its markup id and tag, and the inspector it shows in.

#include "hosts/browser/ThreadCheck.h"

#include "platform/office/Ribbon.h"

#include <string>

namespace outlook_host {

class COfficeRibbonControl final : public CComObjectRoot<IDispatchImpl<IRibbonControl>> {
public:
    COfficeRibbonControl(std::string id, std::string tag, IDispatch *context);

    HRESULT get_Id(BSTR *id) override;
    HRESULT get_Context(IDispatch **context) override;
    HRESULT get_Tag(BSTR *tag) override;

private:
    browser_host::CThreadCheck m_check;
    std::string m_id;
    std::string m_tag;
    CComPtr<IDispatch> m_context;
};

} // namespace outlook_host
