/*
 * Builds and drives the services toolbar from two tables, one describing the buttons and one
 * mapping commands to requests on the server proxy. The constructor wires the handlers,
 * CreateToolbar makes the window, and ConnectToolbar then connects the proxy, adds the buttons
 * whose features are visible and lays the combo boxes over placeholder buttons. That order
 * matters: feature tests ask the server, and a box takes its rectangle from a button already
 * added. Clicks return through OnCommandReflect, which runs the matching table entry and then
 * resets the search and dial boxes.
 */
#include "ie_toolbars/services/kiRoIEServicesToolbar.h"

#include "ie_toolbars/services/kiRoIEServicesBar.h"

#include "core/FileUtils.h"
#include "core/Folders.h"
#include "core/LanguageAndLogSettings.h"
#include "core/Logger.h"

#include "platform/com/ComBSTR.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/ToolTip.h"
#include "platform/win/Bstr.h"

#include <array>
#include <cstdio>

extern const char kServicesToolbarStringTable[];

namespace {

constexpr const char *kClassName = "CkiRoIEServicesToolbar";
constexpr int kAlways = -1; // a row without a feature test

// Where a button's text comes from: no string, string `stringId`, that string padded to the
// profile box's length, a run of blanks, or the configured logo text with `stringId` as the
// fallback.
enum class ECaption { None, String, Profile, Blanks, Logo };

// How a row decides its separator: always, never, or only when none of the rows from
// `firstSuppressing` (a row number of the table) to row 13 was added.
constexpr int kSeparator = 0;
constexpr int kNoSeparator = -1;

// One button of the toolbar. `feature` is an int so that it can hold kAlways as well as the
// server's feature numbers.
struct SButtonRow {
    int command;
    int feature;
    int bitmap;
    ECaption caption;
    UINT stringId;
    BYTE style;
    bool captionShown;
    bool enabled;
    int separator; // kSeparator, kNoSeparator, or the first row number that suppresses it
};

// The buttons in the order they are added.
constexpr std::array<SButtonRow, 21> kButtons{{
    {2000, kAlways, 155, ECaption::None, 0, BTNS_BUTTON, false, true, kSeparator},
    {1001, kAlways, 136, ECaption::String, 104, BTNS_BUTTON, false, true, kSeparator},
    {106, kAlways, 139, ECaption::String, 106, BTNS_BUTTON, true, true, kSeparator},
    {2101, keSPFAIEPortalLogin, 221, ECaption::None, 0, BTNS_BUTTON, false, true, kSeparator},
    {2018, keSPFAIEAnywhere, 0, ECaption::String, 227, BTNS_WHOLEDROPDOWN, true, true, kSeparator},
    {10013, keSPFAIERemoteOffice, 145, ECaption::String, 105, BTNS_BUTTON, false, true, kSeparator},
    {2005, keSPFAIESimultaneousRinging, 223, ECaption::String, 102, BTNS_BUTTON, false, true, kSeparator},
    {2015, keSPFAIETarvexExpress, 0, ECaption::Profile, 113, BTNS_BUTTON, true, false, kSeparator},
    {2004, keSPFAIECLIDDeliveryBlocking, 224, ECaption::String, 103, BTNS_BUTTON, false, true, 10},
    {2006, keSPFAIECallForwardingAlways, 143, ECaption::String, 10004, BTNS_BUTTON, false, true, 11},
    {2007, keSPFAIECallForwardingNoAnswer, 144, ECaption::String, 10005, BTNS_BUTTON, false, true, 12},
    {2009, keSPFAIECallForwardingBusy, 149, ECaption::String, 10006, BTNS_BUTTON, false, true, 13},
    {2008, keSPFAIEDoNotDisturb, 146, ECaption::String, 10010, BTNS_BUTTON, false, true, kSeparator},
    {2100, keSPFAIESpeedDial, 220, ECaption::String, 10076, BTNS_BUTTON, false, true, kNoSeparator},
    {2010, keSPFAIECallHistory, 141, ECaption::String, 10007, BTNS_BUTTON, false, true, kNoSeparator},
    {2011, keSPFAIEPersonalDirectory, 150, ECaption::String, 10008, BTNS_BUTTON, false, true, kNoSeparator},
    {2012, keSPFAIEGroupDirectory, 151, ECaption::String, 10009, BTNS_BUTTON, false, true, kSeparator},
    {2024, keSPFAIESearch, 0, ECaption::Blanks, 0, BTNS_BUTTON, true, false, kSeparator},
    {2014, keSPFAIESDialNumber, 0, ECaption::Blanks, 0, BTNS_BUTTON, true, false, kNoSeparator},
    {2102, keSPFAIESConference, 225, ECaption::String, 109, BTNS_BUTTON, false, true, kNoSeparator},
    {2017, keSPFAIELinks, 211, ECaption::Logo, 10074, BTNS_WHOLEDROPDOWN, true, true, kNoSeparator},
}};
// Row numbers count from 1. Adding or moving a row above this one shifts them, so this constant
// and the positive `separator` values must be changed with the table.
constexpr int kLastSeparatorGroupRow = 13;

constexpr int kProfileCaptionLength = 35;
constexpr int kBlankCaptionLength = 29;

// The placeholder buttons that keep a box's width.
constexpr UINT kProfilePlaceholder = 2015;
// MakeEditBox lays the search box over this button, and OnSettingChange sets the button's width
// again.
constexpr UINT kSearchPlaceholder = 2024;
constexpr UINT kDialPlaceholder = 2014;

// A command of the reflected-command table.
struct SCommand {
    // `run` is a plain function pointer: lambdas without captures and instances of the templates
    // below both convert to it.
    UINT command;
    void (*run)(CkiRoIEServicesToolbar &);
};

// The service is a template argument, so each one gets its own function with the signature the
// command table needs.
template <ESPModifyServices service> void Toggle(CkiRoIEServicesToolbar &toolbar)
{
    toolbar.AskServer(&IQXTBProxy::ToggleService, service);
}
// The same approach for proxy requests without arguments: the member pointer is fixed at compile
// time.
template <HRESULT (IQXTBProxy::*request)()> void Ask(CkiRoIEServicesToolbar &toolbar)
{
    toolbar.AskServer(request);
}

const SCommand kCommands[] = {
    {2000, [](CkiRoIEServicesToolbar &toolbar) { toolbar.Logon(); }},
    {1001, &Ask<&IQXTBProxy::RequestOptionDialog>},
    {106, &Ask<&IQXTBProxy::RequestServicesDialog>},
    {2101, [](CkiRoIEServicesToolbar &toolbar) { toolbar.WebPortalLogin(); }},
    {2006, &Toggle<keSPMSCFA>},
    {2009, &Toggle<keSPMSCFB>},
    {2007, &Toggle<keSPMSCFNA>},
    {2008, &Toggle<keSPMSDND>},
    {2004, &Toggle<keSPMSCLIBD>},
    {10013, &Toggle<keSPMSRemoteOffice>},
    {2005, &Toggle<keSPMSSimRing>},
    {2010, &Ask<&IQXTBProxy::RequestCallHistory>},
    {2011, &Ask<&IQXTBProxy::RequestPersonalDirectory>},
    {2012, &Ask<&IQXTBProxy::RequestGroupDirectory>},
    {2100, &Ask<&IQXTBProxy::RequestSpeedDials>},
    {2102,
     [](CkiRoIEServicesToolbar &toolbar) {
         // The local owns the BSTR for the length of the request and frees it when the lambda
         // returns.
         const CComBSTR none("");
         toolbar.AskServer(&IQXTBProxy::StartConference, none.m_str);
     }},
};

std::string PaddedTo(std::string text, std::size_t length)
{
    // Without this test the unsigned subtraction would wrap for a longer text. With length 35, a
    // text of 20 bytes gets 15 spaces and one of 40 is returned whole.
    if (text.size() < length)
        text.append(length - text.size(), ' ');
    return text;
}

} // namespace

