/*
 * Serves a command-bar button from two sides: the add-in's property calls, which pass through
 * Enter or Answer before they touch any state, and the host's simulated click. Both ways of
 * setting a face end in the same m_face, held as pixels rather than as a bitmap handle, and
 * get_Picture builds a new picture from them. A click goes to the button's own sinks first and
 * then, through a list of live buttons, to those that share its tag. That list holds plain
 * pointers, so the constructor and destructor must keep it exact.
 */
#include "hosts/outlook/OfficeButton.h"

#include "hosts/standin/ShownChanges.h"

#include "platform/ole/OlePicture.h"
#include "platform/ui/Clipboard.h"

#include <algorithm>
#include <vector>

namespace outlook_host {

namespace {

// The buttons alive in the host (main thread only), for the clicks that reach a tag.
std::vector<COfficeButton *> &LiveButtons()
{
    static std::vector<COfficeButton *> buttons;
    return buttons;
}

} // namespace

COfficeButton::COfficeButton(COfficeControls *list)
    : COfficeControl(list, msoControlButton), m_events(AddConnectionPoint(_CommandBarButtonEvents::Iid))
{
    LiveButtons().push_back(this);
}

COfficeButton::~COfficeButton() { std::erase(LiveButtons(), this); }

HRESULT COfficeButton::get_Style(LONG *style) { return Answer(m_check, "Style", style, [&] { return m_style; }); }

HRESULT COfficeButton::put_Style(LONG style)
{
    if (const HRESULT hr = Enter(m_check, "Style", "= " + std::to_string(style)); hr != S_OK)
        return hr;
    if (style < msoButtonAutomatic || style > msoButtonIconAndCaption)
        return E_INVALIDARG;
    m_style = style;
    return S_OK;
}

HRESULT COfficeButton::get_State(LONG *state) { return Answer(m_check, "State", state, [&] { return m_state; }); }

HRESULT COfficeButton::put_State(LONG state)
{
    if (const HRESULT hr = Enter(m_check, "State", "= " + std::to_string(state)); hr != S_OK)
        return hr;
    // msoButtonMixed is refused too. Click leaves the state alone, so a toggle button changes only
    // when the add-in puts the new state.
    if (state != msoButtonUp && state != msoButtonDown)
        return E_INVALIDARG;
    m_state = state;
    standin::ShownChanged();
    return S_OK;
}

HRESULT COfficeButton::PasteFace()
{
    if (const HRESULT hr = Enter(m_check, "PasteFace", Caption()); hr != S_OK)
        return hr;
    if (!OpenClipboard(nullptr))
        return E_FAIL;
    SPixels pixels;
    // The clipboard owns the bitmap, so the pixels are read before it is closed and the handle is
    // not deleted here. The result is tested only after CloseClipboard, so a failed read does not
    // leave the clipboard open.
    const bool read = GetBitmapPixels(static_cast<HBITMAP>(GetClipboardData(CF_BITMAP)), &pixels);
    CloseClipboard();
    if (!read)
        return E_FAIL;
    m_face = {"paste", std::move(pixels)};
    standin::ShownChanged();
    return S_OK;
}

HRESULT COfficeButton::get_Picture(IDispatch **picture)
{
    if (picture)
        *picture = nullptr;
    if (const HRESULT hr = Enter(m_check, "Picture"); hr != S_OK)
        return hr;
    if (!picture)
        return E_POINTER;
    // No face yet is a success with a null picture, not an error.
    if (m_face.origin.empty())
        return S_OK;
    PICTDESC description;
    description.picType = PICTYPE_BITMAP;
    description.bmp.hbitmap = CreateBitmapFromPixels(m_face.pixels);
    // TRUE makes the new picture own the bitmap, so it is deleted here only when no picture was
    // made.
    const HRESULT hr =
        OleCreatePictureIndirect(&description, IPictureDisp::Iid, TRUE, reinterpret_cast<void **>(picture));
    if (FAILED(hr) && description.bmp.hbitmap)
        DeleteObject(description.bmp.hbitmap);
    return hr;
}

HRESULT COfficeButton::put_Picture(IDispatch *picture)
{
    if (const HRESULT hr = Enter(m_check, "Picture", "= " + Caption()); hr != S_OK)
        return hr;
    CComPtr<IPicture> held;
    OLE_HANDLE handle = 0;
    SPixels pixels;
    // A null picture, an object without IPicture or one whose pixels cannot be read is refused,
    // and the old face stays.
    if (!picture || FAILED(picture->QueryInterface(IPicture::Iid, reinterpret_cast<void **>(&held))) ||
        FAILED(held->get_Handle(&handle)) ||
        !GetBitmapPixels(reinterpret_cast<HBITMAP>(static_cast<std::uintptr_t>(handle)), &pixels))
        return E_INVALIDARG;
    m_face = {"picture", std::move(pixels)};
    standin::ShownChanged();
    return S_OK;
}

bool COfficeButton::Click()
{
    if (!Shown() || !Enabled())
        return false;
    Record("click " + Caption());
    CComPtr<COfficeButton> self(this); // a sink may delete the button
    FireClick();
    if (!Tag().empty() && SwitchOn("click reaches the tag")) {
        // The targets are collected and held before any of them fires, since a sink may create or
        // delete buttons and so change LiveButtons during the loop. Hidden or disabled buttons
        // with the tag are included; only detached ones are left out.
        std::vector<CComPtr<COfficeButton>> others;
        for (COfficeButton *button : LiveButtons())
            if (button != this && button->Tag() == Tag() && button->Attached())
                others.emplace_back(button);
        for (const CComPtr<COfficeButton> &other : others)
            other->FireClick();
    }
    return true;
}

void COfficeButton::FireClick()
{
    // The sinks get the address of this local, so it has to live until FireDispatch returns.
    VARIANT_BOOL cancelDefault = VARIANT_FALSE;
    CComVariant cancel;
    cancel.vt = VT_BYREF | VT_BOOL;
    cancel.pboolVal = &cancelDefault;
    m_events.FireDispatch(DISPID_CommandBarButtonClick,
                          {CComVariant(static_cast<IDispatch *>(static_cast<_CommandBarButton *>(this))), cancel});
}

} // namespace outlook_host
