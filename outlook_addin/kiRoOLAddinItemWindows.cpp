// CkiRoOLAddin and Outlook's inspectors: each new inspector is looked at once. A contact tells the
// ribbon to hand out its markup (Outlook 12 and later); before the ribbon, a contact inspector gets
// the Dial Contact bar, whose pop-up dials the contact's business, home or mobile number. Every
// contact inspector is served by a record of its own (ContactWindowRecord.h): its first activation
// places its bar again, its close stores where its bar stood and drops the record.

#include "outlook_addin/ContactWindowRecord.h"

#include "outlook_addin/AddinHandler.h"
#include "outlook_addin/AddinTrace.h"
#include "outlook_addin/DialContactPlacement.h"
#include "outlook_addin/ItemWindowQueries.h"
#include "outlook_addin/ToolbarLookup.h"

#include "core/ResourceLoader.h"

#include "platform/outlook/OutlookWrappers.h"

#include <algorithm>
#include <utility>

namespace {

// Looked up by this name in every inspector and used again when the bar is created, so both uses
// must keep the same text or a second bar would appear beside the first.
constexpr const char *kDialContactBarName = "Call Control : Dial Contact";
constexpr const char *kNewInspector = "OnNewInspector";
constexpr const char *kNoCommandBars = "Could not find command bar for Inspector object";
constexpr UINT kPopupCaption = 10015;
constexpr UINT kPopupTooltip = 10016;
// The sinks' ids in the add-in's sink map.
constexpr UINT kCloseSink = 21;
constexpr UINT kActivateSink = 37;

using Record = CkiRoOLAddin::SContactInspector;
using CDialClickSink = CAddinEventSink<Record, _CommandBarButtonEvents, DISPID_CommandBarButtonClick, IDispatch *,
                                   VARIANT_BOOL *>;

// The pop-up's buttons, in order.
struct SDialButtonRow {
    UINT caption;
    UINT tooltip;
    // A pointer to a member of the record, so this one constant table serves all the records:
    // `record.*row.button` picks the slot to fill.
    CComPtr<_CommandBarButton> Record::*button;
    UINT sinkId;
    HRESULT (Record::*onClick)(IDispatch *, VARIANT_BOOL *);
};
// Drives both the building of the buttons and the advising of their click sinks, so a caption, its
// button and its handler stay paired. The second row, for example, puts caption 10019 on
// homeButton, and its clicks arrive through sink 23 at OnHomeClick.
constexpr SDialButtonRow kDialButtons[] = {
    {10017, 10018, &Record::businessButton, 22, &Record::OnBusinessClick},
    {10019, 10020, &Record::homeButton, 23, &Record::OnHomeClick},
    {10021, 10022, &Record::mobileButton, 24, &Record::OnMobileClick},
};


// The inspector's command bars; null (logged under `method`) when it has none.
CComPtr<CommandBars> InspectorBars(_Inspector *inspector, const char *method)
{
    CComPtr<CommandBars> bars = CommandBarsOf(inspector);
    if (!bars)
        TraceInfo(method, kNoCommandBars);
    return bars;
}

// The Dial Contact bar of the inspector, or null. Raises _com_error.
CComPtr<CommandBar> DialContactBar(_Inspector *inspector, const char *method)
{
    // Looked up afresh at each call: the record holds the inspector and the buttons, while the bar
    // is found again by its name.
    const CComPtr<CommandBars> bars = InspectorBars(inspector, method);
    if (!bars)
        return nullptr;
    return FindToolbar(bars, _bstr_t(kDialContactBarName), method);
}

} // namespace

HRESULT CkiRoOLAddin::OnNewInspector(IDispatch *inspector)
{
    // The handler's result is its name with the number of the exit taken: an inspector showing
    // something other than a contact gives "OnNewInspector3".
    return RunHandler(kNewInspector,
                      [&] { return kNewInspector + std::to_string(ServeNewInspector(inspector)); });
}

