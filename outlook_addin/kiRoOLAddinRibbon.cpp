// CkiRoOLAddin's ribbon in Outlook's contact inspectors (Outlook 12 and later): the markup Office
// asks for, the callbacks it names (called by name through IkiRoOLAddin), the buttons' images, and
// dialling the business, home or mobile number of the contact an inspector shows, which the
// ribbon's buttons and the Dial Contact bars of older Outlook versions share.

#include "outlook_addin/kiRoOLAddin.h"

#include "outlook_addin/AddinHandler.h"
#include "outlook_addin/AddinTrace.h"
#include "outlook_addin/RibbonMarkup.h"

#include "platform/com/Stream.h"
#include "platform/image/Gdiplus.h"
#include "platform/ole/OlePicture.h"
#include "platform/outlook/OutlookWrappers.h"
#include "platform/resources/Resources.h"
#include "platform/ui/MessageBox.h"
#include "platform/win/Bstr.h"
#include "platform/win/GlobalMemory.h"

#include <cstring>
#include <memory>

namespace {

constexpr UINT kTabLabel = 10113;
constexpr UINT kGroupLabel = 112;
// The three button labels use the same string ids as the pop-up's buttons on the Dial Contact bar,
// so a changed text shows in both places.
constexpr UINT kBusinessLabel = 10017;
constexpr UINT kHomeLabel = 10019;
constexpr UINT kMobileLabel = 10021;
constexpr UINT kBoxCaption = 10106;
constexpr UINT kHomeImage = 255;
constexpr UINT kBusinessImage = 256;
constexpr UINT kMobileImage = 257;
constexpr const char *kImageType = "PNG_DATA";

// A ribbon callback run as every handler runs, answering what its body answers.
template <class Body> HRESULT Traced(const char *name, Body body)
{
    // Stays S_OK when the body is left by an exception before it answers. The result of RunHandler
    // itself is not used.
    HRESULT hr = S_OK;
    RunHandler(name, [&] {
        hr = body();
        return std::string();
    });
    return hr;
}

// The text of a BSTR the caller owns, which goes.
std::u16string TakeText(BSTR text)
{
    // Copied before the BSTR is freed, since the view only points into it.
    std::u16string taken(BstrView(text));
    SysFreeString(text);
    return taken;
}

// The picture of a 32-bit PNG copied from the resource through global memory and a stream.
HRESULT PictureFromPng(const void *bytes, DWORD size, IDispatch **picture)
{
    // Movable memory is what CreateStreamOnHGlobal requires, which is why it has to be locked to
    // get an address for the copy.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    void *target = memory ? GlobalLock(memory) : nullptr;
    if (!target) {
        GlobalFree(memory);
        // Failing to get memory, a stream or a bitmap is answered with S_OK and a picture left
        // null. Only OleCreatePictureIndirect can make this function return an error.
        return S_OK;
    }
    std::memcpy(target, bytes, size);
    GlobalUnlock(memory);
    HRESULT hr = S_OK;
    CComPtr<IStream> stream;
    // FALSE keeps the memory ours: releasing the stream does not free it, and the single
    // GlobalFree at the end does so on every path past the copy.
    if (SUCCEEDED(CreateStreamOnHGlobal(memory, FALSE, &stream))) {
        std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromStream(stream));
        // Gives up our reference early, because the variable outlives this block. The bitmap keeps
        // its own reference and is destroyed at the end of the block, so nothing reads the memory
        // any more when it is freed.
        stream.Release();
        HBITMAP handle = nullptr;
        // The background colour is ARGB zero, fully transparent black, and not an opaque colour
        // painted behind the image.
        if (bitmap && bitmap->GetHBITMAP(Gdiplus::Color(0), &handle) == Gdiplus::Ok) {
            PICTDESC description;
            description.picType = PICTYPE_BITMAP;
            description.bmp.hbitmap = handle;
            // TRUE hands the bitmap handle over to the picture, which deletes it when it is
            // released itself; it must not be deleted here as well.
            hr = OleCreatePictureIndirect(&description, IDispatch::Iid, TRUE,
                                          reinterpret_cast<void **>(picture));
        }
    }
    GlobalFree(memory);
    return hr;
}

} // namespace

// How each kind of number is read and dialled, and the box shown when the contact has none.
struct CkiRoOLAddin::SNumberKind {
    // Names the caller in the log when no contact is found.
    const char *method;
    // A pointer to the getter, so CallNumber reads all three kinds of number with the same code.
    HRESULT (_ContactItem::*read)(BSTR *);
    UINT missingText;
    // The business number ends before its extension: its first lower-case "x".
    bool cutAtExtension;
};

