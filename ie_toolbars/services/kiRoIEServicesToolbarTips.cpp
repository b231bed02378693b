// The services toolbar's tooltips: the toolbar control asks for the hovered button's text, narrow
// (TTN_NEEDTEXTA) or wide (TTN_NEEDTEXTW). A handled request answers 1 with the text in the
// request's own 80-character buffer; the wide one answers the services and portal buttons with a
// string id of the language module instead. An unhandled one answers 0, and the control shows the
// button's caption.
#include "ie_toolbars/services/kiRoIEServicesToolbar.h"

#include "ie_toolbars/services/Utf8Prefix.h"

#include "platform/com/ComBSTR.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/ToolTip.h"
#include "platform/win/TextConversion.h"

#include <algorithm>

namespace {

constexpr UINT kLoginButton = 2000;
constexpr UINT kServicesButton = 106;
constexpr UINT kPortalButton = 2101;
constexpr UINT kLinksButton = 2017;
constexpr UINT kAnywhereButton = 2018;

constexpr UINT kPortalLogin = 10077;
constexpr UINT kPortalAutoLogin = 10079;

// Room for the text in a request's buffer, the terminating zero not counted.
constexpr std::size_t kTipRoom = 79;

// The wide text cut to the buffer's room, never between the two halves of a surrogate pair.
std::u16string WidePrefix(const std::u16string &text)
{
    if (text.size() <= kTipRoom)
        return text;
    std::size_t end = kTipRoom;
    if (text[end] >= 0xDC00 && text[end] <= 0xDFFF)
        --end;
    return text.substr(0, end);
}

} // namespace

std::string CkiRoIEServicesToolbar::LoginTooltip()
{
    CComBSTR user;
    AskServer(&IQXTBProxy::GetUserName, &user);
    const std::string name = user.m_str ? BstrToUtf8(user.m_str) : std::string();
    const bool loggedIn = m_sessionState == SP_LOGGED_IN;
    if (name.empty())
        return String(loggedIn ? 10070 : 10072);
    return String(loggedIn ? 10071 : 10073) + name;
}

std::string CkiRoIEServicesToolbar::TooltipText(UINT command, bool wide, UINT &wideId)
{
    wideId = 0;
    switch (command) {
    case kLoginButton:
        return LoginTooltip();
    case kServicesButton:
        wideId = wide ? kServicesButton : 0;
        return {};
    case kPortalButton: {
        if (!IsFeatureVisible(keSPFAIEPortalLogin))
            return {};
        SPortalLoginInfo info;
        const bool read = m_settings.GetPortalLoginInfo(info);
        const bool complete = !info.username.empty() && !info.password.empty() && !info.portalAddress.empty();
        const UINT id =
            read ? (complete ? kPortalAutoLogin : kPortalLogin) : (wide ? kPortalAutoLogin : kPortalLogin);
        if (wide) {
            wideId = id;
            return {};
        }
        return String(id);
    }
    case kLinksButton: {
        if (!IsFeatureVisible(keSPFAIELinks))
            return {};
        CConfigData data;
        m_settings.GetConfigData(data);
        const std::string tip = data.GetLogoToolTip();
        return tip.empty() ? String(10080) : tip;
    }
    case kAnywhereButton:
        return IsFeatureVisible(keSPFAIEAnywhere) ? String(226) : std::string();
    default:
        return {};
    }
}

LRESULT CkiRoIEServicesToolbar::OnToolbarNeedText(NMHDR *header)
{
    Trace("OnToolbarNeedText", "Begin");
    auto &request = *reinterpret_cast<NMTTDISPINFOA *>(header);
    UINT wideId = 0;
    const std::string text =
        header->idFrom ? TooltipText(static_cast<UINT>(header->idFrom), false, wideId) : "";
    LRESULT handled = 0;
    if (!text.empty()) {
        const std::string shown = Utf8Prefix(text, kTipRoom);
        std::copy(shown.begin(), shown.end(), request.szText);
        request.szText[shown.size()] = '\0';
        request.lpszText = request.szText;
        request.hinst = nullptr;
        handled = 1;
    }
    Trace("OnToolbarNeedText", "End");
    return handled;
}

LRESULT CkiRoIEServicesToolbar::OnToolbarNeedTextW(NMHDR *header)
{
    Trace("OnToolbarNeedTextW", "Begin");
    auto &request = *reinterpret_cast<NMTTDISPINFOW *>(header);
    UINT wideId = 0;
    const std::string text =
        header->idFrom ? TooltipText(static_cast<UINT>(header->idFrom), true, wideId) : "";
    LRESULT handled = 0;
    if (wideId != 0) {
        request.lpszText = reinterpret_cast<LPWSTR>(static_cast<std::uintptr_t>(wideId));
        request.hinst = m_hResourceModule;
        handled = 1;
    } else if (!text.empty()) {
        const std::u16string shown = WidePrefix(Utf8ToUtf16(text));
        std::copy(shown.begin(), shown.end(), request.szText);
        request.szText[shown.size()] = u'\0';
        request.lpszText = request.szText;
        request.hinst = nullptr;
        handled = 1;
    }
    Trace("OnToolbarNeedTextW", "End");
    return handled;
}
