#pragma once
// The command bars of one explorer or inspector (CommandBars), with the built-in bars "Menu Bar",
// "Standard", "Advanced" (hidden) and "Context Menu" (shown only while the user opens it). Bars
// an add-in adds stay for the window's life whether temporary or not, so another connection finds
// them by name; a second bar of a name already there is refused. The user's opening of the
// window's context menu fires OnUpdate on the sinks, then shows the "Context Menu" bar.
//
// Geometry, in pixels within a 640 by 480 frame: a docked bar is 26 thick, and as long as 8 plus
// the widths of its shown controls (a button 24, a pop-up 60, a combo box its Width), at least 24.
// Bars docked at an edge stand in rows numbered from 1 outward from that edge; within a row the
// shown bars follow one another in the order of the collection. A bar docked anew goes on a new
// row after the last; RowIndex -1 puts it on the last row in use at its edge. A floating bar keeps
// the Left, Top, Width and Height put on it.

#include "hosts/outlook/OfficeCommandBar.h"

#include "platform/com/ConnectionPoint.h"

#include <string>
#include <vector>

namespace outlook_host {

class COfficeCommandBars final : public CComObjectRoot<IDispatchImpl<CommandBars>, CConnectionPointContainerImpl> {
public:
    inline static const char *const kContextMenu = "Context Menu";

    COfficeCommandBars();
    ~COfficeCommandBars() override;

    HRESULT get_Count(LONG *count) override;
    HRESULT get_Item(VARIANT index, IDispatch **bar) override;
    HRESULT Add(VARIANT name, VARIANT position, VARIANT menuBar, VARIANT temporary, IDispatch **bar) override;
    HRESULT ReleaseFocus() override;
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint **point) override;

    // The bar's effective rectangle.
    RECT Geometry(const COfficeCommandBar &bar) const;
    // The last row in use at the edge by the bars but `except`; 0 when none.
    LONG LastRow(LONG position, const COfficeCommandBar *except) const;
    bool NameTaken(const std::string &name, const COfficeCommandBar *except) const;
    // Deletes the bar (Delete of a bar an add-in added).
    void Remove(COfficeCommandBar *bar);

    // The host's operations (main thread).
    COfficeCommandBar *Find(const std::string &name) const;
    // OnUpdate to the sinks, then the context menu shows; its shown controls' captions.
    std::vector<std::string> OpenContextMenu();
    // The window goes: every bar and control is let go.
    void Close();

private:
    LONG Length(const COfficeCommandBar &bar) const;

    browser_host::CThreadCheck m_check;
    CConnectionPoint &m_events;
    std::vector<CComPtr<COfficeCommandBar>> m_bars;
};

} // namespace outlook_host
