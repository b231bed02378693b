#pragma once
// The control container that AfxEnableControlContainer installs (platform/ui/ControlContainer.h):
// controls are created in process, each in a CControlSite whose window the caller's CWnd
// subclasses, so GetDlgItem finds it and DestroyWindow ends it.

#include "platform/ole/ControlSite.h"
#include "platform/ui/ControlContainer.h"

class COleControlContainer final : public IControlContainer {
public:
    BOOL CreateControl(CWnd &control, const GUID &clsid, LPCSTR name, DWORD style, const RECT &rect, CWnd *parent,
                       UINT id) override;
    HRESULT InvokeControl(const CWnd &control, DISPID dispid, WORD flags, VARTYPE resultType, void *result,
                          VARIANT *args, UINT count) override;
    IUnknown *GetControlUnknown(const CWnd &control) override;
};
