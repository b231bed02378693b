#pragma once
// The user's view of the add-in's controls on the Outlook stand-in's bars, found by their tags
// (most have no caption): acts as the stand-in lets a user act (a click only on a shown, enabled
// button; typing committed with Enter; a pick from the list), and what a control shows.
#include "hosts/outlook/OfficeButton.h"
#include "hosts/outlook/OfficeComboBox.h"
#include "hosts/outlook/OutlookHost.h"

#include "platform/com/ComQIPtr.h"
#include "platform/image/Image.h"
#include "platform/office/CommandBars.h"
#include "platform/outlook/OutlookWrappers.h"
#include "platform/ui/BitmapPixels.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace addin_host_test {

// A control as the user sees it.
struct SSeen {
    bool found = false;
    bool visible = false;
    bool enabled = false;
    LONG state = 0;
    std::string tooltip, text;
    LONG listIndex = 0; // combo boxes
    SPixels face;       // buttons
};

// Runs `act` on Outlook's main thread with the control of the tag on the add-in's bars (or in
// their pop-ups); false when there is none.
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
        for (const char *name : {"Telephony Toolbar Services", "Telephony Toolbar Call Control "})
            if (CComPtr<CommandBarControl> control = find(bars->GetItem(_bstr_t(name))->GetControls())) {
                found = true;
                act(control);
                return;
            }
    });
    return found;
}

inline bool Click(outlook_host::COutlookHost &host, const std::string &tag)
{
    bool clicked = false;
    OnTag(host, tag, [&](CommandBarControl *control) {
        auto *button = dynamic_cast<outlook_host::COfficeButton *>(control);
        clicked = button && button->Click();
    });
    return clicked;
}

inline bool Type(outlook_host::COutlookHost &host, const std::string &tag, const std::string &text)
{
    bool typed = false;
    OnTag(host, tag, [&](CommandBarControl *control) {
        auto *box = dynamic_cast<outlook_host::COfficeComboBox *>(control);
        typed = box && box->TypeAndCommit(text);
    });
    return typed;
}

inline bool Pick(outlook_host::COutlookHost &host, const std::string &tag, const std::string &item)
{
    bool picked = false;
    OnTag(host, tag, [&](CommandBarControl *control) {
        auto *box = dynamic_cast<outlook_host::COfficeComboBox *>(control);
        const std::vector<std::string> items = box ? box->Items() : std::vector<std::string>{};
        const auto found = std::find(items.begin(), items.end(), item);
        picked = found != items.end() && box->Pick(static_cast<LONG>(found - items.begin()) + 1);
    });
    return picked;
}

inline SSeen See(outlook_host::COutlookHost &host, const std::string &tag)
{
    SSeen seen;
    OnTag(host, tag, [&](CommandBarControl *control) {
        seen.found = true;
        seen.visible = control->GetVisible();
        seen.enabled = control->GetEnabled();
        seen.tooltip = static_cast<const char *>(control->GetTooltipText());
        if (CComQIPtr<_CommandBarButton> button{control})
            seen.state = button->GetState();
        if (auto *button = dynamic_cast<outlook_host::COfficeButton *>(control))
            seen.face = button->Face().pixels;
        if (CComQIPtr<_CommandBarComboBox> box{control}) {
            seen.text = static_cast<const char *>(box->GetText());
            seen.listIndex = box->GetListIndex();
        }
    });
    return seen;
}

inline std::vector<std::string> ListOf(outlook_host::COutlookHost &host, const std::string &tag)
{
    std::vector<std::string> items;
    OnTag(host, tag, [&](CommandBarControl *control) {
        if (auto *box = dynamic_cast<outlook_host::COfficeComboBox *>(control))
            items = box->Items();
    });
    return items;
}

inline bool SamePixels(const SPixels &a, const SPixels &b)
{
    return a.width == b.width && a.height == b.height && a.bgra == b.bgra;
}

// The add-in library's face bitmap (the file its resource is made of), as the faces load it;
// empty for 0.
inline SPixels LibraryFace(UINT id)
{
    SPixels pixels;
    if (!id)
        return pixels;
    const std::string file = std::string(QX_OUTLOOK_FACES_FOLDER) + "/face_" + std::to_string(id) + ".bmp";
    const auto bitmap = static_cast<HBITMAP>(
        LoadImage(nullptr, file.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_LOADMAP3DCOLORS));
    GetBitmapPixels(bitmap, &pixels);
    DeleteObject(bitmap);
    return pixels;
}

} // namespace addin_host_test