CkiRoIEServicesToolbar::CkiRoIEServicesToolbar()
    : CLibraryToolbar(kClassName, kServicesToolbarLogFileName, "QX_Vistrel_IE_S", kServicesToolbarStringTable)
{
    // The window procedure takes an LRESULT, hence the cast of the BOOL; the handlers capture
    // `this` and so must not run after the toolbar is gone.
    OnMessage(WM_ERASEBKGND,
              [this](WPARAM wParam, LPARAM) { return LRESULT(OnEraseBkgnd(reinterpret_cast<HDC>(wParam))); });
    OnMessage(WM_SETTINGCHANGE,
              [this](WPARAM wParam, LPARAM lParam) { return OnSettingChange(wParam, lParam); });
    OnMessage(WM_TIMER, [this](WPARAM wParam, LPARAM) {
        OnTimer(wParam);
        return LRESULT(0);
    });
    // Tooltip requests come in an ANSI and a Unicode form, each with its own handler. All other
    // notifications, and a null header, go to the default processing.
    OnMessage(WM_NOTIFY, [this](WPARAM wParam, LPARAM lParam) {
        auto *header = reinterpret_cast<NMHDR *>(lParam);
        if (header && header->code == TTN_NEEDTEXTA)
            return OnToolbarNeedText(header);
        if (header && header->code == TTN_NEEDTEXTW)
            return OnToolbarNeedTextW(header);
        return DefWindowProc(WM_NOTIFY, wParam, lParam);
    });
    const std::pair<UINT, void (CkiRoIEServicesToolbar::*)()> picks[] = {
        {kSearchBoxId, &CkiRoIEServicesToolbar::OnSelchangeSearchText},
        {kDialBoxId, &CkiRoIEServicesToolbar::OnSelchangeDialText},
        {kProfileBoxId, &CkiRoIEServicesToolbar::OnSelchangeTarvek},
    };
    for (const auto &[box, handler] : picks) {
        // The copy in the capture is needed: the handler outlives the loop, and a structured
        // binding cannot be captured by name in C++17.
        const auto pick = [this, handler = handler] { (this->*handler)(); };
        OnCommand(box, pick, CBN_SELCHANGE);
    }
    // One handler per id, with the id captured by value so that each keeps its own number.
    for (UINT id = 3000; id <= 3010; ++id)
        OnCommand(id, [this, id] { OnWebPageClicked(id); });
    // Ids 3020 to 3029 are the ten locations and 3030 is "Configure...". They are wired here once,
    // whatever the menu holds later.
    for (UINT id = kFirstAnywhereItem; id <= kAnywhereConfigureItem; ++id)
        OnCommand(id, [this, id] { OnAnywhereMenuCommand(id); });
}

