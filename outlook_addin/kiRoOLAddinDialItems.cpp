// CkiRoOLAddin and the "&Dial" items of Outlook's context menus. Each time Outlook prepares its
// bars (OnUpdate, also as a context menu opens) while the user is logged in, the text selected in
// the foreground read mail inspector and in the explorer's preview pane is captured, and the
// "Context Menu" bar of that window gets one "&Dial" item that dials it. The items stay on their
// menus; the click sink of each kind follows the item the add-in last added or found. Read HTML
// mail inspectors are served by records of their own (MailWindowRecord.h), whose bars' OnUpdate
// brings the inspector's menu up to date.

#include "outlook_addin/MailWindowRecord.h"

#include "outlook_addin/AddinHandler.h"
#include "outlook_addin/AddinTrace.h"
#include "outlook_addin/HtmlViewDocument.h"
#include "outlook_addin/ItemWindowQueries.h"
#include "outlook_addin/ToolbarLookup.h"

#include "platform/browser/WebBrowser.h"
#include "platform/outlook/OutlookWrappers.h"

#include <algorithm>
#include <utility>

namespace {

constexpr const char *kUpdateCommandBars = "CkiRoOLAddin::OnUpdateCommandBars";
constexpr const char *kContextMenu = "Context Menu";
constexpr UINT kDialCaption = 115;
// The sinks' ids in the add-in's sink map.
constexpr UINT kMailCloseSink = 21;
constexpr UINT kBarsUpdateSink = 40;

using MailRecord = CkiRoOLAddin::SMailInspector;

// Lifts a bar's protection while the add-in changes its controls, and puts it back however the
// change ends.
class CProtectionLift {
public:
    // Raises _com_error when the protection cannot be read or lifted (then nothing has changed).
    explicit CProtectionLift(CommandBar *bar) : m_bar(bar), m_protection(bar->GetProtection())
    {
        bar->PutProtection(msoBarNoProtection);
    }
    ~CProtectionLift()
    {
        if (FAILED(m_bar->put_Protection(m_protection)))
            TraceInfo(kUpdateCommandBars, "Protection not restored");
    }
    CProtectionLift(const CProtectionLift &) = delete;
    CProtectionLift &operator=(const CProtectionLift &) = delete;

private:
    CComPtr<CommandBar> m_bar;
    LONG m_protection;
};

// The control of the bar whose Tag is `tag`, or null. Raises _com_error.
CComPtr<_CommandBarButton> FindTaggedButton(CommandBar *bar, const char *tag)
{
    const CComPtr<CommandBarControls> controls = bar->GetControls();
    const _bstr_t wanted(tag);
    for (LONG index = 1, count = controls->GetCount(); index <= count; ++index) {
        const CComPtr<CommandBarControl> control = controls->GetItem(index);
        if (control->GetTag() == wanted)
            return Query<_CommandBarButton>(control);
    }
    return nullptr;
}

void DeleteQuietly(CommandBarControl *control)
{
    try {
        control->Delete();
    } catch (const _com_error &error) {
        LogComError(kUpdateCommandBars, error);
    }
}

bool SameObject(IUnknown *one, IUnknown *other)
{
    CComPtr<IUnknown> oneIdentity, otherIdentity;
    if (one)
        one->QueryInterface(IUnknown::Iid, reinterpret_cast<void **>(&oneIdentity));
    if (other)
        other->QueryInterface(IUnknown::Iid, reinterpret_cast<void **>(&otherIdentity));
    return oneIdentity.p() == otherIdentity.p();
}

} // namespace

// How one kind of "&Dial" item differs: the inspector's or the preview pane's.
struct CkiRoOLAddin::SDialItemKind {
    static const SDialItemKind &Inspector()
    {
        static const SDialItemKind kind{.tag = "kiRo Services: DialActiveInspector",
                                        .previewPane = false,
                                        .selection = &CkiRoOLAddin::m_strInspectorSelection,
                                        .item = &CkiRoOLAddin::m_spDialInspectorItem,
                                        .sinks = &CkiRoOLAddin::m_dialInspectorSinks,
                                        .sinkId = 41,
                                        .onClick = &CkiRoOLAddin::OnDialButtonInspectorClick,
                                        .clickHandler = "OnDialButtonInspectorClick"};
        return kind;
    }
    static const SDialItemKind &PreviewPane()
    {
        static const SDialItemKind kind{.tag = "kiRo Services: DialPreviewPane",
                                        .previewPane = true,
                                        .selection = &CkiRoOLAddin::m_strPreviewSelection,
                                        .item = &CkiRoOLAddin::m_spDialPreviewItem,
                                        .sinks = &CkiRoOLAddin::m_dialPreviewSinks,
                                        .sinkId = 42,
                                        .onClick = &CkiRoOLAddin::OnDialButtonPreviewPaneClick,
                                        .clickHandler = "OnDialButtonPreviewPaneClick"};
        return kind;
    }

