/*
 * Creates controls for CWnd objects, calls their members and hands out their IUnknown. The
 * container itself keeps no record of a control: every call looks the site up again from the
 * CWnd's window handle, so a CWnd whose site is closed gets an error or null. A call takes C++
 * arguments in their written order and a typed result pointer, and is turned into an
 * IDispatch::Invoke and back.
 */
#include "platform/ole/OleControlContainer.h"

#include "platform/ole/ControlContainer.h"

#include <algorithm>
#include <vector>

namespace {

// Writes `value` (already of `type`) where an InvokeHelper result pointer points.
void StoreResult(VARTYPE type, VARIANT &value, void *result)
{
    // BOOL is wider than VARIANT_BOOL and true is -1 there, so it is compared, not copied; the
    // caller gets 1 or 0.
    switch (type) {
    case VT_BOOL:
        *static_cast<BOOL *>(result) = value.boolVal != VARIANT_FALSE;
        break;
    case VT_I2:
        *static_cast<short *>(result) = value.iVal;
        break;
    case VT_I4:
        *static_cast<LONG *>(result) = value.lVal;
        break;
    case VT_UI4:
        *static_cast<ULONG *>(result) = value.ulVal;
        break;
    case VT_R4:
        *static_cast<float *>(result) = value.fltVal;
        break;
    case VT_R8:
        *static_cast<double *>(result) = value.dblVal;
        break;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
        // The reference or text moves to the caller.
        *static_cast<void **>(result) = value.byref;
        // An emptied variant frees nothing when it is destroyed, so the caller's pointer stays
        // valid.
        value.vt = VT_EMPTY;
        break;
    default:
        break;
    }
}

} // namespace

void AfxEnableControlContainer()
{
    static COleControlContainer container;
    SetControlContainer(&container);
}

BOOL COleControlContainer::CreateControl(CWnd &control, const GUID &clsid, LPCSTR name, DWORD style,
                                         const RECT &rect, CWnd *parent, UINT id)
{
    CComPtr<CControlSite> site;
    // A CWnd that already has a window is refused before a control is made.
    HRESULT hr = control.GetSafeHwnd() ? E_UNEXPECTED
                                       : CControlSite::Create(clsid, name, style, rect,
                                                              parent ? parent->GetSafeHwnd() : nullptr, id, site);
    // Without a CWnd attached nobody would end the new site window, so it is destroyed here.
    if (SUCCEEDED(hr) && !control.SubclassWindow(site->Window())) {
        DestroyWindow(site->Window());
        hr = E_FAIL;
    }
    if (FAILED(hr)) {
        SetLastError(static_cast<DWORD>(hr));
        return FALSE;
    }
    return TRUE;
}

HRESULT COleControlContainer::InvokeControl(const CWnd &control, DISPID dispid, WORD flags, VARTYPE resultType,
                                            void *result, VARIANT *args, UINT count)
{
    // The two smart pointers hold the site and its dispatch for the whole call, even if the call
    // closes the control.
    CComPtr<CControlSite> site = CControlSite::Find(control.GetSafeHwnd());
    CComPtr<IDispatch> dispatch = site ? site->Dispatch() : nullptr;
    if (!dispatch)
        return E_UNEXPECTED;
    if (resultType != VT_EMPTY && resultType != VT_VARIANT && !result)
        return E_POINTER;
    // Invoke takes the arguments last first.
    std::vector<VARIANT> reversed(args, args + count);
    std::reverse(reversed.begin(), reversed.end());
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    params.cArgs = count;
    // A put names its new value DISPID_PROPERTYPUT, and named arguments lead the array. The caller
    // therefore passes the value last: (3, x) becomes {x, 3}.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    CComVariant answer;
    UINT argError = 0;
    HRESULT hr = dispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &answer, nullptr, &argError);
    if (FAILED(hr) || resultType == VT_EMPTY)
        return hr;
    if (resultType == VT_VARIANT)
        return result ? VariantCopy(static_cast<VARIANT *>(result), &answer) : S_OK;
    // The control may answer in another type, such as VT_I2 for VT_I4; StoreResult needs the exact
    // one.
    hr = VariantChangeType(&answer, &answer, 0, resultType);
    if (FAILED(hr))
        return hr;
    StoreResult(resultType, answer, result);
    return S_OK;
}

IUnknown *COleControlContainer::GetControlUnknown(const CWnd &control)
{
    CComPtr<CControlSite> site = CControlSite::Find(control.GetSafeHwnd());
    // No reference is added for the caller.
    return site ? site->Control() : nullptr;
}