CkiRoIEServicesToolbar::~CkiRoIEServicesToolbar()
{
    Trace("~CkiRoIEServicesToolbar", "Begin");
    // Destroyed here, while the object is still a complete toolbar, so that WM_DESTROY reaches
    // this class's DefWindowProc and the dial edit is restored. From the base destructor the
    // virtual call would no longer arrive here.
    if (GetSafeHwnd())
        DestroyWindow();
    // The base lets go of the proxy; no event may reach this toolbar from then on.
    LetEventsIn(nullptr);
}

// Returns S_OK so that an event handler with nothing else to do can return this call directly.
HRESULT CkiRoIEServicesToolbar::Traced(const char *operation) const
{
    Trace(operation, "Begin");
    Trace(operation, "End");
    return S_OK;
}

// No exception leaves this method. Success is read from the window handle, so a failure while
// loading the language, before any window is made, also gives FALSE.
BOOL CkiRoIEServicesToolbar::CreateToolbar(CWnd *parent, const RECT &rect)
{
    Trace("CreateToolbar", "Begin");
    try {
        LoadLanguage();
        CreateToolbarWindow(rect, parent, kToolbarId);
    } catch (...) {
        Trace("Exception caught in CkiRoIEServicesToolbar::CreateToolbar", "End");
    }
    Trace("CreateToolbar", "End");
    return GetSafeHwnd() != nullptr;
}

