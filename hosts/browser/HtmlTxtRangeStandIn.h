#pragma once
// A text range over a document's selection: its text.

#include "hosts/browser/ThreadCheck.h"

#include "platform/browser/HtmlSelection.h"

#include <string>

namespace browser_host {

class CHtmlTxtRangeStandIn final : public CComObjectRoot<IDispatchImpl<IHTMLTxtRange>> {
public:
    CHtmlTxtRangeStandIn(CThreadCheck check, std::string text) : m_check(std::move(check)), m_text(std::move(text)) {}

    HRESULT get_text(BSTR *text) override;

private:
    CThreadCheck m_check;
    std::string m_text;
};

} // namespace browser_host