    const char *tag;
    bool previewPane;
    std::string CkiRoOLAddin::*selection;
    CComPtr<_CommandBarButton> CkiRoOLAddin::*item;
    CAddinSinks CkiRoOLAddin::*sinks;
    UINT sinkId;
    HRESULT (CkiRoOLAddin::*onClick)(IDispatch *, VARIANT_BOOL *);
    const char *clickHandler;
};

namespace {

using CDialItemClickSink = CAddinEventSink<CkiRoOLAddin, _CommandBarButtonEvents,
                                           DISPID_CommandBarButtonClick, IDispatch *, VARIANT_BOOL *>;

} // namespace

void CkiRoOLAddin::ServeReadMailInspector(_Inspector *inspector, IDispatch *item)
{
    if (!ShowsHtmlToRead(inspector, item))
        return;
    CComPtr<CommandBars> bars = CommandBarsOf(inspector);
    if (!bars)
        return;
    auto record = std::make_unique<SMailInspector>(*this, bars, inspector);
    SMailInspector &served = *record;
    const HRESULT advised =
        served.sinks.Advise(new CAddinEventSink<MailRecord, CommandBarsEvents, DISPID_CommandBarsOnUpdate>(
                                kBarsUpdateSink, &served, &MailRecord::OnUpdate),
                            bars, CAddinSinks::ELife::UntilEnd);
    if (FAILED(advised))
        return;
    served.sinks.Advise(new CAddinEventSink<MailRecord, InspectorEvents, DISPID_InspectorClose>(
                            kMailCloseSink, &served, &MailRecord::OnClose),
                        inspector, CAddinSinks::ELife::UntilEnd);
    m_mailInspectors.push_back(std::move(record));
}

// A mail item shown as HTML to be read: on Outlook 10 its editor is the HTML editor, on the others
// its HTML editor's document is not being edited.
bool CkiRoOLAddin::ShowsHtmlToRead(_Inspector *inspector, IDispatch *item)
{
    if (!Query<_MailItem>(item))
        return false;
    if (m_nOutlookVersion == 10) {
        LONG editor = 0;
        return SUCCEEDED(inspector->get_EditorType(&editor)) && editor == olEditorHTML;
    }
    CComPtr<IDispatch> editor;
    if (FAILED(inspector->get_HTMLEditor(&editor)))
        return false;
    const CComPtr<IHTMLDocument2> document = Query<IHTMLDocument2>(editor);
    return document && !IsBeingEdited(document);
}

void CkiRoOLAddin::DropClosedMailInspector()
{
    const auto closed = std::find_if(m_mailInspectors.begin(), m_mailInspectors.end(),
                                     [](const auto &record) { return !GivesCurrentItem(record->inspector); });
    if (closed != m_mailInspectors.end())
        DropMailInspector(**closed);
}

void CkiRoOLAddin::DropMailInspector(SMailInspector &record)
{
    record.sinks.UnadviseAll();
    std::erase_if(m_mailInspectors, [&](const auto &held) { return held.get() == &record; });
}

HRESULT CkiRoOLAddin::OnUpdateCommandBars()
{
    return RunHandler(kUpdateCommandBars, [&] {
        if (m_nOutlookVersion < 10)
            return std::string(kUpdateCommandBars) + "1";
        if (m_eSessionState != SP_LOGGED_IN)
            return std::string(kUpdateCommandBars) + "2";
        CComPtr<IDispatch> inspector;
        if (m_spApplication && SUCCEEDED(m_spApplication->ActiveInspector(&inspector)) && inspector)
            if (const CComPtr<CommandBar> menu = InspectorContextMenu(Query<_Inspector>(inspector)))
                UpdateDialItem(SDialItemKind::Inspector(), menu);
        CComPtr<IDispatch> explorer;
        if (m_spApplication && SUCCEEDED(m_spApplication->ActiveExplorer(&explorer)))
            if (const CComPtr<_Explorer> shown = Query<_Explorer>(explorer);
                shown && shown->IsPaneVisible(olPreview) && m_spCmdBars) {
                if (!m_spExplorerContextMenu)
                    m_spExplorerContextMenu =
                        FindToolbar(m_spCmdBars, _bstr_t(kContextMenu), kUpdateCommandBars);
                if (m_spExplorerContextMenu)
                    UpdateDialItem(SDialItemKind::PreviewPane(), m_spExplorerContextMenu);
            }
        return std::string();
    });
}

