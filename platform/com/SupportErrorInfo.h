#pragma once
// ISupportErrorInfo: an object's answer whether the error information it sets applies to calls of
// one of its interfaces. The project's own declaration under the platform's interface id; only
// called in process.

#include "platform/com/Unknown.h"

struct ISupportErrorInfo : IUnknown {
    static constexpr IID Iid = MakeGuid("DF0B3D60-548F-101B-8E65-08002B2BC3E0");
    // S_OK when the object reports error information for `riid`, else S_FALSE.
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};