// The number returned tells which exit was taken. 0 to 2 mean that no inspector or item could be
// read, 3 that the item is no contact, and 4 to 6 are the failures of AddDialContactBar. 7 stands
// both for a finished bar and for a contact that gets none here.
int CkiRoOLAddin::ServeNewInspector(IDispatch *opened)
{
    if (!opened) {
        TraceInfo(kNewInspector, "pCtrl == NULL");
        return 0;
    }
    const CComPtr<_Inspector> inspector = Query<_Inspector>(opened);
    if (!inspector) {
        TraceInfo(kNewInspector, "inspector == NULL");
        return 1;
    }
    CComPtr<IDispatch> item;
    if (FAILED(inspector->get_CurrentItem(&item)) || !item) {
        TraceInfo(kNewInspector, "Could not find current item on new inspector");
        return 2;
    }
    // The ribbon's markup goes out for this opening only when it shows a contact.
    m_bInspectorIsContact = Query<_ContactItem>(item).p() != nullptr;
    // The flag is settled before the version is tested, because GetCustomUI reads it later on the
    // versions that leave this method without a bar.
    if (!m_bInspectorIsContact) {
        ServeReadMailInspector(inspector, item);
        return 3;
    }
    // The exact counterpart of the test in GetCustomUI: version 11 goes on to the bar, version 12
    // stops here and is served by the ribbon. Changing one limit without the other would give a
    // contact both or neither.
    if (!IsFeatureAvailable(keSPFAOLDialContact) || m_nOutlookVersion >= 12)
        return 7;
    return AddDialContactBar(inspector);
}

// Finds or creates the bar, empties it of visible controls, fills it, shows and places it, and
// only then keeps a record and connects the events. Each failure before that point returns with no
// record kept.
int CkiRoOLAddin::AddDialContactBar(_Inspector *inspector)
{
    const CComPtr<CommandBars> bars = InspectorBars(inspector, kNewInspector);
    if (!bars)
        return 4;
    const _bstr_t name(kDialContactBarName);
    CComPtr<CommandBar> bar = FindToolbar(bars, name, kNewInspector);
    // A refused creation is swallowed here and shows up as a null bar just below, so it ends as
    // exit 5 and not as an error of the whole handler.
    try {
        // The last argument makes the bar temporary, so Office does not keep it after the
        // application ends. Its position therefore has to be stored by the add-in itself.
        if (!bar)
            bar = bars->Add(name, msoBarTop, true);
    } catch (const _com_error &) {
    }
    if (!bar) {
        TraceInfo(kNewInspector, "Could not create kiRo Toolbar for Contact item");
        return 5;
    }
    const CComPtr<CommandBarControls> controls = bar->GetControls();
    // A bar that was found and not created may still carry controls from before; they are hidden
    // so that only the new pop-up shows. Office collections count from 1, and a new bar with a
    // count of 0 skips the loop.
    for (LONG index = 1, count = controls->GetCount(); index <= count; ++index)
        controls->GetItem(index)->PutVisible(false);

    // Held locally until the controls exist: on exit 6 the record is destroyed here and never
    // enters m_contactInspectors.
    auto record = std::make_unique<SContactInspector>(*this, inspector);
    if (!AddDialContactControls(controls, *record)) {
        TraceInfo(kNewInspector, "Could not create kiRo CommandBarControls for Contact item");
        return 6;
    }
    bar->PutVisible(true);
    PlaceDialContactBar(m_dataModel, bar, inspector, EDialContactMoment::Opening);

    // The sinks below are given the address of the record. It lives on the heap behind a
    // unique_ptr, so that address stays valid when the vector grows or other records are erased.
    SContactInspector &added = *m_contactInspectors.emplace_back(std::move(record));
    added.sinks.Advise(new CAddinEventSink<Record, InspectorEvents, DISPID_InspectorClose>(kCloseSink, &added,
                                                                                           &Record::OnClose),
                       inspector, CAddinSinks::ELife::UntilEnd);
    added.sinks.Advise(new CAddinEventSink<Record, InspectorEvents, DISPID_InspectorActivate>(
                           kActivateSink, &added, &Record::OnActivate),
                       inspector, CAddinSinks::ELife::UntilEnd);
    // Connected last, since each sink needs the button that AddDialContactControls stored in the
    // record.
    for (const SDialButtonRow &row : kDialButtons)
        added.sinks.Advise(new CDialClickSink(row.sinkId, &added, row.onClick), added.*row.button,
                           CAddinSinks::ELife::UntilEnd);
    return 7;
}

// Builds the pop-up and its three buttons and stores the buttons in the record. A control of the
// wrong kind and a raised _com_error both come back as false, so the caller has a single failure
// to handle.
bool CkiRoOLAddin::AddDialContactControls(CommandBarControls *controls, SContactInspector &record)
{
    try {
        const CComPtr<CommandBarPopup> popup = Query<CommandBarPopup>(controls->Add(msoControlPopup, true));
        if (!popup)
            return false;
        popup->PutVisible(true);
        popup->PutCaption(ResourceText(kPopupCaption));
        // Logging in later does not enable it: the bar is made anew with the next inspector.
        popup->PutEnabled(m_eSessionState == SP_LOGGED_IN);
        popup->PutTooltipText(ResourceText(kPopupTooltip));
        popup->PutBeginGroup(true);
        const CComPtr<CommandBarControls> buttons = popup->GetControls();
        for (const SDialButtonRow &row : kDialButtons) {
            // A reference into the record, not a local pointer: the caller advises the click sinks
            // on these same members afterwards.
            CComPtr<_CommandBarButton> &button = record.*row.button;
            button = Query<_CommandBarButton>(buttons->Add(msoControlButton, true));
            if (!button)
                return false;
            button->PutVisible(true);
            button->PutEnabled(true);
            button->PutCaption(ResourceText(row.caption));
            button->PutTooltipText(ResourceText(row.tooltip));
        }
    } catch (const _com_error &) {
        return false;
    }
    return true;
}

