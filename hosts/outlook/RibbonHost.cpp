/*
 * Shows the ribbon markup of add-ins in item windows and runs their callbacks. When a window
 * opens, Ask fetches the markup for its ribbon type, Take parses it, and the window gets its own
 * copy of the tabs. Invalidation by an add-in merely marks buttons stale through MarkStale;
 * Refresh calls getEnabled and getImage for those, when the window opens and before Tabs or Click
 * uses it. Markup is shared between windows through m_markups, while button state belongs to one
 * window in m_inspectors.
 */
#include "hosts/outlook/RibbonHost.h"

#include "hosts/outlook/OfficeRibbonControl.h"
#include "hosts/outlook/OutlookFiles.h"

#include "platform/ole/OlePicture.h"
#include "platform/ui/BitmapPixels.h"
#include "platform/win/Bstr.h"
#include "platform/win/TextConversion.h"
#include "platform/xml/XmlDocument.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace outlook_host {

namespace {

// Calls the add-in's callback `name` by name with `argument`; false when it is unknown or fails.
bool CallBack(IDispatch *addIn, const std::string &name, IDispatch *argument, VARIANT *result)
{
    // GetIDsOfNames takes non-const strings, so the name needs a writable buffer that outlives the
    // call.
    std::u16string wide = Utf8ToUtf16(name);
    LPOLESTR names[] = {wide.data()};
    DISPID dispid = 0;
    if (FAILED(addIn->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid))) {
        Record("ribbon unknown callback " + name);
        return false;
    }
    CComVariant arg(argument);
    DISPPARAMS params;
    params.rgvarg = &arg;
    params.cArgs = 1;
    const HRESULT hr = addIn->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
    if (FAILED(hr)) {
        Record("ribbon callback " + name + " " + HResultText(hr));
        return false;
    }
    return true;
}

std::string Attribute(const XmlNode &node, const char *name, const char *fallback = "")
{
    return node.getAttribute(name).value_or(fallback);
}

// The size of the picture a getImage answers (IPictureDisp of a bitmap); 0 x 0 for anything else.
void ReadImageSize(const VARIANT &answer, SRibbonButton &button)
{
    // Reset first, so an answer that is no picture, or a picture whose pixels cannot be read,
    // leaves 0 x 0 and not the size of an earlier image.
    button.imageWidth = button.imageHeight = 0;
    IUnknown *object = answer.vt == VT_DISPATCH  ? answer.pdispVal
                       : answer.vt == VT_UNKNOWN ? answer.punkVal
                                                 : nullptr;
    CComPtr<IPicture> picture;
    OLE_HANDLE handle = 0;
    SPixels pixels;
    if (object && SUCCEEDED(object->QueryInterface(IPicture::Iid, reinterpret_cast<void **>(&picture))) &&
        SUCCEEDED(picture->get_Handle(&handle)) &&
        GetBitmapPixels(reinterpret_cast<HBITMAP>(static_cast<std::uintptr_t>(handle)), &pixels)) {
        button.imageWidth = pixels.width;
        button.imageHeight = pixels.height;
    }
}

// The "r" prefix resolves only because Take sets the selection namespace before calling this. Only
// buttons directly inside a group are read; a missing size becomes "normal" and other missing
// attributes become empty, which later means that there is no callback to call.
std::vector<SRibbonTab> ReadTabs(const XmlNode &root)
{
    std::vector<SRibbonTab> tabs;
    for (const XmlNode &tab : root.selectNodes("r:ribbon/r:tabs/r:tab")) {
        SRibbonTab &shown = tabs.emplace_back(SRibbonTab{Attribute(tab, "id"), Attribute(tab, "label"), {}});
        for (const XmlNode &group : tab.selectNodes("r:group")) {
            SRibbonGroup &inTab = shown.groups.emplace_back(
                SRibbonGroup{Attribute(group, "id"), Attribute(group, "label"), {}});
            for (const XmlNode &button : group.selectNodes("r:button"))
                inTab.buttons.push_back({Attribute(button, "id"), Attribute(button, "label"),
                                         Attribute(button, "size", "normal"), Attribute(button, "tag"),
                                         Attribute(button, "getEnabled"), Attribute(button, "getImage"),
                                         Attribute(button, "onAction")});
        }
    }
    return tabs;
}

} // namespace

void CRibbonHost::InspectorOpened(int number, IDispatch *inspector, const std::string &ribbonType,
                                  const COutlookAddIns &addIns)
{
    // Below version 12 no window is registered, so Tabs gives an empty list and Click gives false.
    if (MajorVersion() < 12)
        return;
    // insert reports true just for a type not seen before, so a second window of the same type
    // reuses the stored markup without another GetCustomUI call.
    if (m_asked.insert(ribbonType).second)
        Ask(ribbonType, addIns);
    SInspector &opened = m_inspectors[number];
    opened.inspector = inspector;
    // The tabs are copied so that a button can be disabled in one window and enabled in another.
    // The true marks everything stale, which makes the Refresh below ask for every button's state.
    for (const std::shared_ptr<SMarkup> &markup : m_markups[ribbonType])
        opened.shown.push_back({markup, markup->tabs, true, {}});
    Refresh(opened);
}

