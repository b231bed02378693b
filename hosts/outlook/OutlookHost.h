#pragma once
// The Outlook stand-in: Outlook's main thread (a single-threaded apartment with its message loop
// and a hidden main window), where the application object and everything it hands out live and
// where every host operation runs, the operations firing their events there. Running, it is
// Outlook as the user starts it: it creates the per-user Office key of its version ("N.0"), shows
// an explorer on the Contacts folder (unless "explorer=none") and loads the add-ins. Embedded,
// it only serves the application class, as COM starts Outlook for an automation client.
// Timers of its windows run on the host's manual clock. Tests and qx-outlook-host drive it.

#include "hosts/outlook/OutlookAddIns.h"
#include "hosts/outlook/OutlookApplication.h"
#include "hosts/outlook/OutlookMailItem.h"
#include "hosts/outlook/RibbonHost.h"

#include "platform/com/ClassFactory.h"
#include "platform/ui/TimerClock.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace outlook_host {

class COutlookHost {
public:
    enum class EMode { Embedded, Running };

    // Returns once Outlook has started (its add-ins connected).
    explicit COutlookHost(EMode mode);
    // Quits when still running, then ends the main thread.
    ~COutlookHost();
    COutlookHost(const COutlookHost &) = delete;
    COutlookHost &operator=(const COutlookHost &) = delete;

    DWORD MainThreadId() const { return m_threadId; }
    // Runs `task` on the main thread and waits for it.
    void Run(const std::function<void()> &task);
    // The application object, to be used on the main thread only.
    COutlookApplication &Application() { return *m_application; }

    // Serves the application class to other processes (on the main thread) until Quit.
    HRESULT Serve();

    // Operations; each fires what Outlook fires. Numbers name explorers and inspectors from 1.
    int OpenExplorer();
    // The user closes the window: it leaves the Explorers collection (and is no longer the one in
    // front), then its Close event fires. False for no such open explorer.
    bool CloseExplorer(int explorer);
    bool ActivateExplorer(int explorer);
    bool DeactivateExplorer(int explorer);
    // Selects the stored contacts of the entry ids (E_INVALIDARG for an unknown one); kMailItem
    // in place of an entry id selects a mail item being read.
    static constexpr const char *kMailItem = "<mail>";
    HRESULT Select(int explorer, const std::vector<std::string> &entryIds);
    // "Contacts", "Contacts/<subfolder>" or "Inbox".
    HRESULT SwitchFolder(int explorer, const std::string &path);
    bool TogglePreview(int explorer);
    // The user selects text in the explorer's preview pane (a selection of `type` when given:
    // "Control" for an image); its view thread freezes or thaws. False for no such explorer or a
    // hidden pane.
    bool SelectInPreview(int explorer, const std::string &text, const std::string &type = "");
    bool FreezePreview(int explorer, bool frozen);
    // The user selects text in an HTML item's inspector; false for no such inspector or no view.
    bool SelectInInspector(int inspector, const std::string &text, const std::string &type = "");
    // A frame joins the document of the explorer's preview pane or the inspector's HTML view,
    // with `selected` selected in its own document; false for no such window or no view.
    bool AddFrameToView(bool inspector, int number, const std::string &selected);
    // An inspector on a stored contact or a mail item; 0 when there is no such contact.
    int OpenContactInspector(const std::string &entryId);
    int OpenMailInspector(EMailForm form);
    bool ActivateInspector(int inspector);
    bool CloseInspector(int inspector);
    // Makes the explorer's or inspector's window the foreground window.
    bool Foreground(bool inspector, int number);
    // The user's acts on the command bars of an explorer's or inspector's window: a click on the
    // button of the caption, typing committed into a combo box, a pick of an item from 1. The
    // control is looked for by caption on the named bar, in its pop-ups too. False for no such
    // window, bar or control, or where the user could not act.
    bool ClickControl(bool inspector, int number, const std::string &bar, const std::string &caption);
    bool TypeIntoControl(bool inspector, int number, const std::string &bar, const std::string &caption,
                         const std::string &text);
    bool PickInControl(bool inspector, int number, const std::string &bar, const std::string &caption,
                       LONG index);
    // The items the combo box's list shows, in order; none for no such combo box.
    std::vector<std::string> ListInControl(bool inspector, int number, const std::string &bar,
                                           const std::string &caption);
    // The user opens the window's context menu: OnUpdate to its command bars' sinks, then the
    // captions of the "Context Menu" bar's shown controls.
    std::vector<std::string> OpenContextMenu(bool inspector, int number);
    // The ribbon tabs an inspector shows (RibbonHost.h), and the user's click on a ribbon button
    // of the markup id; false for no such inspector or shown, enabled button.
    std::vector<SRibbonTab> RibbonTabs(int inspector);
    bool ClickRibbonButton(int inspector, const std::string &id);
    // The connected add-in's object of `progId` (on the main thread), as a program automating
    // Office reaches it; null when none is connected.
    CComPtr<IDispatch> AddInObject(const std::string &progId) const;
    HRESULT DisconnectAddIn(const std::string &progId);
    HRESULT ConnectAddIn(const std::string &progId);
    void AdvanceClock(ULONGLONG milliseconds) { m_clock.Advance(milliseconds); }
    // Each explorer's Close, the application's Quit, the add-ins' shutdown and unloading. Once.
    void Quit();
    bool Quitted() const { return m_quitted; }

private:
    void Start();
    // Revokes the application class, once (at Quit, or as the main thread ends).
    void StopServing();
    int OpenInspector(COutlookItemWindow *inspector, const std::string &ribbonType);
    COutlookExplorer *ExplorerNumbered(int explorer) const;
    COutlookItemWindow *InspectorNumbered(int inspector) const;
    // Runs `act` on the main thread on the open explorer or inspector; false when there is none.
    bool OnExplorer(int explorer, const std::function<bool(COutlookExplorer &)> &act);
    bool OnInspector(int inspector, const std::function<bool(COutlookItemWindow &)> &act);
    COfficeCommandBars *BarsOf(bool inspector, int number) const;
    // Runs `act` on the main thread on the control; false when there is none.
    bool OnControl(bool inspector, int number, const std::string &bar, const std::string &caption,
                   const std::function<bool(IOfficeControlSlot *)> &act);

    EMode m_mode;
    CManualTimerClock m_clock;
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
    HWND m_main = nullptr;
    CComPtr<COutlookApplication> m_application;
    COutlookAddIns m_addIns;
    CRibbonHost m_ribbon;
    std::unique_ptr<CComModule> m_module;
    std::map<int, CComPtr<COutlookItemWindow>> m_inspectors;
    int m_nextExplorer = 1;
    int m_nextInspector = 1;
    bool m_quitted = false;
};

} // namespace outlook_host
