#pragma once
// IProvideClassInfo: an object's answer to which class it is, as the coclass's type information
// (its interfaces, with the default and source ones marked). The project's own declaration under
// the platform's interface id; only called in process.

#include "platform/com/TypeLib.h"

struct IProvideClassInfo : IUnknown {
    static constexpr IID Iid = MakeGuid("B196B283-BAB4-101A-B69C-00AA00341D07");
    virtual HRESULT GetClassInfo(ITypeInfo **info) = 0;
};
