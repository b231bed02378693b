#pragma once
// The accessibility library's hand-over of an object through a window message: the window that
// owns the object answers the message with LresultFromObject, and the thread that sent it turns
// the answer into a pointer with ObjectFromLresult. The pointer works in the receiving apartment
// (a proxy that runs each call on the owner thread when the two differ). Each answer is good for
// one ObjectFromLresult. The functions have C linkage so that callers can take them from
// "OLEACC.DLL" by name.

#include "platform/com/ComTypes.h"
#include "platform/com/Unknown.h"

extern "C" {

// A positive reference to `object`'s `riid` marshalled for the calling thread's apartment, or
// the failing HRESULT (negative) as the result: E_INVALIDARG without an object.
LRESULT LresultFromObject(REFIID riid, WPARAM wParam, IUnknown *object);
// The object behind `result` as `riid`; E_INVALIDARG for a result that is not a reference, or one
// already used.
HRESULT ObjectFromLresult(LRESULT result, REFIID riid, WPARAM wParam, void **object);

} // extern "C"