namespace {

const CkiRoOLAddin::SNumberKind kBusiness{"CallBusiness", &_ContactItem::get_BusinessTelephoneNumber, 10023,
                                          true};
const CkiRoOLAddin::SNumberKind kHome{"CallHome", &_ContactItem::get_HomeTelephoneNumber, 10025, false};
const CkiRoOLAddin::SNumberKind kMobile{"CallMobile", &_ContactItem::get_MobileTelephoneNumber, 10024, false};

} // namespace

// Answers S_OK with a null string when there is no markup to give, which is no error. The string
// is allocated for the caller, who frees it.
HRESULT CkiRoOLAddin::GetCustomUI(BSTR, BSTR *ribbonXml)
{
    TraceBegin("CkiRoOLAddin::raw_GetCustomUI");
    if (!ribbonXml) {
        TraceEnd("CkiRoOLAddin::raw_GetCustomUI1");
        return E_POINTER;
    }
    *ribbonXml = nullptr;
    // One markup per contact inspector opening, and only where the ribbon serves contacts.
    if (m_nOutlookVersion <= 11 || !IsFeatureAvailable(keSPFAOLDialContact) || !m_bInspectorIsContact) {
        TraceEnd("CkiRoOLAddin::raw_GetCustomUI");
        return S_OK;
    }
    // Used up by this request: OnNewInspector sets the flag for a contact, the first request takes
    // it and gets the markup, and a further request gets none until another contact is opened.
    m_bInspectorIsContact = false;
    const SRibbonLabels labels{
        TakeText(LoadLocalizedString(kTabLabel)), TakeText(LoadLocalizedString(kGroupLabel)),
        TakeText(LoadLocalizedString(kBusinessLabel)), TakeText(LoadLocalizedString(kHomeLabel)),
        TakeText(LoadLocalizedString(kMobileLabel))};
    const std::u16string markup = BuildRibbonMarkup(labels);
    *ribbonXml = SysAllocStringLen(markup.data(), static_cast<UINT>(markup.size()));
    TraceEnd("CkiRoOLAddin::raw_GetCustomUI");
    return *ribbonXml ? S_OK : E_OUTOFMEMORY;
}

// Keeps the ribbon's interface in m_spRibbonUI. A null argument or an object without IRibbonUI
// stores null in place of an earlier one, and the answer is S_OK all the same.
HRESULT CkiRoOLAddin::Ribbon_OnLoad(IDispatch *pRibbonUI)
{
    return Traced("Ribbon_OnLoad", [&] {
        CComPtr<IRibbonUI> ribbon;
        if (pRibbonUI)
            pRibbonUI->QueryInterface(IRibbonUI::Iid, reinterpret_cast<void **>(&ribbon));
        m_spRibbonUI = ribbon;
        return S_OK;
    });
}

HRESULT CkiRoOLAddin::GetEnabledBusiness(IDispatch *, VARIANT_BOOL *enabled)
{
    return GetDialEnabled("GetEnabledBusiness", enabled);
}
HRESULT CkiRoOLAddin::GetEnabledHome(IDispatch *, VARIANT_BOOL *enabled)
{
    return GetDialEnabled("GetEnabledHome", enabled);
}
HRESULT CkiRoOLAddin::GetEnabledMobile(IDispatch *, VARIANT_BOOL *enabled)
{
    return GetDialEnabled("GetEnabledMobile", enabled);
}

// Whether the contact has the number is not looked at: a click without one says so.
HRESULT CkiRoOLAddin::GetDialEnabled(const char *name, VARIANT_BOOL *enabled)
{
    // The answer is set to false before the body runs, so a button stays disabled if the lookup of
    // the contact fails halfway.
    if (!enabled)
        return E_POINTER;
    *enabled = VARIANT_FALSE;
    return Traced(name, [&] {
        // The session is tested first, so while logged out no inspector is looked up and nothing
        // about a missing contact is logged.
        if (m_eSessionState == SP_LOGGED_IN && GetContactFromInspector())
            *enabled = VARIANT_TRUE;
        return S_OK;
    });
}

HRESULT CkiRoOLAddin::GetImageHome(IDispatch *, IDispatch **image)
{
    return Traced("GetImageHome", [&] { return GetPngImage(kHomeImage, image); });
}
HRESULT CkiRoOLAddin::GetImageBusiness(IDispatch *, IDispatch **image)
{
    return Traced("GetImageBusiness", [&] { return GetPngImage(kBusinessImage, image); });
}
HRESULT CkiRoOLAddin::GetImageMobile(IDispatch *, IDispatch **image)
{
    return Traced("GetImageMobile", [&] { return GetPngImage(kMobileImage, image); });
}

