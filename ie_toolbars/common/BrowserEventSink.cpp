/*
 * Turns the raw arguments of a browser event into an SBrowserEventArgs. ReadBrowserEventArgs
 * checks the count against ArgumentCount, then reads two numbers for a window state change, or a
 * browser object and an address for the other two-argument events. Events without arguments leave
 * the defaults in place.
 */
#include "ie_toolbars/common/BrowserEventSink.h"

#include "platform/win/Bstr.h"

namespace {

// The number of arguments of each event the toolbars map.
UINT ArgumentCount(DISPID dispid)
{
    switch (dispid) {
    case DISPID_NAVIGATECOMPLETE2:
    case DISPID_DOCUMENTCOMPLETE:
    case DISPID_WINDOWSTATECHANGED:
        return 2;
    // An event mapped later that carries arguments needs its own case here, or its calls fail with
    // DISP_E_BADPARAMCOUNT.
    default:
        return 0;
    }
}

bool ReadNumber(const VARIANT &value, DWORD &number)
{
    // Converting into a separate variant leaves the browser's argument untouched, and number keeps
    // its value on failure.
    CComVariant converted;
    if (VariantChangeType(&converted, &value, 0, VT_UI4) != S_OK)
        return false;
    number = converted.ulVal;
    return true;
}

} // namespace

std::string BrowserEventUrl(const VARIANT *url)
{
    if (url && url->vt == (VT_BYREF | VT_VARIANT))
        url = url->pvarVal;
    return url && url->vt == VT_BSTR ? BstrToUtf8(url->bstrVal) : std::string();
}

HRESULT ReadBrowserEventArgs(DISPID dispid, const DISPPARAMS *params, SBrowserEventArgs &args, UINT *argError)
{
    const UINT count = params ? params->cArgs : 0;
    if (count != ArgumentCount(dispid) || (count && !params->rgvarg))
        return DISP_E_BADPARAMCOUNT;
    if (count == 0)
        return S_OK;
    // The arguments come last first.
    const VARIANT &first = params->rgvarg[1];
    const VARIANT &second = params->rgvarg[0];
    // The position is the index in rgvarg, so the first argument reports 1 and the second 0.
    auto mismatch = [argError](UINT position) {
        if (argError)
            *argError = position;
        return DISP_E_TYPEMISMATCH;
    };
    if (dispid == DISPID_WINDOWSTATECHANGED) {
        if (!ReadNumber(first, args.flags))
            return mismatch(1);
        if (!ReadNumber(second, args.validMask))
            return mismatch(0);
        return S_OK;
    }
    if (first.vt != VT_DISPATCH && first.vt != VT_EMPTY)
        return mismatch(1);
    args.browser = first.vt == VT_DISPATCH ? first.pdispVal : nullptr;
    args.url = BrowserEventUrl(&second);
    return S_OK;
}