void CkiRoIEServicesToolbar::ConnectToolbar()
{
    Trace("ConnectToolbar", "Begin");
    try {
        // First, because the feature tests that choose the buttons and boxes ask the server, and
        // the log lines below use the cookie read here.
        ConnectProxy();
        LogErrorEntry(LOG_INFO, m_displayCookie, kClassName, "CreateToolbar",
                      "kiRoIEServicesToolbar version: 20.0");
        LogErrorEntry(LOG_INFO, m_displayCookie, kClassName, "CreateToolbar",
                      "Internet Explorer Version: " + GetInternetExplorerVersion());
        MakeBoxFont();
        LoadProfileNames();
        AddButtons();
        MakeLinesBox();
        LoadLoginImages();
        // A Service_icon.bmp in the conf folder replaces the picture of button 106; with -1 the
        // button keeps the one from the table.
        const int serviceImage = AddConfImage("Service_icon.bmp");
        if (serviceImage >= 0)
            SetButtonImage(106, serviceImage);
        // The boxes come after AddButtons because each is placed over a button that must already
        // exist.
        MakeProfileBox();
        MakeLinksMenu();
        MakeSearchBox();
        MakeDialBox();
        SetTimer(kKeepAliveTimer, kKeepAliveMilliseconds);
        // Events are let in only once the controls they change exist. The full update is requested
        // after that, so that its events find the toolbar listening.
        LetEventsIn(this);
        AskServer(&IQXTBProxy::RequestFullUpdate);
        SetWindowText("kiRo_Veld_IE_S");
        ShowBandAgain();
        AddDialMenuEntry();
    } catch (const SToolbarWindowGone &) {
        // Must stand before the catch-all, which would otherwise swallow it; the caller has to
        // learn that the window is gone.
        throw;
    } catch (...) {
        // Any other failure ends the building at that step: what was made so far stays and the
        // later steps are skipped.
        Trace("Exception caught in CkiRoIEServicesToolbar::ConnectToolbar", "End");
        return;
    }
    Trace("ConnectToolbar", "End");
}

void CkiRoIEServicesToolbar::ConnectProxy()
{
    CQXTBProxy *proxy = nullptr;
    if (FAILED(CQXTBProxy::CreateInstance(&proxy)) || !proxy)
        return;
    // Handed over before Connect is tried, so m_proxy is set even when the server cannot be
    // reached. Only a successful Connect sets m_bConnected and the display cookie.
    m_proxy.Attach(proxy);
    if (SUCCEEDED(proxy->Connect())) {
        m_bConnected = true;
        m_displayCookie = proxy->GetDisplayCookie();
    }
}

// Copies the toolbar's own font for the boxes. If any step of that fails, the boxes get Arial in 8
// points (the size is given in tenths of a point).
void CkiRoIEServicesToolbar::MakeBoxFont()
{
    LOGFONT font{};
    CFont *own = GetFont();
    if (own && own->GetSafeHandle() && own->GetLogFont(&font) && m_boxFont.CreateFontIndirect(&font))
        return;
    m_boxFont.CreatePointFont(80, "Arial");
}

