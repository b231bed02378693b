#pragma once
// The ActiveX control container as the window layer sees it. CWnd's control members
// (CreateControl, InvokeHelper, SetProperty, GetProperty, GetControlUnknown, OnControlEvent)
// call through this interface, which platform/ole implements and AfxEnableControlContainer
// installs; without it no control can be created. The argument and event-handler adapters are
// declared here and defined by platform/ole/ControlContainer.h, which code that calls the
// templates includes.

#include "platform/ui/Messages.h"

#include <cstdint>
#include <functional>

struct GUID;
struct IUnknown;
struct VARIANT;
struct DISPPARAMS;
using DISPID = LONG;
using VARTYPE = std::uint16_t;

class CWnd;

class IControlContainer {
public:
    // Creates the control and its site window as a child of `parent`, attached to `control`.
    // FALSE (no window; GetLastError holds the HRESULT) when it cannot be made.
    virtual BOOL CreateControl(CWnd &control, const GUID &clsid, LPCSTR name, DWORD style, const RECT &rect,
                               CWnd *parent, UINT id) = 0;
    // IDispatch::Invoke on the control of `control`: `args` in declaration order; the result is
    // converted to `resultType` into `result` (VT_EMPTY: none).
    virtual HRESULT InvokeControl(const CWnd &control, DISPID dispid, WORD flags, VARTYPE resultType, void *result,
                                  VARIANT *args, UINT count) = 0;
    // The control's IUnknown without a reference of its own (null when none).
    virtual IUnknown *GetControlUnknown(const CWnd &control) = 0;

protected:
    ~IControlContainer() = default;
};

void SetControlContainer(IControlContainer *container);
IControlContainer *GetControlContainer();

// An event handler as the container calls it: the event's arguments (in Invoke's reversed order).
using ControlEventHandler = std::function<HRESULT(DISPPARAMS *)>;

namespace platform::ole {
// Packs InvokeHelper's arguments into VARIANTs and calls the container.
template <class... A> struct SControlCall;
// Turns a typed handler into a ControlEventHandler that checks and converts the arguments.
template <class Handler> struct SControlEventAdapter;
} // namespace platform::ole