// The "Context Menu" bar of the inspector's bars: a read mail inspector's record finds it once and
// keeps it; any other inspector's is looked for each time. Raises _com_error.
CComPtr<CommandBar> CkiRoOLAddin::InspectorContextMenu(_Inspector *inspector)
{
    const auto served =
        std::find_if(m_mailInspectors.begin(), m_mailInspectors.end(),
                     [&](const auto &record) { return SameObject(record->inspector, inspector); });
    if (served == m_mailInspectors.end()) {
        const CComPtr<CommandBars> bars = CommandBarsOf(inspector);
        return bars ? FindToolbar(bars, _bstr_t(kContextMenu), kUpdateCommandBars) : nullptr;
    }
    SMailInspector &record = **served;
    if (!record.contextMenu)
        record.contextMenu = FindToolbar(record.commandBars, _bstr_t(kContextMenu), kUpdateCommandBars);
    return record.contextMenu;
}

// The "Context Menu" bar `menu` gets the "&Dial" item of the kind when text is selected there,
// unless it has one already. Raises _com_error.
void CkiRoOLAddin::UpdateDialItem(const SDialItemKind &kind, CommandBar *menu)
{
    std::string &selection = this->*kind.selection;
    selection.clear();
    GetSelectedTextFromPreviewPane(selection, kind.previewPane);
    if (selection.empty())
        return;
    // One "&Dial" per menu, however often the menu opens; one added on another window's menu
    // before dials too.
    if (CComPtr<_CommandBarButton> present = FindTaggedButton(menu, kind.tag)) {
        MoveDialItemSink(kind, std::move(present));
    } else {
        const CProtectionLift lift(menu);
        const CComPtr<_CommandBarButton> added =
            Query<_CommandBarButton>(menu->GetControls()->Add(msoControlButton, false));
        if (!added)
            return;
        try {
            added->PutCaption(ResourceText(kDialCaption));
            added->PutVisible(true);
            added->PutEnabled(true);
            added->PutStyle(msoButtonCaption);
            added->PutBeginGroup(true);
            added->PutTag(_bstr_t(kind.tag));
        } catch (const _com_error &) {
            // A half-made item would stay on the menu (untagged, so added again each time).
            DeleteQuietly(added);
            throw;
        }
        MoveDialItemSink(kind, added);
    }
    if (!kind.previewPane)
        TraceEnd(std::string(kUpdateCommandBars) + "3");
}

// The kind's click sink leaves its earlier item for `item`.
void CkiRoOLAddin::MoveDialItemSink(const SDialItemKind &kind, CComPtr<_CommandBarButton> item)
{
    CComPtr<_CommandBarButton> &held = this->*kind.item;
    if (held && SameObject(held, item))
        return;
    CAddinSinks &sinks = this->*kind.sinks;
    sinks.UnadviseAll();
    held = std::move(item);
    sinks.Advise(new CDialItemClickSink(kind.sinkId, this, kind.onClick), held,
                 CAddinSinks::ELife::UntilQuit);
}

HRESULT CkiRoOLAddin::OnDialButtonInspectorClick(IDispatch *control, VARIANT_BOOL *)
{
    return DialSelection(SDialItemKind::Inspector(), control);
}

HRESULT CkiRoOLAddin::OnDialButtonPreviewPaneClick(IDispatch *control, VARIANT_BOOL *)
{
    return DialSelection(SDialItemKind::PreviewPane(), control);
}

// The text captured as the item's menu opened goes to the server as it was selected: the server
// cleans every number it dials.
HRESULT CkiRoOLAddin::DialSelection(const SDialItemKind &kind, IDispatch *control)
{
    const std::string name = kind.clickHandler;
    return RunHandler(kind.clickHandler, [&] {
        if (!control)
            return name + "1";
        const CComPtr<_CommandBarButton> button = Query<_CommandBarButton>(control);
        if (!button)
            return name + "2";
        if (!(button->GetTag() == kind.tag))
            return name + "3";
        const std::string &selection = this->*kind.selection;
        if (!selection.empty())
            AskServer(&IQXTBProxy2::DialNumber, _bstr_t(selection.c_str()));
        return std::string();
    });
}
