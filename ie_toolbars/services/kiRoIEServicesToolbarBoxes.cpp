// The services toolbar's boxes and menus: the recent lists of the search and dial boxes, the hidden
// lines box, the dial edit's window procedure, the profile names and the links menu.
#include "ie_toolbars/services/kiRoIEServicesToolbar.h"

#include "ie_toolbars/common/ServerArrays.h"

#include "core/Folders.h"
#include "core/Logger.h"

#include "platform/com/SafeArray.h"

#include <array>
#include <mutex>

namespace {

constexpr const char *kEmptyLink = "EMPTY";
constexpr int kLinkCount = 10;
constexpr UINT kFirstLinkItem = 3000;
constexpr UINT kLinksButton = 2017;
constexpr UINT kAnywhereButton = 2018;

// What every services toolbar of the process shares: browser windows run on threads of their own,
// and each toolbar's building writes these again while another window may read them.
struct SSharedState {
    std::mutex lock;
    std::array<std::string, CkiRoIEServicesToolbar::kProfileCount> profiles;
    WNDPROC previousDialEditProc = nullptr;
};

SSharedState &Shared()
{
    static SSharedState state;
    return state;
}

} // namespace

void CkiRoIEServicesToolbar::LoadProfileNames()
{
    std::array<std::string, kProfileCount> names;
    for (int profile = 0; profile < kProfileCount; ++profile)
        names[profile] = String(10064 + profile);
    std::lock_guard guard(Shared().lock);
    Shared().profiles = names;
}

std::string CkiRoIEServicesToolbar::ProfileName(int profile)
{
    std::lock_guard guard(Shared().lock);
    return profile >= 0 && profile < kProfileCount ? Shared().profiles[profile] : std::string();
}

void CkiRoIEServicesToolbar::SubclassDialEdit()
{
    CWnd *edit = m_dialBox.GetEditCtrl();
    if (!edit || !edit->GetSafeHwnd())
        return;
    m_dialEdit = edit->GetSafeHwnd();
    std::lock_guard guard(Shared().lock);
    const auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(m_dialEdit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DialEditSubclassProc)));
    if (previous != &DialEditSubclassProc)
        Shared().previousDialEditProc = previous;
}

void CkiRoIEServicesToolbar::RestoreDialEdit()
{
    if (!m_dialEdit)
        return;
    std::lock_guard guard(Shared().lock);
    if (::IsWindow(m_dialEdit) && Shared().previousDialEditProc &&
        reinterpret_cast<WNDPROC>(GetWindowLongPtr(m_dialEdit, GWLP_WNDPROC)) == &DialEditSubclassProc)
        SetWindowLongPtr(m_dialEdit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Shared().previousDialEditProc));
    m_dialEdit = nullptr;
}

LRESULT CkiRoIEServicesToolbar::DialEditSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS;
    case WM_MOUSEWHEEL:
    case 0x26:
    case 0x28:
        return 0;
    default:
        break;
    }
    WNDPROC previous = nullptr;
    {
        std::lock_guard guard(Shared().lock);
        previous = Shared().previousDialEditProc;
    }
    return previous ? CallWindowProc(previous, hwnd, message, wParam, lParam)
                    : ::DefWindowProc(hwnd, message, wParam, lParam);
}

void CkiRoIEServicesToolbar::ResetBox(CHintComboBox &box, ESPFeatureAvailability feature)
{
    if (!IsFeatureVisible(feature) || !box.GetSafeHwnd())
        return;
    box.SetWindowText(box.HintText());
    if (CWnd *edit = box.GetEditCtrl()) {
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

void CkiRoIEServicesToolbar::FillBox(CComboBoxEx &box, SAFEARRAY *list)
{
    box.ResetContent();
    // An entry the box refuses is skipped; the ones after it close the gap.
    INT_PTR next = 0;
    for (const std::string &text : ServerStrings(list)) {
        COMBOBOXEXITEM item;
        item.mask = CBEIF_TEXT;
        item.iItem = next;
        item.pszText = const_cast<char *>(text.c_str());
        if (box.InsertItem(&item) >= 0)
            ++next;
    }
}

void CkiRoIEServicesToolbar::SetupRecentList(CHintComboBox &box, ESPFeatureAvailability feature,
                                             HRESULT (IQXTBProxy::*get)(SAFEARRAY **))
{
    if (!m_proxy || !IsFeatureVisible(feature) || !box.GetSafeHwnd())
        return;
    SAFEARRAY *list = nullptr;
    if (FAILED(((*m_proxy).*get)(&list)))
        list = nullptr;
    FillBox(box, list);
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

void CkiRoIEServicesToolbar::GetCurrentCalls()
{
    Trace("GetCurrentCalls", "Begin");
    if (m_proxy && m_linesBox.GetSafeHwnd()) {
        m_linesBox.ResetContent();
        SAFEARRAY *calls = nullptr;
        if (m_proxy->GetCurrentCalls(&calls) == S_OK)
            for (const SServerCall &call : ServerCalls(calls))
                m_linesBox.AddCall(call.id, call.state, call.name, call.number, false, false, false);
        SafeArrayDestroy(calls);
    }
    Trace("GetCurrentCalls", "End");
}

void CkiRoIEServicesToolbar::MakeLinksMenu()
{
    m_linksMenu.CreatePopupMenu();
    MENUINFO style;
    style.fMask = MIM_STYLE;
    style.dwStyle = MNS_CHECKORBMP;
    m_linksMenu.SetMenuInfo(&style);
    bool anyLink = false;
    for (int link = 0; link < kLinkCount; ++link) {
        const std::string text = m_settings.GetLinkWebpageText(link);
        // A link without text is not shown.
        if (text == kEmptyLink || text.empty())
            continue;
        anyLink = true;
        if (m_settings.GetLinkWebpageIsNewGroup(link))
            m_linksMenu.AppendMenu(MF_SEPARATOR);
        const UINT id = kFirstLinkItem + static_cast<UINT>(link);
        m_linksMenu.AppendMenu(MF_STRING, id, (" " + text).c_str());
        const std::string image = GetConfFilePath("Webpage_icon" + std::to_string(link + 1) + ".bmp");
        const auto bitmap =
            static_cast<HBITMAP>(::LoadImage(nullptr, image.c_str(), IMAGE_BITMAP, 16, 16, LR_LOADFROMFILE));
        if (!bitmap)
            continue;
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

void CkiRoIEServicesToolbar::OnDropDownClicked(const NMTOOLBAR &notice)
{
    Trace("OnDropDownClicked", "Begin");
    CMenu *menu = notice.iItem == static_cast<int>(kLinksButton)      ? &m_linksMenu
                  : notice.iItem == static_cast<int>(kAnywhereButton) ? &m_anywhereMenu
                                                                      : nullptr;
    if (menu && menu->GetSafeHmenu()) {
        RECT button = notice.rcButton;
        ClientToScreen(&button);
        menu->TrackPopupMenu(TPM_LEFTBUTTON, button.left, button.bottom, this);
    }
    Trace("OnDropDownClicked", "End");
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