void CkiRoIEServicesToolbar::AddButtons()
{
    // Visibility is settled for the whole table before any button is added, because a separator
    // can depend on rows further down.
    std::array<bool, kButtons.size()> added{};
    for (std::size_t row = 0; row < kButtons.size(); ++row)
        added[row] = kButtons[row].feature == kAlways ||
                     IsFeatureVisible(static_cast<ESPFeatureAvailability>(kButtons[row].feature));
    for (std::size_t row = 0; row < kButtons.size(); ++row) {
        if (!added[row])
            continue;
        const SButtonRow &button = kButtons[row];
        bool separator = button.separator == kSeparator;
        // The last button shown among rows 9 to 13 gets the separator. If only 2004 (row 9) and
        // 2006 (row 10) are shown, 2004 finds row 10 added and gets none, while 2006 checks rows
        // 11 to 13, finds none added and gets it.
        if (button.separator > 0) {
            separator = true;
            // `later` is a row number counted from 1, hence the index `later - 1`.
            for (int later = button.separator; later <= kLastSeparatorGroupRow; ++later)
                separator = separator && !added[later - 1];
        }
        switch (button.caption) {
        case ECaption::None:
        case ECaption::String:
            AddButton(button.command, button.bitmap, button.stringId, button.style, separator, button.enabled,
                      button.captionShown);
            break;
        case ECaption::Profile:
            AddTextButton(button.command, button.bitmap,
                          PaddedTo(String(button.stringId), kProfileCaptionLength), button.style, separator,
                          button.enabled, button.captionShown);
            break;
        case ECaption::Blanks:
            AddTextButton(button.command, button.bitmap, std::string(kBlankCaptionLength, ' '), button.style,
                          separator, button.enabled, button.captionShown);
            break;
        case ECaption::Logo: {
            // The configured logo text takes precedence; string 10074 is used when there is none.
            CConfigData data;
            m_settings.GetConfigData(data);
            const std::string logo = data.GetLogoText();
            AddTextButton(button.command, button.bitmap, logo.empty() ? String(button.stringId) : logo,
                          button.style, separator, button.enabled, button.captionShown);
            break;
        }
        }
        if (button.command == 2018) {
            // The menu is created empty, and only when its button is shown. MNS_CHECKORBMP puts
            // check marks and bitmaps in one column.
            m_anywhereMenu.CreatePopupMenu();
            MENUINFO info;
            info.fMask = MIM_STYLE;
            info.dwStyle = MNS_CHECKORBMP;
            m_anywhereMenu.SetMenuInfo(&info);
        }
        if (button.command == 2017) {
            const int image = AddConfImage("droplist_icon.bmp");
            if (image >= 0)
                SetButtonImage(2017, image);
        }
    }
}

void CkiRoIEServicesToolbar::MakeLinesBox()
{
    // Made without WS_VISIBLE and with an empty rectangle: the box holds the calls but is not
    // shown.
    m_linesBox.Create(WS_CHILD | WS_HSCROLL | CBS_DROPDOWNLIST | CBS_AUTOHSCROLL, RECT{}, this, kLinesBoxId);
    m_linesBox.SetPlaceholderText(String(110));
    // The strings must stay consecutive and in the order of the states: state 0 uses 122, state 1
    // uses 123, and the conference text takes the number after the last state.
    for (int state = 0; state < CLinesComboBox::kStateCount; ++state)
        m_linesBox.SetStateText(state, String(122 + state));
    m_linesBox.SetConferenceText(String(122 + CLinesComboBox::kStateCount));
}

void CkiRoIEServicesToolbar::LoadLoginImages()
{
    // The order is that of m_loginImages: logged in, log-in error, logged out. The last is also
    // the bitmap button 2000 starts with.
    const int bitmaps[] = {129, 153, 155};
    for (int i = 0; i < 3; ++i)
        m_loginImages[i] = AddBitmapResource(bitmaps[i]);
}

void CkiRoIEServicesToolbar::MakeProfileBox()
{
    // Without the feature, placeholder 2015 was not added and there is nothing to place the box
    // over. m_profileWidth then stays 0, which OnSettingChange takes as "no box".
    if (!IsFeatureVisible(keSPFAIETarvexExpress))
        return;
    const RECT rect = PlaceOver(kProfilePlaceholder);
    m_profileWidth = static_cast<WORD>(rect.right - rect.left);
    m_profileBox.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_AUTOHSCROLL, rect, this,
                        kProfileBoxId);
    m_profileBox.SetFont(&m_boxFont);
    // The list is not sorted (no CBS_SORT), so an entry's index equals its profile number.
    for (int profile = 0; profile < kProfileCount; ++profile)
        m_profileBox.AddString(ProfileName(profile).c_str());
}

