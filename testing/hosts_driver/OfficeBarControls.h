#pragma once
// The add-in's controls on the Outlook stand-in's bars as a user meets them: found by their tags
// (the services buttons and boxes have no captions), in the bars' pop-ups too; clicked only while
// shown and enabled, typed into and committed with Enter; read as the user sees them, faces
// included. Everything runs on Outlook's main thread.
#include "hosts/outlook/OfficeButton.h"
#include "hosts/outlook/OfficeComboBox.h"
#include "hosts/outlook/OutlookHost.h"

#include "platform/com/ComQIPtr.h"
#include "platform/office/CommandBars.h"
#include "platform/outlook/OutlookWrappers.h"
#include "platform/ui/BitmapPixels.h"

#include <functional>
#include <string>
#include <vector>

namespace office_bars {

inline constexpr const char *kServicesBar = "Telephony Toolbar Services";
inline constexpr const char *kCallControlBar = "Telephony Toolbar Call Control ";
inline constexpr const char *kVersion14 = "version=14.0.4760.1000";
inline constexpr const char *kVersion9 = "version=9.0.0.2711";

// A control as the user sees it.
struct SSeen {
    bool found = false;
    bool enabled = false;
    LONG state = 0;
    std::string tooltip, text;
    SPixels face;
};

// Runs `act` on Outlook's main thread with the control of the tag on the add-in's bars of the
// explorer in front (or in their pop-ups); false when there is none.
inline bool OnTag(outlook_host::COutlookHost &host, const std::string &tag,
                  const std::function<void(CommandBarControl *)> &act)
{
    bool found = false;
    host.Run([&] {
        CComPtr<_Explorer> explorer = static_cast<_Application &>(host.Application()).ActiveExplorer();
        CComQIPtr<CommandBars> bars(explorer->GetCommandBars());
        std::function<CComPtr<CommandBarControl>(CommandBarControls *)> find =
            [&](CommandBarControls *controls) -> CComPtr<CommandBarControl> {
            for (LONG index = 1; index <= controls->GetCount(); ++index) {
                CComPtr<CommandBarControl> control = controls->GetItem(index);
                if (std::string(control->GetTag()) == tag)
                    return control;
                if (CComQIPtr<CommandBarPopup> popup{control.p()})
                    if (CComPtr<CommandBarControl> inner = find(popup->GetControls()))
                        return inner;
            }
            return nullptr;
        };
        for (const char *name : {kServicesBar, kCallControlBar})
            if (CComPtr<CommandBarControl> control = find(bars->GetItem(_bstr_t(name))->GetControls())) {
                found = true;
                act(control);
                return;
            }
    });
    return found;
}

// The user's click: false for no such button, or one hidden or disabled.
inline bool Click(outlook_host::COutlookHost &host, const std::string &tag)
{
    bool clicked = false;
    OnTag(host, tag, [&](CommandBarControl *control) {
        auto *button = dynamic_cast<outlook_host::COfficeButton *>(control);
        clicked = button && button->Click();
    });
    return clicked;
}

inline SSeen See(outlook_host::COutlookHost &host, const std::string &tag)
{
    SSeen seen;
    OnTag(host, tag, [&](CommandBarControl *control) {
        seen.found = true;
        seen.enabled = control->GetEnabled();
        seen.tooltip = static_cast<const char *>(control->GetTooltipText());
        if (CComQIPtr<_CommandBarButton> button{control})
            seen.state = button->GetState();
        if (CComQIPtr<_CommandBarComboBox> box{control})
            seen.text = static_cast<const char *>(box->GetText());
        if (auto *button = dynamic_cast<outlook_host::COfficeButton *>(control))
            seen.face = button->Face().pixels;
    });
    return seen;
}

// As the later handlers do (the selection, the call-control bar): a control made usable, or not.
inline void Enable(outlook_host::COutlookHost &host, const std::string &tag, bool enabled = true)
{
    OnTag(host, tag, [&](CommandBarControl *control) {
        control->PutVisible(true);
        control->PutEnabled(enabled);
    });
}

// Types the text into the combo box of the tag and commits it with Enter.
inline bool Type(outlook_host::COutlookHost &host, const std::string &tag, const std::string &text)
{
    bool typed = false;
    OnTag(host, tag, [&](CommandBarControl *control) {
        auto *box = dynamic_cast<outlook_host::COfficeComboBox *>(control);
        typed = box && box->TypeAndCommit(text);
    });
    return typed;
}

// The items of the combo box of the tag, in order.
inline std::vector<std::string> ListOf(outlook_host::COutlookHost &host, const std::string &tag)
{
    std::vector<std::string> items;
    OnTag(host, tag, [&](CommandBarControl *control) {
        if (auto *box = dynamic_cast<outlook_host::COfficeComboBox *>(control))
            items = box->Items();
    });
    return items;
}

} // namespace office_bars
