#pragma once
// A document's selection as it stood when the document was asked for it: its type ("None",
// "Text", "Control") and a text range over it.

#include "hosts/browser/ThreadCheck.h"

#include "platform/browser/HtmlSelection.h"

#include <string>

namespace browser_host {

class CHtmlSelectionStandIn final : public CComObjectRoot<IDispatchImpl<IHTMLSelectionObject>> {
public:
    CHtmlSelectionStandIn(CThreadCheck check, std::string type, std::string text)
        : m_check(std::move(check)), m_type(std::move(type)), m_text(std::move(text))
    {
    }

    HRESULT createRange(IDispatch **range) override;
    HRESULT get_type(BSTR *type) override;

private:
    CThreadCheck m_check;
    std::string m_type;
    std::string m_text;
};

} // namespace browser_host
