#pragma once
// One hosted control: its site window (a child of the parent, with the control id, style and
// rectangle asked for), the control's interfaces, its client site and the sink advised on the
// control's default event interface. Events reach the parent window's handlers on the parent's
// thread. Close (when the site window is destroyed) unadvises the sink, closes the control's OLE
// object and releases the control; a later event reaches nobody.

#include "platform/ole/OleInterfaces.h"

#include <mutex>

class CWnd;

class CControlSite final : public CComObjectRoot<IOleClientSite> {
public:
    // The control is made in process (CoCreateInstance). On failure the HRESULT is returned and
    // `site` stays null, with no window left behind.
    static HRESULT Create(REFCLSID clsid, LPCSTR name, DWORD style, const RECT &rect, HWND parent, UINT id,
                          CComPtr<CControlSite> &site);

    // The open site of a site window; null when there is none.
    static CComPtr<CControlSite> Find(HWND hwnd);

    HWND Window() const { return m_hwnd; }
    IUnknown *Control() const { return m_control; }
    IDispatch *Dispatch() const { return m_dispatch; }
    // Hands an event to the parent's handler for (control id, dispid), on the parent's thread.
    HRESULT Fire(DISPID dispid, DISPPARAMS *params);
    void Close();

    HRESULT SaveObject() override { return S_OK; }
    HRESULT ShowObject() override { return S_OK; }
    HRESULT OnShowWindow(BOOL) override { return S_OK; }

private:
    CControlSite() = default;
    HRESULT Connect(REFCLSID clsid, const RECT &rect);
    // Runs the handler on the calling thread (the window's).
    HRESULT Deliver(DISPID dispid, DISPPARAMS *params);
    static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    std::mutex m_lock;
    HWND m_hwnd = nullptr;
    CComPtr<IUnknown> m_control;
    CComPtr<IDispatch> m_dispatch;
    CComPtr<IOleObject> m_oleObject;
    CComPtr<IDispatch> m_sink;
    IID m_source{};
    DWORD m_cookie = 0;
};
