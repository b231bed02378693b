#pragma once
// What Office asks of an add-in that adds to its ribbon: the markup of the ribbon's parts. The
// project's own declaration under the platform's interface id.

#include "platform/com/Dispatch.h"

#include <tuple>

struct IRibbonExtensibility : IDispatch {
    static constexpr IID Iid = MakeGuid("000C0396-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    // The XML of the ribbon `ribbonId` names; a null *ribbonXml adds nothing.
    virtual HRESULT GetCustomUI(BSTR ribbonId, BSTR *ribbonXml) = 0;
};
