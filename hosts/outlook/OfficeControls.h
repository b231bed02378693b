#pragma once
// The controls of a command bar or of a pop-up (CommandBarControls): Add makes a button, a combo
// box or drop-down, or a pop-up at the place asked (before the control of that position from 1,
// else last); Item gives them by position from 1. A control that is deleted, or whose bar goes,
// is let go: its Index and Parent fail from then on.

#include "hosts/browser/ThreadCheck.h"

#include "platform/office/CommandBars.h"

#include <string>
#include <vector>

namespace outlook_host {

class COfficeCommandBar;

// What a list of controls needs of each of its controls beside the object model.
class IOfficeControlSlot {
public:
    virtual CommandBarControl *Control() = 0;
    // Its list lets it go (its own controls too, for a pop-up).
    virtual void Detach() = 0;
    // Its width on a docked bar in pixels; 0 while hidden.
    virtual LONG Extent() const = 0;
    virtual const std::string &Caption() const = 0;

protected:
    ~IOfficeControlSlot() = default;
};

class COfficeControls final : public CComObjectRoot<IDispatchImpl<CommandBarControls>> {
public:
    // `bar` is the bar the controls stand on (a pop-up's: the bar of the pop-up).
    explicit COfficeControls(COfficeCommandBar *bar);
    ~COfficeControls() override;

    HRESULT get_Count(LONG *count) override;
    HRESULT get_Item(VARIANT index, IDispatch **control) override;
    HRESULT Add(VARIANT type, VARIANT id, VARIANT parameter, VARIANT before, VARIANT temporary,
                IDispatch **control) override;

    // The position from 1 of `slot`; 0 when it is not here.
    LONG IndexOf(const IOfficeControlSlot *slot) const;
    COfficeCommandBar *Bar() const { return m_bar; }
    // Takes `slot` out of the list and lets it go.
    void Remove(IOfficeControlSlot *slot);
    // Lets every control go: the bar is going.
    void DetachAll();
    // The summed extents of the controls.
    LONG Extent() const;
    const std::vector<IOfficeControlSlot *> &Slots() const { return m_slots; }
    // The control of the caption, looked for in pop-ups too; null when none.
    IOfficeControlSlot *FindCaption(const std::string &caption) const;

private:
    browser_host::CThreadCheck m_check;
    COfficeCommandBar *m_bar;
    std::vector<IOfficeControlSlot *> m_slots; // each holds a reference, dropped on Remove
};

} // namespace outlook_host