void CRibbonHost::InspectorClosed(int number) { m_inspectors.erase(number); }

void CRibbonHost::Ask(const std::string &ribbonType, const COutlookAddIns &addIns)
{
    for (const COutlookAddIns::SAddIn &addIn : addIns.List()) {
        // An add-in without this interface has no ribbon to offer and is passed over without a
        // record.
        CComPtr<IRibbonExtensibility> extensibility;
        if (FAILED(addIn.object->QueryInterface(IRibbonExtensibility::Iid,
                                                reinterpret_cast<void **>(&extensibility))))
            continue;
        BSTR type = Utf8ToBstr(ribbonType);
        BSTR xml = nullptr;
        const HRESULT hr = extensibility->GetCustomUI(type, &xml);
        SysFreeString(type);
        // The text is copied out before the string is freed; the caller owns the BSTR that
        // GetCustomUI returns.
        const std::string text = BstrToUtf8(xml);
        SysFreeString(xml);
        Record("ribbon GetCustomUI " + addIn.progId + " " + ribbonType + " " + HResultText(hr) +
               (text.empty() ? " no markup" : ""));
        // Callbacks are invoked by name, so markup from an add-in without IDispatch could not be
        // served and is dropped.
        CComPtr<IDispatch> dispatch;
        if (FAILED(hr) || text.empty() ||
            FAILED(addIn.object->QueryInterface(IDispatch::Iid, reinterpret_cast<void **>(&dispatch))))
            continue;
        if (std::shared_ptr<SMarkup> markup = Take(addIn.progId, dispatch, ribbonType, text))
            m_markups[ribbonType].push_back(std::move(markup));
    }
}

std::shared_ptr<CRibbonHost::SMarkup> CRibbonHost::Take(const std::string &progId, IDispatch *addIn,
                                                        const std::string &ribbonType, const std::string &xml)
{
    const std::string rejected = "ribbon rejected " + progId + " " + ribbonType + ": ";
    std::vector<SRibbonTab> tabs;
    std::string onLoad;
    // Parsing and selecting may throw XmlError; it ends here as a record and a null result, so one
    // add-in's bad markup does not stop Ask from going on to the next.
    try {
        XmlDocument document = XmlDocument::Create();
        if (!document.loadXML(xml)) {
            Record(rejected + document.parseError().reason);
            return nullptr;
        }
        // Must come before the first select: the paths here and in ReadTabs use the "r" prefix,
        // and markup in another namespace then finds no root.
        document.setSelectionNamespaces(std::string("xmlns:r='") + kCustomUiNamespace + "'");
        const XmlNode root = document.selectSingleNode("/r:customUI");
        if (!root) {
            Record(rejected + "the root is not customUI of the 2006/01 customui namespace");
            return nullptr;
        }
        tabs = ReadTabs(root);
        onLoad = Attribute(root, "onLoad");
    } catch (const XmlError &error) {
        Record(rejected + error.what());
        return nullptr;
    }
    auto markup = std::make_shared<SMarkup>(SMarkup{progId, addIn, nullptr, std::move(tabs)});
    // The ribbon object belongs to the markup, so a shared pointer in the callback would form a
    // cycle and keep both alive. The raw pointer serves only as a key that MarkStale compares and
    // never dereferences.
    const SMarkup *key = markup.get();
    markup->ribbon.Attach(new COfficeRibbonUI(
        [this, key](const std::optional<std::string> &controlId) { MarkStale(key, controlId); }));
    Record("ribbon taken " + progId + " " + ribbonType);
    // onLoad runs before any window shows this markup. An invalidation made from it finds nothing
    // to mark, and nothing is lost, because a window starts with everything stale.
    if (!onLoad.empty()) {
        CComVariant ignored;
        CallBack(addIn, onLoad, static_cast<IRibbonUI *>(markup->ribbon.p()), &ignored);
    }
    return markup;
}

// Only notes what to ask again, in every window showing the markup; no add-in code runs here. An
// id marks that button, and no id marks them all.
void CRibbonHost::MarkStale(const SMarkup *markup, const std::optional<std::string> &controlId)
{
    for (auto &[number, inspector] : m_inspectors)
        for (SShown &shown : inspector.shown)
            if (shown.markup.get() == markup) {
                if (controlId)
                    shown.stale.insert(*controlId);
                else
                    shown.allStale = true;
            }
}

