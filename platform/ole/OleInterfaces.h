#pragma once
// The OLE embedding interfaces a control container and its controls speak: the layer's own
// declarations, the subset the container calls, under the platform's interface ids.

#include "platform/com/ConnectionPoint.h"
#include "platform/com/ProvideClassInfo.h"
#include "platform/com/TypeLib.h"
#include "platform/ui/Messages.h"

constexpr LONG OLEIVERB_PRIMARY = 0;
constexpr LONG OLEIVERB_SHOW = -1;
constexpr LONG OLEIVERB_INPLACEACTIVATE = -5;
constexpr DWORD OLECLOSE_SAVEIFDIRTY = 0;
constexpr DWORD OLECLOSE_NOSAVE = 1;
constexpr DWORD GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

struct IOleClientSite : IUnknown {
    static constexpr IID Iid = MakeGuid("00000118-0000-0000-C000-000000000046");
    virtual HRESULT SaveObject() = 0;
    virtual HRESULT ShowObject() = 0;
    virtual HRESULT OnShowWindow(BOOL show) = 0;
};

struct IOleObject : IUnknown {
    static constexpr IID Iid = MakeGuid("00000112-0000-0000-C000-000000000046");
    virtual HRESULT SetClientSite(IOleClientSite *site) = 0;
    virtual HRESULT GetClientSite(IOleClientSite **site) = 0;
    virtual HRESULT Close(DWORD saveOption) = 0;
    // `message` is unused (null); `parent` is the site window, `position` its rectangle.
    virtual HRESULT DoVerb(LONG verb, void *message, IOleClientSite *site, LONG index, HWND parent,
                           const RECT *position) = 0;
};

struct IProvideClassInfo2 : IProvideClassInfo {
    static constexpr IID Iid = MakeGuid("A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851");
    using Bases = std::tuple<IProvideClassInfo>;
    // GUIDKIND_DEFAULT_SOURCE_DISP_IID: the control's default event dispinterface.
    virtual HRESULT GetGUID(DWORD kind, GUID *guid) = 0;
};