HRESULT CkiRoOLAddin::DialHome(IDispatch *)
{
    // The ribbon's callbacks name no inspector, unlike the bar's buttons, which pass the one of
    // their record. The number is taken from the inspector active at the time of the click.
    return Traced("DialHome", [&] {
        CallHome();
        return S_OK;
    });
}
HRESULT CkiRoOLAddin::DialBusiness(IDispatch *)
{
    return Traced("DialBusiness", [&] {
        CallBusiness();
        return S_OK;
    });
}
HRESULT CkiRoOLAddin::DialMobile(IDispatch *)
{
    return Traced("DialMobile", [&] {
        CallMobile();
        return S_OK;
    });
}

// Starts GDI+ for this one image and shuts it down again. The result holds an ordinary bitmap
// handle and no GDI+ object, so it can outlive the shutdown.
HRESULT CkiRoOLAddin::GetPngImage(UINT resourceId, IDispatch **picture)
{
    if (!picture)
        return E_POINTER;
    *picture = nullptr;
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    // Without GDI+ the button simply has no image: the picture is null and the answer S_OK, as it
    // also is when the resource is not found.
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
        return S_OK;
    HRESULT hr = S_OK;
    const HMODULE module = AfxGetInstanceHandle();
    // A missing resource, or one that cannot be loaded, ends in a null pointer and skips the
    // conversion. Locked resource memory belongs to the module and needs no release.
    if (const HRSRC resource = FindResource(module, MAKEINTRESOURCE(resourceId), kImageType))
        if (const void *bytes = LockResource(LoadResource(module, resource)))
            hr = PictureFromPng(bytes, SizeofResource(module, resource), picture);
    // Must come after PictureFromPng has returned, because its Gdiplus::Bitmap has to be destroyed
    // while GDI+ is still running.
    Gdiplus::GdiplusShutdown(token);
    return hr;
}

// Uses the inspector it is given and falls back on the active one when that is null. Each reason
// for a null result is logged here, so callers need not tell them apart.
CComPtr<_ContactItem> CkiRoOLAddin::GetContactFromInspector(_Inspector *inspector)
{
    constexpr const char *kMethod = "GetContactFromInspector";
    CComPtr<_Inspector> shown(inspector);
    if (!shown && m_spApplication)
        shown = m_spApplication->ActiveInspector();
    if (!shown) {
        TraceInfo(kMethod, "Could not find active inspector to create call command.");
        return nullptr;
    }
    CComPtr<IDispatch> item;
    if (FAILED(shown->get_CurrentItem(&item)) || !item) {
        TraceInfo(kMethod, "Could not find current item on new inspector");
        return nullptr;
    }
    CComPtr<_ContactItem> contact;
    if (FAILED(item->QueryInterface(_ContactItem::Iid, reinterpret_cast<void **>(&contact))) || !contact) {
        TraceInfo(kMethod, "Current selected item is not a contact.");
        return nullptr;
    }
    return contact;
}

void CkiRoOLAddin::CallBusiness(_Inspector *inspector) { CallNumber(kBusiness, inspector); }
void CkiRoOLAddin::CallHome(_Inspector *inspector) { CallNumber(kHome, inspector); }
void CkiRoOLAddin::CallMobile(_Inspector *inspector) { CallNumber(kMobile, inspector); }

// The common path of the ribbon and the bars: find the contact, read its number, cut off an
// extension, then dial or say that there is none. With no contact at all it only logs, and no box
// is shown.
void CkiRoOLAddin::CallNumber(const SNumberKind &kind, _Inspector *inspector)
{
    const CComPtr<_ContactItem> contact = GetContactFromInspector(inspector);
    if (!contact) {
        TraceInfo(kind.method, "Current selected item is not a contact.");
        return;
    }
    BSTR read = nullptr;
    std::u16string number;
    // A getter that fails leaves the number empty, so it is treated like a contact without that
    // number and leads to the box.
    if (SUCCEEDED((contact.p()->*kind.read)(&read)))
        number = BstrView(read);
    // Freed on both outcomes; SysFreeString accepts null.
    SysFreeString(read);
    // "555 0100x12" has its "x" at index 8 and becomes "555 0100"; "x12" becomes empty and leads
    // to the box. Without an "x", find returns npos and substr keeps the whole number.
    if (kind.cutAtExtension)
        number = number.substr(0, number.find(u'x'));
    // An extension alone is no number: dialling nothing could reach the voice mail.
    if (number.empty()) {
        ShowNoNumberBox(kind.missingText);
        return;
    }
    AskServer(&IQXTBProxy2::DialNumber, _bstr_t(number.c_str()));
}

// The box has no owner window and blocks this call until the user closes it. Both strings are
// loaded for the caller to free, hence the two releases after it.
void CkiRoOLAddin::ShowNoNumberBox(UINT textId)
{
    BSTR text = LoadLocalizedString(textId);
    BSTR caption = LoadLocalizedString(kBoxCaption);
    MessageBox(nullptr, BstrToUtf8(text).c_str(), BstrToUtf8(caption).c_str(), MB_OK);
    SysFreeString(text);
    SysFreeString(caption);
}