WORD CkiRoIEServicesToolbar::MakeEditBox(CHintComboBox &box, UINT id, UINT placeholder,
                                         ESPFeatureAvailability feature, UINT hint)
{
    const bool visible = IsFeatureVisible(feature);
    const RECT rect = visible ? PlaceOver(placeholder) : RECT{};
    // Created even when the feature is hidden, so that the box has a window and a hint in either
    // case; only its rectangle is empty then.
    box.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_AUTOHSCROLL, rect, this, id);
    box.SetHintText(String(hint));
    if (!visible) {
        box.ShowWindow(SW_HIDE);
        return 0;
    }
    const auto width = static_cast<WORD>(rect.right - rect.left);
    // The placeholder carries the hint as its text, and its width is then set to that of the box
    // lying over it.
    SetButtonText(static_cast<int>(placeholder), box.HintText());
    SetButtonWidth(static_cast<int>(placeholder), width);
    box.SetFont(&m_boxFont);
    return width;
}

void CkiRoIEServicesToolbar::MakeSearchBox()
{
    m_searchBox.SetOwner(this);
    m_searchWidth = MakeEditBox(m_searchBox, kSearchBoxId, kSearchPlaceholder, keSPFAIESearch, 101);
    // A width of 0 means the feature is hidden: no text is shown and no list is fetched.
    if (m_searchWidth == 0)
        return;
    m_searchBox.SetWindowText(m_searchBox.HintText());
    SetupRecentSearchList();
}

void CkiRoIEServicesToolbar::MakeDialBox()
{
    // The dial box starts empty: it shows its hint after the first reset.
    m_dialBox.SetOwner(this);
    m_dialWidth = MakeEditBox(m_dialBox, kDialBoxId, kDialPlaceholder, keSPFAIESDialNumber, 108);
    // The edit control is a child of the combo box, so it exists only after MakeEditBox.
    // DefWindowProc undoes the subclassing on WM_DESTROY.
    m_dialEdit.Subclass(m_dialBox.GetEditCtrl() ? m_dialBox.GetEditCtrl()->GetSafeHwnd() : nullptr);
    SetupRecentDialList();
    GetCurrentCalls();
}

// Hides the band and shows it again through the browser, naming it by its class id. Does nothing
// without a browser.
void CkiRoIEServicesToolbar::ShowBandAgain()
{
    if (!m_pBrowser)
        return;
    CComVariant band(SServicesBandTraits::BandClsid());
    CComVariant shown;
    // The type is set by hand because a VARIANT boolean is VT_BOOL with VARIANT_TRUE (-1) or
    // VARIANT_FALSE, not a C++ bool.
    shown.vt = VT_BOOL;
    shown.boolVal = VARIANT_FALSE;
    m_pBrowser->ShowBrowserBar(&band, &shown, nullptr);
    shown.boolVal = VARIANT_TRUE;
    m_pBrowser->ShowBrowserBar(&band, &shown, nullptr);
}

void CkiRoIEServicesToolbar::AddDialMenuEntry()
{
    const std::string caption = String(112);
    LogEntry(LOG_INFO, kClassName, kClassName, caption);
    // String 112 is the menu entry's caption; when it is missing, the variant that needs no
    // caption is used.
    if (caption.empty())
        AddIEDialMenuExtension();
    else
        AddIEMenuExtension(caption);
}

// Callers must test for -1 before calling SetButtonImage, so that a missing or unreadable file
// leaves the button's picture alone.
int CkiRoIEServicesToolbar::AddConfImage(const std::string &name)
{
    const std::string path = GetConfFilePath(name);
    if (!CFileUtils::FileExists(path))
        return -1;
    const int image = AddBitmapFile(path);
    // A file that does not load takes a slot without a picture: the built-in image stays.
    if (image < 0 || m_nBitmaps == 0 || !m_bitmaps[m_nBitmaps - 1] ||
        !m_bitmaps[m_nBitmaps - 1]->GetSafeHandle())
        return -1;
    return image;
}

void CkiRoIEServicesToolbar::OnCommandReflect(UINT command)
{
    Trace("OnCommandReflect", "Begin");
    // Without a proxy no command runs, but the boxes are still reset. Command numbers are unique
    // in the table, so at most one entry runs; a command without an entry, such as 2018, only
    // resets the boxes.
    if (m_proxy)
        for (const SCommand &each : kCommands)
            if (each.command == command)
                each.run(*this);
    ResetSearchBox();
    ResetDialBox();
    Trace("OnCommandReflect", "End");
}

