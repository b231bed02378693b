/*
 * Drives the hosted popup control by dispatch id: each setter and call becomes one property put or
 * method invocation, and its HRESULT goes back to the caller unchanged. The control must have been
 * created before any of them can reach it.
 */
#include "server_process/Popupalertctl1.h"

#include "platform/ole/ControlContainer.h"

namespace {

constexpr DISPID kShowMethod = 0x60030022;
constexpr DISPID kCloseMethod = 0x60030020;
constexpr DISPID kPictureProperty = 0x68030007;

} // namespace

BOOL CPopupalertctl1::Create(DWORD style, CWnd *parent)
{
    return CreateControl(kClassId, "", style, RECT{}, parent, kControlId);
}

HRESULT CPopupalertctl1::PutLong(DISPID dispid, long value) { return SetProperty(dispid, value); }

HRESULT CPopupalertctl1::PutBool(DISPID dispid, bool value) { return SetProperty(dispid, value); }

HRESULT CPopupalertctl1::PutUnsigned(DISPID dispid, unsigned value) { return SetProperty(dispid, value); }

HRESULT CPopupalertctl1::PutPicture(LPPICTUREDISP picture)
{
    // A put by reference hands over the picture object itself, where a plain put could pass its
    // default value.
    return InvokeHelper(kPictureProperty, DISPATCH_PROPERTYPUTREF, VT_EMPTY, nullptr, picture);
}

HRESULT CPopupalertctl1::ShowPopup(const std::u16string &text, const std::string &popupId)
{
    // The method returns an object that the popups have no use for.
    IDispatch *unused = nullptr;
    const HRESULT hr = InvokeHelper(kShowMethod, DISPATCH_METHOD, VT_DISPATCH, &unused, text, popupId, 0L, 0L);
    // Whatever object came back is released here, even when the call reports failure, so no
    // reference leaks.
    if (unused != nullptr)
        unused->Release();
    return hr;
}

HRESULT CPopupalertctl1::ClosePopup() { return InvokeHelper(kCloseMethod, DISPATCH_METHOD, VT_EMPTY, nullptr); }
