#pragma once
// The ribbon of Outlook's inspectors (major version 12 and later; version 11 has none and asks no
// add-in). Each inspector kind shows one ribbon type ("Microsoft.Outlook.Contact",
// "Microsoft.Outlook.Mail.Read", "Microsoft.Outlook.Mail.Compose"). After NewInspector of the first
// inspector of a type, every connected add-in answering IRibbonExtensibility is asked GetCustomUI
// once for that type, and its answer is kept for every later inspector of the type.
//
// An answer is taken when it parses and its root is customUI of the 2006/01 customui namespace;
// otherwise it is recorded "ribbon rejected <ProgID> <type>: <parser's message or the fault>" and
// shows nothing. A taken answer gets onLoad (its root's attribute) with the ribbon (IRibbonUI).
// Its tabs (ribbon/tabs/tab), their groups and the groups' buttons show in each inspector of the
// type: on showing, each button's getEnabled and getImage are asked with an IRibbonControl (its
// id, its tag, the inspector as context); Invalidate and InvalidateControl make the host ask the
// control's callbacks again before it next shows. A click calls onAction. Callbacks are called by
// name through the add-in's IDispatch (GetIDsOfNames, then Invoke); a name the add-in does not
// know is recorded "ribbon unknown callback <name>", a failing call "ribbon callback <name> <result>".
// A callback that fails or does not answer leaves the button enabled, or without an image.

#include "hosts/outlook/OfficeRibbonUI.h"
#include "hosts/outlook/OutlookAddIns.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace outlook_host {

inline constexpr const char *kContactRibbon = "Microsoft.Outlook.Contact";
inline constexpr const char *kReadMailRibbon = "Microsoft.Outlook.Mail.Read";
inline constexpr const char *kComposeMailRibbon = "Microsoft.Outlook.Mail.Compose";

// A ribbon button as an inspector shows it.
struct SRibbonButton {
    std::string id;
    std::string label;
    std::string size; // "normal" when the markup gives none
    std::string tag;
    std::string getEnabled;
    std::string getImage;
    std::string onAction;
    bool enabled = true;
    LONG imageWidth = 0; // pixels; 0 without an image
    LONG imageHeight = 0;
};
struct SRibbonGroup {
    std::string id;
    std::string label;
    std::vector<SRibbonButton> buttons;
};
struct SRibbonTab {
    std::string id;
    std::string label;
    std::vector<SRibbonGroup> groups;
};

class CRibbonHost {
public:
    // After NewInspector of inspector `number` (main thread).
    void InspectorOpened(int number, IDispatch *inspector, const std::string &ribbonType,
                         const COutlookAddIns &addIns);
    void InspectorClosed(int number);
    // The tabs the inspector shows, the invalidated controls asked again first.
    std::vector<SRibbonTab> Tabs(int number);
    // The user clicks the button of markup id `id`: onAction; false for no such shown, enabled button.
    bool Click(int number, const std::string &id);
    // Lets go of the add-in's markup and its callbacks (before the add-in is released).
    void Forget(const std::string &progId);
    void ForgetAll();

private:
    // An add-in's taken markup for one ribbon type.
    struct SMarkup {
        std::string progId;
        CComPtr<IDispatch> addIn;
        CComPtr<COfficeRibbonUI> ribbon;
        std::vector<SRibbonTab> tabs;
    };
    // The markup as one inspector shows it.
    struct SShown {
        std::shared_ptr<SMarkup> markup;
        std::vector<SRibbonTab> tabs;
        bool allStale = true;
        std::set<std::string> stale;
    };
    struct SInspector {
        CComPtr<IDispatch> inspector;
        std::vector<SShown> shown;
    };

    void Ask(const std::string &ribbonType, const COutlookAddIns &addIns);
    std::shared_ptr<SMarkup> Take(const std::string &progId, IDispatch *addIn, const std::string &ribbonType,
                                  const std::string &xml);
    void MarkStale(const SMarkup *markup, const std::optional<std::string> &controlId);
    void Refresh(SInspector &inspector);
    SRibbonButton *FindButton(SInspector &inspector, const std::string &id, IDispatch **addIn);

    std::set<std::string> m_asked;
    std::map<std::string, std::vector<std::shared_ptr<SMarkup>>> m_markups; // by ribbon type
    std::map<int, SInspector> m_inspectors;
};

} // namespace outlook_host
