#pragma once
// TToolbarDisplay: the browser helper object of a toolbar library, one per browser window. When
// the browser sites it and the library's bar is still to be shown once (the History value
// TTraits::kForceDisplayValue is not -1; a fresh installation has none, which counts as 1), it asks
// the browser to show the bar (TTraits::BandClsid()) and records that it did (-1). From then on the
// user's choice rules. It keeps no site. Its own dual interface is TTraits::DisplayInterface.

#include "ie_toolbars/common/ToolbarHistory.h"
#include "ie_toolbars/common/ToolbarInterface.h"

#include "platform/browser/SiteInterfaces.h"
#include "platform/browser/WebBrowser.h"
#include "platform/com/Variant.h"

#include <exception>

template <class TTraits>
class TToolbarDisplay final
    : public CComObjectRoot<IObjectWithSite, IDispatchImpl<typename TTraits::DisplayInterface>> {
public:
    HRESULT SetSite(IUnknown *site) override
    {
        try {
            if (!site || toolbar_history::Read(TTraits::kForceDisplayValue, 1) == -1)
                return S_OK;
            CComPtr<IWebBrowser2> browser;
            if (FAILED(site->QueryInterface(IWebBrowser2::Iid, reinterpret_cast<void **>(&browser))) ||
                !browser)
                return S_OK;
            CComVariant band(TTraits::BandClsid());
            CComVariant show;
            show.vt = VT_BOOL;
            show.boolVal = 1;
            browser->ShowBrowserBar(&band, &show, nullptr);
            browser.Release();
            toolbar_history::Write(TTraits::kForceDisplayValue, -1);
        } catch (const std::exception &) {
        }
        return S_OK;
    }
    HRESULT GetSite(REFIID, void **site) override
    {
        if (!site)
            return E_POINTER;
        *site = nullptr;
        return E_FAIL;
    }
};
