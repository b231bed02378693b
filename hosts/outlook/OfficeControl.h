/*
 * Implements the shared members of the bar controls once, as a template over the COM interface a
 * control exposes. Property calls go through four private helpers: Text and Flag read a field,
 * while PutText and PutFlag record the put, store the value and then tell the observer. The link
 * to the owning list decides the rest: once the list calls Detach, Index, Parent, Delete and
 * SetFocus fail, while the stored properties can still be read and put. A derived control adds its
 * interface's own members and its Width.
 */
#pragma once
// What every control of a command bar has (Caption, Tag, TooltipText, Visible, Enabled, BeginGroup,
// Index, Type, Parent, Delete, SetFocus), for the button, the combo box and the pop-up. Each call
// is recorded and answers to its fault switch (OutlookFiles.h); puts are recorded with " = value".
// A change of what a control shows (a put, a face, an item, a control added or let go) is told to
// the driver's observer (hosts/standin/ShownChanges.h).

#include "hosts/outlook/OfficeControls.h"
#include "hosts/outlook/OutlookFiles.h"
#include "hosts/standin/ShownChanges.h"

#include "platform/com/ConnectionPoint.h"
#include "platform/win/Bstr.h"

#include <string>

namespace outlook_host {

class COfficeCommandBar;

template <class I>
class COfficeControl : public CComObjectRoot<IDispatchImpl<I>, CConnectionPointContainerImpl>,
                       public IOfficeControlSlot {
public:
    // The list passes itself in and is not reference counted here, so it must call Detach before
    // it goes away.
    COfficeControl(COfficeControls *list, LONG type) : m_check(Recorder()), m_list(list), m_type(type) {}

    HRESULT get_Caption(BSTR *caption) override { return Text("Caption", m_caption, caption); }
    HRESULT put_Caption(BSTR caption) override { return PutText("Caption", m_caption, caption); }
    HRESULT get_Tag(BSTR *tag) override { return Text("Tag", m_tag, tag); }
    HRESULT put_Tag(BSTR tag) override { return PutText("Tag", m_tag, tag); }
    HRESULT get_TooltipText(BSTR *text) override { return Text("TooltipText", m_tooltip, text); }
    HRESULT put_TooltipText(BSTR text) override { return PutText("TooltipText", m_tooltip, text); }
    HRESULT get_Visible(VARIANT_BOOL *visible) override { return Flag("Visible", m_visible, visible); }
    HRESULT put_Visible(VARIANT_BOOL visible) override { return PutFlag("Visible", m_visible, visible); }
    HRESULT get_Enabled(VARIANT_BOOL *enabled) override { return Flag("Enabled", m_enabled, enabled); }
    HRESULT put_Enabled(VARIANT_BOOL enabled) override { return PutFlag("Enabled", m_enabled, enabled); }
    HRESULT get_BeginGroup(VARIANT_BOOL *begins) override { return Flag("BeginGroup", m_beginGroup, begins); }
    HRESULT put_BeginGroup(VARIANT_BOOL begins) override { return PutFlag("BeginGroup", m_beginGroup, begins); }
    HRESULT get_Index(LONG *index) override
    {
        // Any result but S_OK from Enter is returned as it is and ends the call before anything is
        // read or changed. The other members follow the same pattern.
        if (const HRESULT hr = Enter(m_check, "Index"); hr != S_OK)
            return hr;
        if (!index)
            return E_POINTER;
        *index = m_list ? m_list->IndexOf(this) : 0;
        // A detached control writes 0 and also fails, so 0 is not mistaken for a position;
        // positions start at 1.
        return m_list ? S_OK : E_FAIL;
    }
    HRESULT get_Type(LONG *type) override { return Answer(m_check, "Type", type, [&] { return m_type; }); }
    HRESULT get_Parent(IDispatch **bar) override;
    // Remove calls back into Detach, which clears m_list, so a second Delete on a control that a
    // caller still holds gives E_FAIL.
    HRESULT Delete(VARIANT) override
    {
        if (const HRESULT hr = Enter(m_check, "Delete", m_caption); hr != S_OK)
            return hr;
        if (!m_list)
            return E_FAIL;
        m_list->Remove(this); // may drop the last reference but the caller's
        return S_OK;
    }
    // Focus needs all three: a place in a list, visible and enabled. No focus state is stored;
    // only the answer tells.
    HRESULT SetFocus() override
    {
        if (const HRESULT hr = Enter(m_check, "SetFocus", m_caption); hr != S_OK)
            return hr;
        return m_list && m_visible && m_enabled ? S_OK : E_FAIL;
    }
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint **point) override
    {
        return FindPoint(m_check, *this, iid, point);
    }

