#include "testing/desktop_session/DesktopClients.h"

#include "hosts/outlook/OfficeButton.h"
#include "hosts/outlook/OfficeComboBox.h"
#include "hosts/outlook/OutlookFiles.h"
#include "platform/com/ComQIPtr.h"
#include "platform/image/Image.h"
#include "platform/outlook/OutlookContactStore.h"
#include "platform/registry/RegistryText.h"
#include "platform/office/CommandBars.h"
#include "platform/outlook/OutlookWrappers.h"
#include "platform/ui/ComboBoxEx.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/Window.h"
#include "platform/win/TextConversion.h"
#include "testing/support/LibraryChecks.h"
#include "testing/support/RunProgram.h"
#include "testing/popup_control/PopupControlTest.h"
#include "testing/support/StateRootFixture.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>

namespace desktop_session {
namespace {

constexpr CLSID kServicesBand = MakeGuid("F10D927F-D3DF-4734-98AB-DD258253F5FD");
constexpr CLSID kCallControlBand = MakeGuid("6F6690B9-C5DB-4F08-8833-F2EF4DEE956B");
constexpr int kSearchBox = 2023;
constexpr int kDialBox = 2013;
constexpr int kLinesBox = 2035;
// The add-in's two bars on Outlook's explorer.
constexpr const char *kOutlookBars[] = {"Telephony Toolbar Services", "Telephony Toolbar Call Control "};
constexpr const char *kFirefoxEventPrefix = "QX_Vst_Ent_Toolbar_FF-";
constexpr const char *kMailClient = "Stand-in Mail";
// The caller the scripted session's telephony server rings in, as the user's Outlook stores it.
constexpr const char *kCallerBusinessNumber = "5553456";
// The options of a user who looks callers up among the Outlook contacts, matching the last seven
// digits of a number (the length of the telephony server's numbers).
constexpr const char *kOutlookOptions = "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings]\n"
                                        "\"olIntegration\"=dword:00000001\n\"olPreferredCLIDLookup\"=dword:00000001\n"
                                        "\"vCardDiffLength\"=dword:00000007\n";
constexpr const char *kOutlookVersion = "version=14.0.4760.1000";
constexpr const char *kOutlookDocumentRecord = "document url ";

std::string Joined(const std::vector<std::string> &items, const std::string &separator)
{
    std::string joined;
    for (const std::string &item : items)
        joined += (joined.empty() ? "" : separator) + item;
    return joined;
}

// Every control on the add-in's bars of Outlook's explorer (in their pop-ups too), on Outlook's
// main thread.
void ForEachAddinControl(outlook_host::COutlookHost &host, const std::function<void(CommandBarControl *)> &act)
{
    host.Run([&] {
        CComPtr<_Explorer> explorer = static_cast<_Application &>(host.Application()).ActiveExplorer();
        if (!explorer)
            return;
        CComQIPtr<CommandBars> bars(explorer->GetCommandBars());
        std::function<void(CommandBarControls *)> visit = [&](CommandBarControls *controls) {
            for (LONG index = 1; index <= controls->GetCount(); ++index) {
                CComPtr<CommandBarControl> control = controls->GetItem(index);
                act(control);
                if (CComQIPtr<CommandBarPopup> popup{control.p()})
                    visit(popup->GetControls());
            }
        };
        for (const char *name : kOutlookBars)
            if (CComPtr<CommandBar> bar = bars->GetItem(_bstr_t(name)))
                visit(bar->GetControls());
    });
}

// Runs `act` on the add-in's control of the tag; false when there is none.
bool OnOutlookControl(outlook_host::COutlookHost &host, const std::string &tag,
                      const std::function<bool(CommandBarControl *)> &act)
{
    bool done = false;
    ForEachAddinControl(host, [&](CommandBarControl *control) {
        if (!done && std::string(control->GetTag()) == tag)
            done = act(control);
    });
    return done;
}

// What a control of the add-in shows: "<tag>: enabled, pressed, face N, tip "...", text "...",
// list [a | b]" (a control without a tag is named by its caption).
std::string OutlookControlLine(CommandBarControl *control, const std::function<std::string(const SPixels &)> &face)
{
    std::string name(control->GetTag());
    if (name.empty())
        name = "\"" + std::string(control->GetCaption()) + "\"";
    std::string line = name + ": " + (control->GetEnabled() ? "enabled" : "disabled");
    if (!control->GetVisible())
        line += ", hidden";
    if (CComQIPtr<_CommandBarButton> button{control})
        if (button->GetState() != 0)
            line += ", pressed";
    if (auto *button = dynamic_cast<outlook_host::COfficeButton *>(control))
        if (!button->Face().pixels.bgra.empty())
            line += ", face " + face(button->Face().pixels);
    const std::string tip(control->GetTooltipText());
    if (!tip.empty())
        line += ", tip \"" + tip + "\"";
    if (auto *box = dynamic_cast<outlook_host::COfficeComboBox *>(control))
        line += ", text \"" + std::string(static_cast<const char *>(CComQIPtr<_CommandBarComboBox>{control}->GetText())) +
                "\", list [" + Joined(box->Items(), " | ") + "]";
    return line;
}

std::string ButtonLine(const std::string &toolbar, const SToolbarButton &button)
{
    std::string line = toolbar + ": button " + std::to_string(button.command) + " " +
                       ((button.state & TBSTATE_ENABLED) ? "enabled" : "disabled");
    if (button.state & TBSTATE_CHECKED)
        line += " checked";
    return line + " image " + std::to_string(button.image);
}

std::string PageLine(std::string address)
{
    const std::string scheme = "file://";
    if (address.rfind(scheme, 0) == 0)
        address.erase(0, scheme.size());
    return "page " + address + ": " + PageText(address);
}

} // namespace

std::string PageText(const std::string &path)
{
    std::string text = testing_support::ReadFileText(path);
    text = std::regex_replace(text, std::regex("<(script|style)[^>]*>[^<]*</(script|style)>", std::regex::icase), " ");
    text = std::regex_replace(text, std::regex("<[^>]*>"), " ");
    text = std::regex_replace(text, std::regex("&nbsp;"), " ");
    text = std::regex_replace(text, std::regex("[ \t\r\n]+"), " ");
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

namespace {

// The user's Outlook contacts: a caller of the telephony server's, and one its directory lacks.
std::vector<platform::outlook::SStoredContact> OutlookContacts()
{
    using namespace platform::outlook;
    const struct {
        const char *given, *last, *business, *mobile, *entryId;
    } rows[] = {{"Carol", "Outlook", kCallerBusinessNumber, "", "01"}, {"Annabel", "Outlook", "", "0791112222", "02"}};
    std::vector<SStoredContact> contacts;
    for (const auto &row : rows) {
        SStoredContact contact;
        contact.values[keDisplayName] = std::string(row.given) + " " + row.last;
        contact.values[keGivenName] = row.given;
        contact.values[keLastName] = row.last;
        contact.values[keBusinessPhone] = row.business;
        contact.values[keMobilePhone] = row.mobile;
        contact.values[keEntryId] = row.entryId;
        contact.values[keStoreEntryId] = "00AA";
        contacts.push_back(contact);
    }
    return contacts;
}

} // namespace

SClientLibraries BuiltLibraries()
{
    return {QX_OUTLOOK_ADDIN_LIBRARY, QX_IE_S_LIBRARY, QX_IE_CC_LIBRARY, QX_FIREFOX_LIBRARY, QX_OUTLOOK_FACES_FOLDER,
            QX_MAPI_LOADER,           QX_MAPI_LIBRARY, QX_REGISTRY_SEED_TOOL};
}

std::string InstallClients(const SClientLibraries &libraries)
{
    for (const std::string *library : {&libraries.outlookAddin, &libraries.firefoxLibrary})
        if (testing_support::CallLibraryExport(*library, "DllRegisterServer") != S_OK)
            return "DllRegisterServer of " + *library + " failed";
    for (const std::string *library : {&libraries.servicesToolbar, &libraries.callControlToolbar}) {
        const testing_support::SProgramRun run =
            testing_support::RunProgram({libraries.seedTool, "register", *library});
        if (run.exitCode != 0)
            return libraries.seedTool + " register " + *library + " failed: " + run.output;
    }
    const testing_support::SProgramRun loader = testing_support::RunProgram({libraries.mapiLoader, "-RegServer"});
    if (loader.exitCode != 0)
        return libraries.mapiLoader + " -RegServer failed: " + loader.output;
    std::string error;
    if (!platform::registry::ImportRegistryText("[HKLM\\SOFTWARE\\Clients\\Mail\\" + std::string(kMailClient) +
                                                    "]\n\"DLLPathEx\"=\"" + libraries.mapiLibrary + "\"\n",
                                                &error))
        return "the mail client's MAPI library cannot be registered: " + error;
    if (!platform::registry::ImportRegistryText(kOutlookOptions, &error))
        return "the Outlook options cannot be written: " + error;
    if (!platform::outlook::WriteContactStore(OutlookContacts()))
        return "the user's Outlook contacts cannot be written";
    if (RegisterPopupControl() != S_OK)
        return "the popup control cannot be registered";
    standin::CStandInFiles(kPopupStandInFiles).SetSwitches({kPopupRecordSwitch});
    return "";
}

CDesktopClients::CDesktopClients(const SClientLibraries &libraries) : m_libraries(libraries) {}

CDesktopClients::~CDesktopClients() { End(); }

void CDesktopClients::Start()
{
    outlook_host::Files().SetSwitches({kOutlookVersion});
    m_outlook = std::make_unique<outlook_host::COutlookHost>(outlook_host::COutlookHost::EMode::Running);

    m_browser = std::make_unique<browser_host::CBrowserHost>();
    m_browserDriver = std::make_unique<CBrowserDriver>(*m_browser, m_ui);
    m_browserWindow = m_browser->OpenWindow();
    for (HWND band : {ServicesBand(), CallControlBand()})
        if (band) {
            m_ui.WaitForPosted(band);
            // The stand-in leaves a band's container hidden; it stands for the site window the
            // browser shows the band in.
            m_browser->Window(m_browserWindow)->Run([band] { ::ShowWindow(::GetParent(band), SW_SHOW); });
        }

    m_firefox = std::make_unique<firefox_host::CFirefoxScriptHost>();
    m_firefox->Load(m_libraries.firefoxLibrary, false);
    m_firefoxWindow = m_firefox->OpenWindow();
}

void CDesktopClients::End()
{
    // Each stand-in installs its manual clock for the window timers of the whole process; the
    // browser's, installed last, is the one every loop runs on. It goes last, once the threads of
    // Outlook and Firefox have ended, so that no loop still reads it.
    m_outlook.reset();
    if (m_firefox) {
        if (m_firefoxWindow)
            m_firefox->CloseWindow(m_firefoxWindow);
        m_firefox.reset();
        m_firefoxWindow = 0;
    }
    if (m_browser) {
        if (m_browserWindow)
            m_browser->CloseWindow(m_browserWindow);
        m_browserDriver.reset();
        m_browser.reset();
        m_browserWindow = 0;
    }
}

HWND CDesktopClients::ServicesBand() const { return m_browserDriver->BandWindow(m_browserWindow, kServicesBand); }

HWND CDesktopClients::CallControlBand() const
{
    return m_browserDriver->BandWindow(m_browserWindow, kCallControlBand);
}

bool CDesktopClients::ClickOutlook(const std::string &tag)
{
    return OnOutlookControl(*m_outlook, tag, [](CommandBarControl *control) {
        auto *button = dynamic_cast<outlook_host::COfficeButton *>(control);
        return button && button->Click();
    });
}

bool CDesktopClients::TypeIntoOutlook(const std::string &tag, const std::string &text)
{
    return OnOutlookControl(*m_outlook, tag, [&](CommandBarControl *control) {
        auto *box = dynamic_cast<outlook_host::COfficeComboBox *>(control);
        return box && box->TypeAndCommit(text);
    });
}

bool CDesktopClients::TypeIntoBrowserSearch(const std::string &text)
{
    const HWND box = ::GetDlgItem(ServicesBand(), kSearchBox);
    const auto edit = reinterpret_cast<HWND>(::SendMessage(box, CBEM_GETEDITCONTROL, 0, 0));
    return edit && m_browser->FocusBand(m_browserWindow, kServicesBand) == S_OK && m_ui.ReplaceText(edit, text) &&
           m_browser->SendKey(m_browserWindow, WM_KEYUP, VK_RETURN);
}

bool CDesktopClients::PickBrowserLine(int index)
{
    return m_ui.PickComboEntry(::GetDlgItem(CallControlBand(), kLinesBox), index);
}

bool CDesktopClients::ClickBrowserCallControl(int command)
{
    return m_ui.ClickToolbarButton(CallControlBand(), command);
}

bool CDesktopClients::CallFirefox(const std::string &exported, int number)
{
    try {
        m_firefox->Call(exported, {{number, {}}});
        return true;
    } catch (const firefox_host::CHostError &) {
        return false;
    }
}

std::vector<std::string> CDesktopClients::OutlookShows()
{
    std::vector<std::string> lines;
    if (!m_outlook)
        return lines;
    ForEachAddinControl(*m_outlook, [&](CommandBarControl *control) {
        if (!CComQIPtr<CommandBarPopup>{control})
            lines.push_back(OutlookControlLine(control, [this](const SPixels &face) { return FaceName(face); }));
    });
    for (const std::string &record : outlook_host::Files().Records())
        if (record.rfind(kOutlookDocumentRecord, 0) == 0)
            lines.push_back(PageLine(record.substr(std::char_traits<char>::length(kOutlookDocumentRecord))));
    return lines;
}

std::string CDesktopClients::FaceName(const SPixels &face)
{
    if (m_faces.empty()) {
        std::error_code error;
        for (const auto &entry : std::filesystem::directory_iterator(m_libraries.outlookFaces, error)) {
            const std::string file = entry.path().filename();
            if (!file.starts_with("face_") || !file.ends_with(".bmp"))
                continue;
            const auto bitmap = static_cast<HBITMAP>(LoadImage(nullptr, entry.path().c_str(), IMAGE_BITMAP, 0, 0,
                                                               LR_LOADFROMFILE | LR_LOADMAP3DCOLORS));
            SPixels pixels;
            if (bitmap && GetBitmapPixels(bitmap, &pixels))
                m_faces.emplace_back(file.substr(5, file.size() - 9), std::move(pixels));
            DeleteObject(bitmap);
        }
    }
    for (const auto &[name, pixels] : m_faces)
        if (pixels.width == face.width && pixels.height == face.height && pixels.bgra == face.bgra)
            return name;
    return "?";
}

std::vector<std::string> CDesktopClients::BrowserShows()
{
    std::vector<std::string> lines;
    if (!m_browser || !m_browserWindow)
        return lines;
    const struct {
        const char *name;
        HWND band;
    } toolbars[] = {{"services toolbar", ServicesBand()}, {"call-control toolbar", CallControlBand()}};
    for (const auto &toolbar : toolbars) {
        if (!toolbar.band)
            continue;
        for (const SToolbarButton &button : m_ui.ToolbarSnapshot(toolbar.band))
            if (!(button.style & BTNS_SEP) && !button.hidden)
                lines.push_back(ButtonLine(toolbar.name, button));
        const HWND dial = ::GetDlgItem(toolbar.band, kDialBox);
        if (dial)
            lines.push_back(std::string(toolbar.name) + ": dial box " + (m_ui.Enabled(dial) ? "enabled" : "disabled"));
    }
    if (const HWND box = ::GetDlgItem(CallControlBand(), kLinesBox))
        lines.push_back(std::string("call-control toolbar: lines box ") + (m_ui.Enabled(box) ? "enabled" : "disabled") +
                        " [" + Joined(m_ui.ComboEntries(box), " | ") + "]");
    for (const browser_host::SNavigation &navigation : m_browser->Navigations(m_browserWindow))
        lines.push_back(PageLine(navigation.url));
    return lines;
}

std::vector<std::string> CDesktopClients::FirefoxShows()
{
    if (!m_firefox || !m_firefoxWindow)
        return {};
    // The element an event speaks of: its name, and which of its aspects the text gives.
    const auto aspect = [](const std::string &text) -> std::string {
        if (text == "Enabled" || text == "Disabled")
            return "enabled";
        if (text == "checked" || text == "unchecked")
            return "checked";
        return "value";
    };
    std::vector<std::pair<std::string, std::string>> shown; // (element, line), in first-seen order
    for (const firefox_host::SToolbarEvent &event : m_firefox->EventsOf(m_firefoxWindow)) {
        std::string name = event.name;
        if (name.rfind(kFirefoxEventPrefix, 0) == 0)
            name.erase(0, std::char_traits<char>::length(kFirefoxEventPrefix));
        std::string text = event.text ? Utf16ToUtf8(*event.text) : "null";
        text = std::regex_replace(text, std::regex("\n"), " | ");
        const std::string element = name + " " + aspect(text);
        const std::string line = "event " + name + " " + text;
        const auto same = std::find_if(shown.begin(), shown.end(), [&](const auto &entry) { return entry.first == element; });
        if (same == shown.end())
            shown.emplace_back(element, line);
        else
            same->second = line;
    }
    std::vector<std::string> lines;
    for (const auto &entry : shown)
        lines.push_back(entry.second);
    return lines;
}

std::vector<std::string> CDesktopClients::PopupShows() const
{
    return standin::CStandInFiles(kPopupStandInFiles).Records();
}

} // namespace desktop_session
