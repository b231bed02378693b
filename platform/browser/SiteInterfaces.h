#pragma once
// The interfaces between a browser and the objects it sites (bands and browser helper objects):
// the site itself (IObjectWithSite), keyboard focus and keys (IInputObject, IInputObjectSite) and
// the services the site offers (IServiceProvider, where a band finds the browser). The project's
// own declarations, under the platform's interface ids; each has an interface table
// (BrowserTypes.h) so that it can be marshalled to another thread of the process.

#include "platform/com/Dispatch.h"
#include "platform/ui/Messages.h"

struct IObjectWithSite : IUnknown {
    static constexpr IID Iid = MakeGuid("FC4801A3-2BA9-11CF-A229-00AA003D7352");
    static const SInterfaceTable &Table();
    // A null site: the object lets go of its site.
    virtual HRESULT SetSite(IUnknown *site) = 0;
    virtual HRESULT GetSite(REFIID riid, void **site) = 0;
};

struct IInputObject : IUnknown {
    static constexpr IID Iid = MakeGuid("68284FAA-6A48-11D0-8C78-00C04FD918B4");
    static const SInterfaceTable &Table();
    virtual HRESULT UIActivateIO(BOOL activate, MSG *message) = 0;
    // S_OK while the object holds the keyboard focus, S_FALSE otherwise.
    virtual HRESULT HasFocusIO() = 0;
    // S_OK: the object took the key; S_FALSE: the host handles it.
    virtual HRESULT TranslateAcceleratorIO(MSG *message) = 0;
};

struct IInputObjectSite : IUnknown {
    static constexpr IID Iid = MakeGuid("F1DB8392-7331-11D0-8C99-00A0C92DBFE8");
    static const SInterfaceTable &Table();
    // `object` (the band's IUnknown) gained (`setFocus`) or lost the keyboard focus.
    virtual HRESULT OnFocusChangeIS(IUnknown *object, BOOL setFocus) = 0;
};

struct IServiceProvider : IUnknown {
    static constexpr IID Iid = MakeGuid("6D5140C1-7436-11CE-8034-00AA006009FA");
    static const SInterfaceTable &Table();
    virtual HRESULT QueryService(REFGUID service, REFIID riid, void **object) = 0;
};