    // IOfficeControlSlot
    CommandBarControl *Control() override { return this; }
    void Detach() override { m_list = nullptr; }
    // A hidden control takes no room, so a list's sum shrinks when Visible is put to false. Width
    // is asked only while the control is visible.
    LONG Extent() const override { return m_visible ? Width() : 0; }

    const std::string &Caption() const override { return m_caption; }
    const std::string &Tag() const { return m_tag; }
    const std::string &TooltipText() const { return m_tooltip; }
    // Tells whether the control is in a list and visible. Enabled plays no part, so a greyed
    // control still counts as shown.
    bool Shown() const { return m_list && m_visible; }
    bool Enabled() const { return m_enabled; }
    bool Attached() const { return m_list != nullptr; }

protected:
    virtual LONG Width() const = 0;

    browser_host::CThreadCheck m_check;

private:
    HRESULT Text(const char *member, const std::string &value, BSTR *out)
    {
        return Answer(m_check, member, out, [&] { return Utf8ToBstr(value); });
    }
    // The text is converted first because the record includes it, such as "= Save". When Enter
    // fails, the old value stays and the observer hears nothing; a put of the same value still
    // notifies.
    HRESULT PutText(const char *member, std::string &value, BSTR text)
    {
        const std::string put = BstrToUtf8(text);
        if (const HRESULT hr = Enter(m_check, member, "= " + put); hr != S_OK)
            return hr;
        value = put;
        standin::ShownChanged();
        return S_OK;
    }
    HRESULT Flag(const char *member, bool value, VARIANT_BOOL *out)
    {
        return Answer(m_check, member, out, [&] { return value ? VARIANT_TRUE : VARIANT_FALSE; });
    }
    HRESULT PutFlag(const char *member, bool &value, VARIANT_BOOL put)
    {
        if (const HRESULT hr = Enter(m_check, member, put ? "= true" : "= false"); hr != S_OK)
            return hr;
        // Any nonzero VARIANT_BOOL is stored as true, so 1 works as well as VARIANT_TRUE (-1); the
        // read helper gives back VARIANT_TRUE.
        value = put != VARIANT_FALSE;
        standin::ShownChanged();
        return S_OK;
    }

    // Null once detached. It is a plain pointer because the list holds a reference on each
    // control, and a counted pointer back would keep both alive.
    COfficeControls *m_list;
    LONG m_type;
    std::string m_caption;
    std::string m_tag;
    std::string m_tooltip;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_beginGroup = false;
};

// The parent bar as IDispatch (the bar's definition is not needed by the template's users).
HRESULT HandBar(COfficeCommandBar *bar, IDispatch **out);

// Defined after HandBar is declared, so the bar's class can stay incomplete here. The out pointer
// is cleared before Enter, so a call that fails there leaves null rather than an old value.
template <class I> HRESULT COfficeControl<I>::get_Parent(IDispatch **bar)
{
    if (bar)
        *bar = nullptr;
    if (const HRESULT hr = Enter(m_check, "Parent"); hr != S_OK)
        return hr;
    return m_list ? HandBar(m_list->Bar(), bar) : E_FAIL;
}

} // namespace outlook_host