void CRibbonHost::Refresh(SInspector &inspector)
{
    for (SShown &shown : inspector.shown) {
        // A callback may invalidate again: that counts for the next showing.
        const bool all = std::exchange(shown.allStale, false);
        const std::set<std::string> stale = std::exchange(shown.stale, {});
        IDispatch *addIn = shown.markup->addIn;
        for (SRibbonTab &tab : shown.tabs)
            for (SRibbonGroup &group : tab.groups)
                for (SRibbonButton &button : group.buttons) {
                    // With "a" invalidated and no full invalidation, only the button "a" gets its
                    // callbacks; the others keep their last state.
                    if (!all && !stale.count(button.id))
                        continue;
                    CComPtr<COfficeRibbonControl> control;
                    control.Attach(new COfficeRibbonControl(button.id, button.tag, inspector.inspector));
                    auto *argument = static_cast<IRibbonControl *>(control.p());
                    if (!button.getEnabled.empty()) {
                        CComVariant enabled;
                        // A button is disabled only by a successful answer of VT_BOOL false. A
                        // failed callback, or a VT_I4 of 0, leaves it enabled.
                        button.enabled = !CallBack(addIn, button.getEnabled, argument, &enabled) ||
                                         enabled.vt != VT_BOOL || enabled.boolVal != VARIANT_FALSE;
                    }
                    if (!button.getImage.empty()) {
                        CComVariant image;
                        // When the callback fails the last known size stays; when it succeeds with
                        // something other than a picture, ReadImageSize sets 0 x 0.
                        if (CallBack(addIn, button.getImage, argument, &image))
                            ReadImageSize(image, button);
                    }
                }
    }
}

std::vector<SRibbonTab> CRibbonHost::Tabs(int number)
{
    std::vector<SRibbonTab> tabs;
    const auto found = m_inspectors.find(number);
    if (found == m_inspectors.end())
        return tabs;
    // Runs pending callbacks before the copy, so the result shows the current state. The caller
    // gets copies, in the order the markups were taken.
    Refresh(found->second);
    for (const SShown &shown : found->second.shown)
        tabs.insert(tabs.end(), shown.tabs.begin(), shown.tabs.end());
    return tabs;
}

// The first match in showing order wins, so if two add-ins use the same id, the earlier one's
// button is found. The result points into inspector.shown and holds only until that list changes;
// addIn is written only on a match and carries no reference of its own.
SRibbonButton *CRibbonHost::FindButton(SInspector &inspector, const std::string &id, IDispatch **addIn)
{
    for (SShown &shown : inspector.shown)
        for (SRibbonTab &tab : shown.tabs)
            for (SRibbonGroup &group : tab.groups)
                for (SRibbonButton &button : group.buttons)
                    if (button.id == id) {
                        *addIn = shown.markup->addIn;
                        return &button;
                    }
    return nullptr;
}

bool CRibbonHost::Click(int number, const std::string &id)
{
    const auto found = m_inspectors.find(number);
    if (found == m_inspectors.end())
        return false;
    // Brings the enabled state up to date first, so a button the add-in has just invalidated and
    // now disables is refused.
    Refresh(found->second);
    IDispatch *addIn = nullptr;
    const SRibbonButton *button = FindButton(found->second, id, &addIn);
    if (!button || !button->enabled)
        return false;
    Record("ribbon click " + id);
    // A button without an action still counts as clicked: the click is recorded and the result is
    // true.
    if (button->onAction.empty())
        return true;
    // Held apart from the shown markup, which the action may take away (disconnecting the add-in).
    const CComPtr<IDispatch> held(addIn);
    // Copied for the same reason: button points into the shown tabs, which Forget may erase during
    // the action. Nothing after the callback may use button or found.
    const std::string onAction = button->onAction;
    CComPtr<COfficeRibbonControl> control;
    control.Attach(new COfficeRibbonControl(button->id, button->tag, found->second.inspector));
    CComVariant ignored;
    CallBack(held, onAction, static_cast<IRibbonControl *>(control.p()), &ignored);
    return true;
}

// Takes one add-in's markup out of the open windows and out of the store; the windows stay
// registered and keep showing the tabs of other add-ins.
void CRibbonHost::Forget(const std::string &progId)
{
    const auto mine = [&](const std::shared_ptr<SMarkup> &markup) { return markup->progId == progId; };
    for (auto &[number, inspector] : m_inspectors)
        inspector.shown.erase(std::remove_if(inspector.shown.begin(), inspector.shown.end(),
                                             [&](const SShown &shown) { return mine(shown.markup); }),
                              inspector.shown.end());
    for (auto &[type, markups] : m_markups) {
        // The add-in may still hold the ribbon object it got in onLoad, so the ribbon is detached
        // before its markup goes. This needs a pass of its own, ahead of the erase.
        for (const std::shared_ptr<SMarkup> &markup : markups)
            if (mine(markup))
                markup->ribbon->Detach();
        markups.erase(std::remove_if(markups.begin(), markups.end(), mine), markups.end());
    }
}

void CRibbonHost::ForgetAll()
{
    // Ribbons are detached while the markups still exist. Clearing m_inspectors as well means that
    // Tabs and Click find no window afterwards, even for one still open.
    for (auto &[type, markups] : m_markups)
        for (const std::shared_ptr<SMarkup> &markup : markups)
            markup->ribbon->Detach();
    m_inspectors.clear();
    m_markups.clear();
}

} // namespace outlook_host
