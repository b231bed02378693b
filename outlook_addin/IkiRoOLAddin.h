#pragma once
// IkiRoOLAddin, the dual interface of the add-in object that carries the callbacks the contact
// inspector's ribbon names: the three dial actions, the ribbon's load notice, and the enabled state
// and image of each dial button. Neither order nor DISPIDs (1 to 10) may change. The images are
// declared as IDispatch here: a picture is handed out through its IPictureDisp, which is an
// IDispatch.

#include "platform/com/Dispatch.h"

#include <tuple>

inline constexpr CLSID CLSID_kiRoOLAddin = MakeGuid("5A3DD819-0214-4C82-8536-7D911E22ADA0");
inline constexpr IID IID_IkiRoOLAddin = MakeGuid("C192BA69-91C5-4203-89D4-3FA2F2FAA49F");

struct IkiRoOLAddin : IDispatch {
    static constexpr IID Iid = IID_IkiRoOLAddin;
    using Bases = std::tuple<IDispatch>;
    // The interface's dispatch table, with the type library's help string.
    static const SInterfaceTable &Table();

    virtual HRESULT DialHome(IDispatch *RibbonControl) = 0;
    virtual HRESULT DialBusiness(IDispatch *RibbonControl) = 0;
    virtual HRESULT DialMobile(IDispatch *RibbonControl) = 0;
    virtual HRESULT Ribbon_OnLoad(IDispatch *pRibbonUI) = 0;
    virtual HRESULT GetEnabledHome(IDispatch *pRibbonControl, VARIANT_BOOL *pvarfEnabled) = 0;
    virtual HRESULT GetEnabledBusiness(IDispatch *pRibbonControl, VARIANT_BOOL *pvarfEnabled) = 0;
    virtual HRESULT GetEnabledMobile(IDispatch *pRibbonControl, VARIANT_BOOL *pvarfEnabled) = 0;
    virtual HRESULT GetImageHome(IDispatch *pRibbonControl, IDispatch **ppdispImage) = 0;
    virtual HRESULT GetImageBusiness(IDispatch *pRibbonControl, IDispatch **ppdispImage) = 0;
    virtual HRESULT GetImageMobile(IDispatch *pRibbonControl, IDispatch **ppdispImage) = 0;
};
