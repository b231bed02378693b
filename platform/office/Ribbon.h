#pragma once
// The Office ribbon as an add-in meets it: Office asks the add-in for the markup of the ribbon's
// parts (IRibbonExtensibility), calls the callbacks the markup names through the add-in's
// IDispatch, hands onLoad the ribbon (IRibbonUI) and every other callback the control it is about
// (IRibbonControl). The project's own declarations under the platform's interface ids.

#include "platform/com/Dispatch.h"

#include <tuple>

// The namespace of the markup's root element customUI.
inline constexpr const char *kCustomUiNamespace = "http://schemas.microsoft.com/office/2006/01/customui";

struct IRibbonExtensibility : IDispatch {
    static constexpr IID Iid = MakeGuid("000C0396-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    // The XML of the ribbon `ribbonId` names; a null *ribbonXml adds nothing.
    virtual HRESULT GetCustomUI(BSTR ribbonId, BSTR *ribbonXml) = 0;
};

// The ribbon an add-in's markup added to: invalidating makes Office ask the callbacks again.
struct IRibbonUI : IDispatch {
    static constexpr IID Iid = MakeGuid("000C03A7-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    // Every control of the markup.
    virtual HRESULT Invalidate() = 0;
    // The control of the markup's id `controlId`.
    virtual HRESULT InvalidateControl(BSTR controlId) = 0;
};

// The control a callback is about: its markup id, the window it shows in (the inspector or
// explorer, as IDispatch) and its markup tag.
struct IRibbonControl : IDispatch {
    static constexpr IID Iid = MakeGuid("000C0395-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    virtual HRESULT get_Id(BSTR *id) = 0;
    virtual HRESULT get_Context(IDispatch **context) = 0;
    virtual HRESULT get_Tag(BSTR *tag) = 0;
};
