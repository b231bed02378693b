#pragma once
// Outlook as the user starts it, with the add-in loaded: what its explorer shows of the add-in's
// two bars (a line per control: "<tag>: enabled, pressed, face N, tip "...", text "...", list
// [a | b]", a control without a tag named by its caption) and the page its explorer's HTML
// document shows. The stand-in tells of each change of a control or of the page
// (hosts/standin/ShownChanges.h); the client then posts itself one look on Outlook's main thread,
// which runs once the call that made the change has returned, and reads the controls there
// directly (no call of the object model, which would record itself and read the switches).
//   click TAG          the user clicks the add-in's button of that tag
//   type TAG|TEXT      types TEXT into the add-in's combo box of that tag and commits it

#include "testing/desktop_session/ClientInstallation.h"
#include "testing/desktop_session/HostClient.h"

#include "hosts/outlook/OutlookHost.h"
#include "platform/ui/BitmapPixels.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace desktop_session {

class COutlookClient final : public IHostClient {
public:
    // Returns once Outlook has started and its first view was reported.
    COutlookClient(const SClientLibraries &libraries, CShownLines::Report report);
    // Outlook quits; what changes meanwhile is not reported.
    ~COutlookClient() override;

    bool Act(const std::string &verb, const std::string &argument) override;

private:
    // Any thread: a look is due.
    void Changed();
    // Outlook's main thread.
    void Look();
    std::vector<std::string> Shows();
    // Runs `act` on the add-in's control of the tag (main thread); false when there is none.
    bool OnControl(const std::string &tag,
                   const std::function<bool(outlook_host::IOfficeControlSlot *)> &act);
    void ForEachAddinControl(const std::function<void(outlook_host::IOfficeControlSlot *)> &act);
    std::string ControlLine(outlook_host::IOfficeControlSlot *slot);
    // The id of the add-in's face bitmap that shows these pixels, or "?".
    std::string FaceName(const SPixels &face);

    const SClientLibraries m_libraries;
    CShownLines m_shown;
    std::vector<std::pair<std::string, SPixels>> m_faces; // read at the first look
    std::atomic<DWORD> m_mainThread{0};                   // 0 until Outlook has started
    std::atomic<bool> m_lookDue{false};
    std::atomic<bool> m_ending{false};
    std::unique_ptr<outlook_host::COutlookHost> m_outlook;
};

} // namespace desktop_session
