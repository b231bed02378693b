// The services toolbar's boxes and menus: the search and dial boxes (what they send, their recent
// lists), the hidden lines box, the dial edit's window procedure, the profile box and names, the
// links menu and the Anywhere menu.
#include "ie_toolbars/services/kiRoIEServicesToolbar.h"

#include "clients/ServerArrays.h"
#include "ie_toolbars/services/Utf8Prefix.h"

#include "core/Folders.h"
#include "core/Logger.h"

#include "platform/com/ComBSTR.h"
#include "platform/com/SafeArray.h"

#include <array>
#include <mutex>

namespace {

// A configured link text or address equal to this word counts as unset, so MakeLinksMenu leaves
// the link out and OnWebPageClicked does not navigate.
constexpr const char *kEmptyLink = "EMPTY";
constexpr int kLinkCount = 10;
// Link n has the menu id 3000 + n, so links 0 to 9 take 3000 to 3009, and OnWebPageClicked
// subtracts this base to get the link back.
constexpr UINT kFirstLinkItem = 3000;
constexpr UINT kLinksButton = 2017;
constexpr UINT kAnywhereButton = 2018;
constexpr const char *kBlanks = " \t\r\n";

// Cuts blanks from both ends only. For "  tea \n" the first kept index is 2 and the last is 4, so
// substr takes 4 - 2 + 1 = 3 characters.
std::string Trimmed(const std::string &text)
{
    const std::size_t first = text.find_first_not_of(kBlanks);
    // Empty or all-blank text has no first character to keep, and substr would throw if it were
    // given npos as its start.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// What every services toolbar of the process shares: browser windows run on threads of their own,
// and each toolbar's building writes this again while another window may read it.
struct SSharedState {
    std::mutex lock;
    std::array<std::string, CkiRoIEServicesToolbar::kProfileCount> profiles;
};

// A function-local static is built on first use, and the language makes that safe when two window
// threads arrive together.
SSharedState &Shared()
{
    static SSharedState state;
    return state;
}

} // namespace

void CkiRoIEServicesToolbar::LoadProfileNames()
{
    std::array<std::string, kProfileCount> names;
    // Profile n is named by string 10064 + n, so profile 2 takes string 10066. The strings are
    // loaded into a local array first, which keeps the lock held only for the copy below.
    for (int profile = 0; profile < kProfileCount; ++profile)
        names[profile] = String(10064 + profile);
    std::lock_guard guard(Shared().lock);
    Shared().profiles = names;
}

// Returns a copy made while the lock is held, so the caller's string stays valid when another
// window loads the names again. A number out of range gives an empty string.
std::string CkiRoIEServicesToolbar::ProfileName(int profile)
{
    std::lock_guard guard(Shared().lock);
    return profile >= 0 && profile < kProfileCount ? Shared().profiles[profile] : std::string();
}

// Puts the hint back as the box's text. OnSelchangeSearchText and OnSelchangeDialText compare
// against that same hint to tell an untouched box from one with input, so both sides must use
// HintText().
void CkiRoIEServicesToolbar::ResetBox(CHintComboBox &box, ESPFeatureAvailability feature)
{
    if (!IsFeatureVisible(feature) || !box.GetSafeHwnd())
        return;
    box.SetWindowText(box.HintText());
    if (CWnd *edit = box.GetEditCtrl()) {
        // Selecting everything lets the next typed character replace the whole hint.
        edit->SendMessage(EM_SETSEL, 0, -1);
        edit->SendMessage(EM_SCROLLCARET);
    }
}

void CkiRoIEServicesToolbar::ResetSearchBox()
{
    Trace("ResetSearchBox", "Begin");
    ResetBox(m_searchBox, keSPFAIESearch);
    Trace("ResetSearchBox", "End");
}

void CkiRoIEServicesToolbar::ResetDialBox()
{
    Trace("ResetDialBox", "Begin");
    ResetBox(m_dialBox, keSPFAIESDialNumber);
    Trace("ResetDialBox", "End");
}

// Shared by the search and dial lists, which differ only in the box, the feature and the proxy
// method passed as a member pointer.
void CkiRoIEServicesToolbar::SetupRecentList(CHintComboBox &box, ESPFeatureAvailability feature,
                                             HRESULT (IQXTBProxy::*get)(SAFEARRAY **))
{
    if (!m_proxy || !IsFeatureVisible(feature) || !box.GetSafeHwnd())
        return;
    SAFEARRAY *list = nullptr;
    // After a failed call the out value is not used: the box is filled from a null list instead.
    if (FAILED(AskServer(get, &list)))
        list = nullptr;
    FillRecentBox(box, list);
    SafeArrayDestroy(list);
}

void CkiRoIEServicesToolbar::SetupRecentSearchList()
{
    Trace("SetupRecentSearchList", "Begin");
    SetupRecentList(m_searchBox, keSPFAIESearch, &IQXTBProxy::GetSearchMRUList);
    Trace("SetupRecentSearchList", "End");
}

void CkiRoIEServicesToolbar::SetupRecentDialList()
{
    Trace("SetupRecentDialList", "Begin");
    SetupRecentList(m_dialBox, keSPFAIESDialNumber, &IQXTBProxy::GetDialMRUList);
    Trace("SetupRecentDialList", "End");
}

// Rebuilds the hidden lines box from the server's list of calls. The box is emptied before the
// server is asked, so a failed request leaves it empty and not holding old calls.
void CkiRoIEServicesToolbar::GetCurrentCalls()
{
    Trace("GetCurrentCalls", "Begin");
    if (m_proxy && m_linesBox.GetSafeHwnd()) {
        m_linesBox.ResetContent();
        SAFEARRAY *calls = nullptr;
        // Only S_OK counts here. Another success code, such as S_FALSE, adds no calls.
        if (AskServer(&IQXTBProxy::GetCurrentCalls, &calls) == S_OK)
            for (const SServerCall &call : ServerCalls(calls))
                m_linesBox.AddCall(call.id, call.state, call.name, call.number, false, false, false);
        SafeArrayDestroy(calls);
    }
    Trace("GetCurrentCalls", "End");
}

// Item ids follow the link's index, not its place in the menu. With link 1 unset, link 2 still
// gets 3002, so a click finds the right address.
void CkiRoIEServicesToolbar::MakeLinksMenu()
{
    m_linksMenu.CreatePopupMenu();
    MENUINFO style;
    style.fMask = MIM_STYLE;
    // With this style the check mark and the bitmap share one column.
    style.dwStyle = MNS_CHECKORBMP;
    m_linksMenu.SetMenuInfo(&style);
    bool anyLink = false;
    for (int link = 0; link < kLinkCount; ++link) {
        const std::string text = m_settings.GetLinkWebpageText(link);
        // A link without text is not shown.
        if (text == kEmptyLink || text.empty())
            continue;
        anyLink = true;
        // This comes after the test for hidden links, so a link that is not shown adds no
        // separator either.
        if (m_settings.GetLinkWebpageIsNewGroup(link))
            m_linksMenu.AppendMenu(MF_SEPARATOR);
        const UINT id = kFirstLinkItem + static_cast<UINT>(link);
        m_linksMenu.AppendMenu(MF_STRING, id, (" " + text).c_str());
        // Picture files count from 1 while links count from 0: link 0 uses Webpage_icon1.bmp. A
        // link whose picture cannot be loaded stays in the menu as text.
        const std::string image = GetConfFilePath("Webpage_icon" + std::to_string(link + 1) + ".bmp");
        const auto bitmap =
            static_cast<HBITMAP>(::LoadImage(nullptr, image.c_str(), IMAGE_BITMAP, 16, 16, LR_LOADFROMFILE));
        if (!bitmap)
            continue;
        // With all slots taken nothing would own the bitmap, so it is deleted here and the item
        // keeps only its text.
        if (m_nBitmaps >= kMaxBitmaps) {
            DeleteObject(bitmap);
            continue;
        }
        // The toolbar keeps the picture with its button bitmaps; they go together.
        auto &slot = m_bitmaps[m_nBitmaps++];
        slot = std::make_unique<CBitmap>();
        slot->Attach(bitmap);
        MENUITEMINFO item;
        item.fMask = MIIM_BITMAP;
        item.hbmpItem = bitmap;
        m_linksMenu.SetMenuItemInfo(id, &item);
    }
    if (!anyLink)
        SetState(kLinksButton, 0);
}

bool CkiRoIEServicesToolbar::OnDropDownClicked(const NMTOOLBAR &notice)
{
    Trace("OnDropDownClicked", "Begin");
    CMenu *menu = notice.iItem == static_cast<int>(kLinksButton)      ? &m_linksMenu
                  : notice.iItem == static_cast<int>(kAnywhereButton) ? &m_anywhereMenu
                                                                      : nullptr;
    if (menu && menu->GetSafeHmenu()) {
        // The notification gives the button in the toolbar's client coordinates, while
        // TrackPopupMenu needs screen ones. Left and bottom then open the menu right under the
        // button.
        RECT button = notice.rcButton;
        ClientToScreen(&button);
        menu->TrackPopupMenu(TPM_LEFTBUTTON, button.left, button.bottom, this);
    }
    Trace("OnDropDownClicked", "End");
    return true;
}

void CkiRoIEServicesToolbar::OnWebPageClicked(UINT id)
{
    Trace("OnWebPageClicked", "Begin");
    // A link configured without an address leads nowhere.
    const std::string url = m_settings.GetLinkWebpageURL(static_cast<int>(id - kFirstLinkItem));
    if (url != kEmptyLink)
        Navigate(url);
    Trace("OnWebPageClicked", "End");
}

void CkiRoIEServicesToolbar::OnSelchangeSearchText()
{
    Trace("OnSelchangeSearchText", "Begin");
    if (m_searchBox.GetSafeHwnd() && IsFeatureVisible(keSPFAIESearch)) {
        const std::string text = m_searchBox.GetWindowText();
        // Text equal to the hint means nothing was entered, so nothing is sent.
        if (text == m_searchBox.HintText()) {
            Trace("OnSelchangeSearchText", "End");
            return;
        }
        // An empty search is sent too; a long one is cut, never inside a character.
        const CComBSTR search(Utf8Prefix(Trimmed(text), kMaxSearchText).c_str());
        AskServer(&IQXTBProxy::RequestSearch, search.m_str);
        ResetSearchBox();
    }
    Trace("OnSelchangeSearchText", "End");
}

void CkiRoIEServicesToolbar::OnSelchangeDialText()
{
    Trace("OnSelchangeDialText", "Begin");
    if (m_dialBox.GetSafeHwnd() && IsFeatureVisible(keSPFAIESDialNumber)) {
        const std::string text = m_dialBox.GetWindowText();
        if (text == m_dialBox.HintText()) {
            Trace("OnSelchangeDialText", "End");
            return;
        }
        // The box is reset before the server is asked, which works because the number is already
        // copied into text.
        ResetDialBox();
        // The number goes as typed: the server makes it a dialable one.
        if (!text.empty()) {
            const CComBSTR number(text.c_str());
            AskServer(&IQXTBProxy::DialNumber, number.m_str);
        }
    }
    Trace("OnSelchangeDialText", "End");
}

void CkiRoIEServicesToolbar::OnSelchangeTarvek()
{
    Trace("OnSelchangeTarvek", "Begin");
    if (m_profileBox.GetSafeHwnd() && IsFeatureVisible(keSPFAIETarvexExpress)) {
        std::string text;
        const int selected = m_profileBox.GetCurSel();
        // Without a selection text stays empty.
        if (selected >= 0)
            m_profileBox.GetLBText(selected, text);
        // A name that is none of the five is profile 0.
        LONG profile = 0;
        // The server takes a profile's number, not its name, so the name is looked up again. If
        // two profiles share a name, the lower number wins.
        for (int each = 0; each < kProfileCount; ++each)
            if (ProfileName(each) == text) {
                profile = each;
                break;
            }
        ShowProfile(text);
        AskServer(&IQXTBProxy::ChangeTarvexProfile, profile);
    }
    Trace("OnSelchangeTarvek", "End");
}

void CkiRoIEServicesToolbar::OnWindowStateChanged(DWORD, DWORD)
{
    Trace("OnWindowStateChanged", "Begin");
    if (m_profileBox.GetSafeHwnd() && IsFeatureVisible(keSPFAIETarvexExpress))
        m_profileBox.InvalidateRect(nullptr, TRUE);
    Trace("OnWindowStateChanged", "End");
}

// Only appends, so the old items must be removed first. OnServiceConfigChanged calls
// ClearAnywhereMenu for that reason.
void CkiRoIEServicesToolbar::BuildAnywhereMenu()
{
    Trace("BuildAnywhereMenu", "Begin");
    if (m_anywhereMenu.GetSafeHmenu() && IsFeatureVisible(keSPFAIEAnywhere)) {
        SAFEARRAY *locations = nullptr;
        if (m_proxy && SUCCEEDED(AskServer(&IQXTBProxy::GetAnywhereLocations, &locations))) {
            // Only ten locations have ids of their own: an eleventh would take Configure...'s.
            const std::vector<SServerLocation> items = ServerLocations(locations);
            const std::size_t shown = std::min<std::size_t>(items.size(), kAnywhereLocations);
            for (std::size_t position = 0; position < shown; ++position) {
                const SServerLocation &item = items[position];
                // OnAnywhereMenuCommand reads the phone number back from this caption as the part
                // before the first blank, so number, blank, description must stay in that order.
                m_anywhereMenu.AppendMenu(MF_STRING | (item.enabled ? MF_CHECKED : MF_UNCHECKED),
                                          kFirstAnywhereItem + position,
                                          (item.phoneNumber + " " + item.description).c_str());
            }
        }
        SafeArrayDestroy(locations);
        // The configure item is added even when the server gave no locations.
        m_anywhereMenu.AppendMenu(MF_STRING, kAnywhereConfigureItem, String(228).c_str());
    }
    Trace("BuildAnywhereMenu", "End");
}

void CkiRoIEServicesToolbar::ClearAnywhereMenu()
{
    Trace("ClearAnywhereMenu", "Begin");
    if (m_anywhereMenu.GetSafeHmenu() && IsFeatureVisible(keSPFAIEAnywhere)) {
        // The count is read once, before the removals shrink it. With three locations and the
        // configure item it is 4, so five ids are tried; an id that has no item is simply not
        // removed.
        const UINT count = m_anywhereMenu.GetMenuItemCount();
        for (UINT id = kFirstAnywhereItem; id <= kFirstAnywhereItem + count; ++id)
            m_anywhereMenu.RemoveMenu(id, MF_BYCOMMAND);
        m_anywhereMenu.RemoveMenu(kAnywhereConfigureItem, MF_BYCOMMAND);
    }
    Trace("ClearAnywhereMenu", "End");
}

void CkiRoIEServicesToolbar::OnAnywhereMenuCommand(UINT id)
{
    Trace("OnAnywhereMenuCommand", "Begin");
    if (id == kAnywhereConfigureItem) {
        AskServer(&IQXTBProxy::ToggleService, keSPMSAnywhere);
        Trace("OnAnywhereMenuCommand", "End");
        return;
    }
    CString caption;
    m_anywhereMenu.GetMenuString(id, caption, MF_BYCOMMAND);
    const std::string text = caption.GetString();
    // The caption "5551234 Home" has its first blank at index 7, so "5551234" is sent.
    const std::size_t blank = text.find(' ');
    const UINT state = m_anywhereMenu.GetMenuState(id, MF_BYCOMMAND);
    // The check changes at once; the server's next Anywhere report builds the menu again.
    const bool checked = state != static_cast<UINT>(-1) && (state & MF_CHECKED);
    // A missing item reports a state of -1 and is ignored. An unchecked item passes only when its
    // state is exactly 0, that is, with no other flag such as greyed.
    if (blank != std::string::npos && m_proxy && (checked || state == 0)) {
        const CComBSTR number(text.substr(0, blank).c_str());
        AskServer(&IQXTBProxy::ToggleAnywhereLocation, number.m_str);
        m_anywhereMenu.CheckMenuItem(id, MF_BYCOMMAND | (checked ? MF_UNCHECKED : MF_CHECKED));
    }
    Trace("OnAnywhereMenuCommand", "End");
}
