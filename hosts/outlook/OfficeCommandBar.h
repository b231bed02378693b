#pragma once
// A command bar of a window: its name, whether it shows, where it is docked (or floating), its
// row, protection and controls. Its geometry is the one its window's bars give it
// (COfficeCommandBars); a floating bar keeps what is put, a docked bar's Left, Top, Width and
// Height follow from its row and ignore puts. Puts are recorded as "<member> <bar> = <value>".

#include "hosts/outlook/OfficeControls.h"

#include <string>

namespace outlook_host {

class COfficeCommandBars;

class COfficeCommandBar final : public CComObjectRoot<IDispatchImpl<CommandBar>> {
public:
    struct SPlace {
        LONG position = msoBarFloating;
        LONG row = 0; // from 1 while docked
        RECT floating{100, 100, 124, 126};
    };

    COfficeCommandBar(COfficeCommandBars *owner, std::string name, SPlace place, bool visible, bool builtIn);
    ~COfficeCommandBar() override;

    HRESULT get_Name(BSTR *name) override;
    HRESULT put_Name(BSTR name) override;
    HRESULT get_Visible(VARIANT_BOOL *visible) override;
    HRESULT put_Visible(VARIANT_BOOL visible) override;
    HRESULT get_Position(LONG *position) override;
    HRESULT put_Position(LONG position) override;
    HRESULT get_Left(LONG *left) override { return Edge("Left", &RECT::left, left); }
    HRESULT put_Left(LONG left) override { return PutEdge("Left", left); }
    HRESULT get_Top(LONG *top) override { return Edge("Top", &RECT::top, top); }
    HRESULT put_Top(LONG top) override { return PutEdge("Top", top); }
    HRESULT get_Width(LONG *width) override;
    HRESULT put_Width(LONG width) override { return PutEdge("Width", width); }
    HRESULT get_Height(LONG *height) override;
    HRESULT put_Height(LONG height) override { return PutEdge("Height", height); }
    HRESULT get_RowIndex(LONG *row) override;
    HRESULT put_RowIndex(LONG row) override;
    HRESULT get_Protection(LONG *protection) override;
    HRESULT put_Protection(LONG protection) override;
    HRESULT get_Controls(IDispatch **controls) override;
    HRESULT Delete() override;

    const std::string &Name() const { return m_name; }
    bool Visible() const { return m_visible; }
    const SPlace &Place() const { return m_place; }
    COfficeControls &Controls() { return *m_controls; }
    const COfficeControls &Controls() const { return *m_controls; }
    // Its window's bars let it go (deleted, or the window went): calls fail from then on.
    void Detach();
    // The user opens it (a context menu): it shows.
    void Show() { m_visible = true; }

private:
    HRESULT Enter(const char *member, const std::string &put = "");
    HRESULT Edge(const char *member, LONG RECT::*edge, LONG *value);
    HRESULT PutEdge(const char *member, LONG value);

    browser_host::CThreadCheck m_check;
    COfficeCommandBars *m_owner;
    std::string m_name;
    SPlace m_place;
    bool m_visible;
    bool m_builtIn;
    LONG m_protection = msoBarNoProtection;
    CComPtr<COfficeControls> m_controls;
};

} // namespace outlook_host