HRESULT CkiRoOLAddin::OnInspectorActivate(SContactInspector &record)
{
    constexpr const char *kMethod = "OnInspectorActivate";
    return RunHandler(kMethod, [&] {
        // The flag is cleared before the placing is tried, so the bar is placed at most once here,
        // even if the placing fails. Later activations return at once and leave a bar the user has
        // since moved where it is.
        if (!std::exchange(record.placementPending, false))
            return std::string();
        if (const CComPtr<CommandBar> bar = DialContactBar(record.inspector, kMethod))
            PlaceDialContactBar(m_dataModel, bar, record.inspector, EDialContactMoment::FirstActivation);
        return std::string();
    });
}

// Serves the closing of both kinds of inspector: a null pointer means that kind is not the one
// closing. The named record goes first, then the collection of inspectors is fetched again, and
// last come the records left behind.
HRESULT CkiRoOLAddin::OnInspectorClosed(SContactInspector *closing, SMailInspector *closingMail)
{
    return RunHandler("OnInspectorClosed", [&] {
        if (closing)
            DropContactInspector(*closing);
        if (closingMail)
            DropMailInspector(*closingMail);
        CComPtr<IDispatch> inspectors;
        if (!m_spApplication || FAILED(m_spApplication->get_Inspectors(&inspectors)) || !inspectors)
            return std::string("OnInspectorClosed0");
        m_spInspectors = Query<_Inspectors>(inspectors);
        // Records of inspectors that closed without their own Close reaching the add-in.
        std::vector<SContactInspector *> closed;
        // An inspector that no longer yields its current item counts as closed. The records are
        // only collected here, because DropContactInspector erases from the very vector this loop
        // walks.
        for (const std::unique_ptr<SContactInspector> &record : m_contactInspectors)
            if (!GivesCurrentItem(record->inspector))
                closed.push_back(record.get());
        for (SContactInspector *record : closed)
            DropContactInspector(*record);
        DropClosedMailInspector();
        return std::string("OnInspectorClosed1");
    });
}

// Saves, disconnects and erases, in that order: the saving still needs the inspector held by the
// record. The reference passed in is dangling once this returns, so a caller must not touch the
// record again.
void CkiRoOLAddin::DropContactInspector(SContactInspector &record)
{
    constexpr const char *kMethod = "OnInspectorClosed";
    // An error while saving is logged and goes no further, so the record is still disconnected and
    // erased; only the bar's position is lost.
    try {
        if (const CComPtr<CommandBar> bar = DialContactBar(record.inspector, kMethod))
            SaveDialContactBar(m_dataModel, bar, record.inspector);
    } catch (const _com_error &error) {
        LogComError(kMethod, error);
    }
    // The sinks point at the record, so they are disconnected before the erase below destroys it.
    record.sinks.UnadviseAll();
    std::erase_if(m_contactInspectors, [&](const auto &held) { return held.get() == &record; });
}

HRESULT CkiRoOLAddin::OnCallBusinessButtonClick(SContactInspector &record)
{
    return DialFromBar("OnCallBusinessButtonClick", &CkiRoOLAddin::CallBusiness, record);
}
HRESULT CkiRoOLAddin::OnCallHomeButtonClick(SContactInspector &record)
{
    return DialFromBar("OnCallHomeButtonClick", &CkiRoOLAddin::CallHome, record);
}
HRESULT CkiRoOLAddin::OnCallMobileButtonClick(SContactInspector &record)
{
    return DialFromBar("OnCallMobileButtonClick", &CkiRoOLAddin::CallMobile, record);
}

// The button's own inspector, not whichever is active: each served inspector dials its contact.
HRESULT CkiRoOLAddin::DialFromBar(const char *name, void (CkiRoOLAddin::*call)(_Inspector *),
                                  SContactInspector &record)
{
    return RunHandler(name, [&] {
        (this->*call)(record.inspector);
        return std::string();
    });
}