void CkiRoIEServicesToolbar::Logon()
{
    Trace("Logon", "Begin");
    // A click logs in or out according to the last state the server reported. In any other state
    // nothing is asked.
    if (m_sessionState == SP_NOT_LOGGED_IN || m_sessionState == SP_LOG_IN_ERROR)
        AskServer(&IQXTBProxy::Login);
    else if (m_sessionState == SP_LOGGED_IN)
        AskServer(&IQXTBProxy::Logout);
    Trace("Logon", "End");
}

// Enter in the dial box takes the same path as a pick from its list; other control ids are
// ignored.
void CkiRoIEServicesToolbar::OnDialNumberEntered(int controlId)
{
    if (controlId == static_cast<int>(kDialBoxId))
        OnSelchangeDialText();
}

void CkiRoIEServicesToolbar::OnSearchTextEntered(int controlId)
{
    if (controlId == static_cast<int>(kSearchBoxId))
        OnSelchangeSearchText();
}

void CkiRoIEServicesToolbar::OnNavigateComplete(IDispatch *, const std::string &)
{
    Traced("OnNavigateComplete");
}

BOOL CkiRoIEServicesToolbar::OnEraseBkgnd(HDC dc)
{
    FillWithBackground(dc);
    // TRUE tells Windows that the background is done, so it does not erase it again.
    return TRUE;
}

LRESULT CkiRoIEServicesToolbar::OnSettingChange(WPARAM wParam, LPARAM lParam)
{
    // The default processing runs first because it may lay the buttons out anew; the placeholders
    // then get back the widths of their boxes. A width of 0 marks a box that was not shown and has
    // no placeholder.
    const LRESULT result = DefWindowProc(WM_SETTINGCHANGE, wParam, lParam);
    const std::pair<UINT, WORD> widths[] = {{kProfilePlaceholder, m_profileWidth},
                                            {kSearchPlaceholder, m_searchWidth},
                                            {kDialPlaceholder, m_dialWidth}};
    for (const auto &[placeholder, width] : widths)
        if (width != 0)
            SetButtonWidth(static_cast<int>(placeholder), width);
    return result;
}

void CkiRoIEServicesToolbar::OnTimer(UINT_PTR id)
{
    // Only the keep-alive timer belongs to this class; other timers are passed on.
    if (id != kKeepAliveTimer) {
        DefWindowProc(WM_TIMER, id, 0);
        return;
    }
    // The ping may wait for the server while the window serves other messages, which may let go
    // of the toolbar.
    AskServer(&IQXTBProxy::KeepSPAlive);
}

HRESULT CkiRoIEServicesToolbar::TranslateAcceleratorIO(MSG *message)
{
    Trace("TranslateAcceleratorIO", "Begin");
    const HWND focused = ::GetFocus();
    // The focus is normally in the combo box's inner edit control, not in the combo box itself, so
    // both windows are compared.
    const auto holdsFocus = [focused](CHintComboBox &box) {
        if (!focused || !box.GetSafeHwnd())
            return false;
        const CWnd *edit = box.GetEditCtrl();
        return focused == box.m_hWnd || (edit && focused == edit->GetSafeHwnd());
    };
    // S_FALSE tells the browser that the key was not used here, so it can handle the key itself.
    HRESULT result = S_FALSE;
    // The focus is asked first: the feature tests are calls to the server.
    if (holdsFocus(m_searchBox) && IsFeatureVisible(keSPFAIESearch))
        result = m_searchBox.TranslateKey(message);
    else if (holdsFocus(m_dialBox) && IsFeatureVisible(keSPFAIESDialNumber))
        result = m_dialBox.TranslateKey(message);
    Trace("TranslateAcceleratorIO", "End");
    return result;
}

LRESULT CkiRoIEServicesToolbar::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A parent gets WM_DESTROY before its children are destroyed, so the dial edit still exists
    // here and can have its own window procedure put back.
    if (message == WM_DESTROY)
        m_dialEdit.Restore();
    return CLibraryToolbar::DefWindowProc(message, wParam, lParam);
}
