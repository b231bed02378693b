#include "testing/desktop_session/OutlookClient.h"

#include "testing/desktop_session/PageText.h"

#include "hosts/outlook/OfficeButton.h"
#include "hosts/outlook/OfficeComboBox.h"
#include "hosts/outlook/OfficePopup.h"
#include "hosts/outlook/OutlookFiles.h"
#include "hosts/standin/ShownChanges.h"
#include "platform/image/Image.h"
#include "platform/ui/MessageLoop.h"

#include <filesystem>

namespace desktop_session {
namespace {

using outlook_host::IOfficeControlSlot;

// The add-in's two bars on Outlook's explorer.
constexpr const char *kOutlookBars[] = {"Telephony Toolbar Services", "Telephony Toolbar Call Control "};
constexpr const char *kOutlookVersion = "version=14.0.4760.1000";

// {"a", "b"} with " | " gives "a | b"; an empty list gives "".
std::string Joined(const std::vector<std::string> &items, const std::string &separator)
{
    std::string joined;
    for (const std::string &item : items)
        joined += (joined.empty() ? "" : separator) + item;
    return joined;
}

// What every kind of control shows.
struct SControlView {
    std::string tag;
    std::string caption;
    std::string tip;
    bool enabled = false;
    bool visible = false;
};

// A template, so a control class only needs these five getters, whatever its bases.
template <class Control> SControlView ViewOf(const Control &control)
{
    // The order is that of SControlView's fields. Tag, caption and tip are all strings, so a swap
    // would still compile.
    return {control.Tag(), control.Caption(), control.TooltipText(), control.Enabled(), control.Shown()};
}

// A slot of another kind gives the empty view: no tag, disabled and hidden.
SControlView ViewOfSlot(IOfficeControlSlot *slot)
{
    if (auto *button = dynamic_cast<outlook_host::COfficeButton *>(slot))
        return ViewOf(*button);
    if (auto *box = dynamic_cast<outlook_host::COfficeComboBox *>(slot))
        return ViewOf(*box);
    if (auto *popup = dynamic_cast<outlook_host::COfficePopup *>(slot))
        return ViewOf(*popup);
    return {};
}

} // namespace

COutlookClient::COutlookClient(const SClientLibraries &libraries, CShownLines::Report report)
    : m_libraries(libraries), m_shown(std::move(report))
{
    // Set before the host is made, so the switches are there while Outlook starts.
    outlook_host::Files().SetSwitches({kOutlookVersion});
    standin::SetShownObserver([this] { Changed(); });
    m_outlook = std::make_unique<outlook_host::COutlookHost>(outlook_host::COutlookHost::EMode::Running);
    // What the add-in did while Outlook started shows in this first look.
    m_mainThread = m_outlook->MainThreadId();
    // The thread's id is stored before this look: a change told earlier is dropped by Changed but
    // seen here, and a later one posts a look of its own.
    m_outlook->Run([this] { Look(); });
}

COutlookClient::~COutlookClient()
{
    // No look starts from here on, and the empty task waits out one that runs now: none reads
    // the host while it goes.
    m_ending = true;
    standin::SetShownObserver({});
    m_outlook->Run([] {});
    m_outlook.reset();
}

// Many changes share one look: of ten made in a single call, the first sets m_lookDue and posts,
// and the other nine find it set and return.
void COutlookClient::Changed()
{
    const DWORD thread = m_mainThread;
    // The exchange comes last on purpose. Done first, a change dropped before Outlook has started
    // would leave m_lookDue set with no look posted, and no later change would post one.
    if (thread == 0 || m_ending || m_lookDue.exchange(true))
        return;
    PostThreadTask(thread, [this] {
        // Cleared before the view is read, so a change told during the look posts another. Cleared
        // afterwards, that change could go unreported.
        m_lookDue = false;
        // Asked again, since the client may have begun to end between the post and this task.
        if (!m_ending)
            Look();
    });
}

void COutlookClient::Look() { m_shown.Show(Shows()); }

std::vector<std::string> COutlookClient::Shows()
{
    std::vector<std::string> lines;
    ForEachAddinControl([&](IOfficeControlSlot *slot) {
        // A popup gets no line of its own, but the walk still goes on to the controls inside it.
        if (!dynamic_cast<outlook_host::COfficePopup *>(slot))
            lines.push_back(ControlLine(slot));
    });
    const outlook_host::COutlookExplorer *explorer = m_outlook->Application().FrontExplorer();
    // No page line without an explorer or a document, nor while the document is still blank.
    if (const browser_host::CHtmlDocumentStandIn *document = explorer ? explorer->Document() : nullptr)
        if (document->Url() != "about:blank")
            lines.push_back(PageLine(document->Url()));
    return lines;
}

// Goes depth first: a popup comes before its own controls, and the bars come in the order of
// kOutlookBars. Without a front explorer or its bars, `act` is not run at all.
void COutlookClient::ForEachAddinControl(const std::function<void(IOfficeControlSlot *)> &act)
{
    const outlook_host::COutlookExplorer *explorer = m_outlook->Application().FrontExplorer();
    const outlook_host::COfficeCommandBars *bars = explorer ? explorer->Bars() : nullptr;
    if (!bars)
        return;
    // A std::function rather than auto, so that the lambda can call itself for a popup's controls.
    std::function<void(outlook_host::COfficeControls &)> visit =
        [&](outlook_host::COfficeControls &controls) {
            // Each held while the list is walked: a control may go while `act` runs (a click's sink
            // may delete it).
            std::vector<std::pair<IOfficeControlSlot *, CComPtr<CommandBarControl>>> held;
            for (IOfficeControlSlot *slot : controls.Slots())
                held.emplace_back(slot, slot->Control());
            for (const auto &[slot, reference] : held) {
                act(slot);
                if (auto *popup = dynamic_cast<outlook_host::COfficePopup *>(slot))
                    visit(popup->Controls());
            }
        };
    for (const char *name : kOutlookBars)
        if (outlook_host::COfficeCommandBar *bar = bars->Find(name))
            visit(bar->Controls());
}

// An untagged, disabled and hidden button with the caption Dial gives "Dial" in quotes, then ":
// disabled, hidden". The order of the parts matters: the scripted session waits for texts such as
// ": enabled, face 129" and ": enabled, pressed".
std::string COutlookClient::ControlLine(IOfficeControlSlot *slot)
{
    const SControlView view = ViewOfSlot(slot);
    std::string line = (view.tag.empty() ? "\"" + view.caption + "\"" : view.tag) + ": " +
                       (view.enabled ? "enabled" : "disabled");
    if (!view.visible)
        line += ", hidden";
    if (auto *button = dynamic_cast<outlook_host::COfficeButton *>(slot)) {
        if (button->State() != 0)
            line += ", pressed";
        if (!button->Face().pixels.bgra.empty())
            line += ", face " + FaceName(button->Face().pixels);
    }
    if (!view.tip.empty())
        line += ", tip \"" + view.tip + "\"";
    // Written even when both are empty, as text "" and list [].
    if (auto *box = dynamic_cast<outlook_host::COfficeComboBox *>(slot))
        line += ", text \"" + box->Text() + "\", list [" + Joined(box->Items(), " | ") + "]";
    return line;
}

std::string COutlookClient::FaceName(const SPixels &face)
{
    // The faces are read once and kept. While none has been found, each further call tries the
    // folder again.
    if (m_faces.empty()) {
        std::error_code error;
        // With the error code, a folder that cannot be opened gives no entries instead of
        // throwing, and the face is then named "?".
        for (const auto &entry : std::filesystem::directory_iterator(m_libraries.outlookFaces, error)) {
            const std::string file = entry.path().filename();
            if (!file.starts_with("face_") || !file.ends_with(".bmp"))
                continue;
            // LR_LOADMAP3DCOLORS replaces certain greys by the system's 3D colours. The compare
            // below is exact, so these flags help decide whether a face is recognised.
            const auto bitmap = static_cast<HBITMAP>(LoadImage(nullptr, entry.path().c_str(), IMAGE_BITMAP, 0,
                                                               0, LR_LOADFROMFILE | LR_LOADMAP3DCOLORS));
            SPixels pixels;
            // Cuts the 5 characters of "face_" and the 4 of ".bmp": "face_129.bmp" has 12, so
            // substr(5, 3) gives "129".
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

// `done` can be captured by reference because Run returns only after the task has run.
bool COutlookClient::OnControl(const std::string &tag, const std::function<bool(IOfficeControlSlot *)> &act)
{
    bool done = false;
    m_outlook->Run([&] {
        ForEachAddinControl([&](IOfficeControlSlot *slot) {
            // A control that refuses leaves `done` false, so another one with the same tag still
            // gets its turn; once one accepts, the rest are passed over.
            if (!done && ViewOfSlot(slot).tag == tag)
                done = act(slot);
        });
    });
    return done;
}

bool COutlookClient::Act(const std::string &verb, const std::string &argument)
{
    if (verb == "click")
        return OnControl(argument, [](IOfficeControlSlot *slot) {
            auto *button = dynamic_cast<outlook_host::COfficeButton *>(slot);
            return button && button->Click();
        });
    // Splits at the first bar only, so the text may hold more of them: "T|5|6" types "5|6" into
    // the box T.
    const std::size_t bar = argument.find('|');
    if (verb == "type" && bar != std::string::npos)
        return OnControl(argument.substr(0, bar), [&](IOfficeControlSlot *slot) {
            auto *box = dynamic_cast<outlook_host::COfficeComboBox *>(slot);
            return box && box->TypeAndCommit(argument.substr(bar + 1));
        });
    return false;
}

} // namespace desktop_session
