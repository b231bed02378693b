#pragma once
// The server program's application object: one per process, made before start-up and
// destroyed at exit. Start-up decides what kind of run this is: the embedding (or automation)
// run serves the automation object until its last client has gone; a register, unregister,
// "TT:" or plain run does its one job and ends.
//
// A serving run: InitInstance starts COM, the control container and GDI+, registers the class
// object and creates the hidden main window, which owns the application controller. The quit is
// posted to the user-interface thread when the last client reference goes, when the session bus
// has gone (no client can reach the program any more) and when the session ends the program
// with a signal (SIGTERM, SIGHUP, SIGINT); ExitInstance then destroys the window (the controller
// logs out, disconnects and saves the user's settings), stops GDI+ and revokes the class object.
//
// Its threads: the user-interface thread (the message loop: every client call arrives there and
// every event is fired from there), the bus thread of platform/com, the socket reader and writer,
// the controller's login, disconnect and search threads, and the directories' own (the direct
// LDAP search's worker, the Outlook load's retrieval thread). A client's call crosses the bus to
// the user-interface thread, the automation object hands it to the controller, which sends a
// document; the answer arrives on the reader thread and changes a model, and the controller's
// notification posts an event message that the user-interface thread fires at every advised
// sink in turn (QXSPProxy.h, FireEventsMsg.h).

#include "platform/com/ComTypes.h"
#include "platform/win/Types.h"

#include <memory>
#include <string>
#include <vector>

class CPowerEventWatch;
class CQX_Vst_Ent_SPDlg;
class CQuitSignalWatch;

class CQX_Vst_Ent_SPApp {
public:
    CQX_Vst_Ent_SPApp();
    virtual ~CQX_Vst_Ent_SPApp();
    CQX_Vst_Ent_SPApp(const CQX_Vst_Ent_SPApp &) = delete;
    CQX_Vst_Ent_SPApp &operator=(const CQX_Vst_Ent_SPApp &) = delete;

    // The process's one application object, made on first use.
    static CQX_Vst_Ent_SPApp &Instance();

    // True to run the message loop, false to end the process.
    virtual BOOL InitInstance();
    // The message loop of a run that serves (none for the others), then ExitInstance.
    int Run();
    // The process's exit code: 0, or the main window's when its start-up failed.
    virtual int ExitInstance();

    // Hands "number?action" to the automation object (the running server, or one COM starts):
    // "Dial", "BlndTransfer", "SpeedDial8" or "SpeedDial100", compared without regard to case;
    // each "%20" in the number becomes a blank. Anything else does nothing.
    void ForwardCallUrl(std::string callUrl);

    // The program's argument vector, program name first; set by main before InitInstance.
    std::vector<std::string> m_arguments;
    // The main dialog created by InitInstance; null until then and in every other run.
    CQX_Vst_Ent_SPDlg *m_pMainDlg;
    // GDI+ runs from start-up to exit (the popups compose their images with it); 0 when it did
    // not start.
    ULONG_PTR m_gdiplusToken;

protected:
    // The embedding run's hidden main window, stored in m_pMainDlg; its creation starts the
    // application controller. False when it cannot be created or its start-up failed.
    virtual BOOL CreateMainDialog();

private:
    bool m_classObjectsRegistered = false;
    int m_exitCode = 0;
    // Tells the main window of the system's sleep and wake-up while it exists.
    std::unique_ptr<CPowerEventWatch> m_powerEvents;
    // The session's end (SIGTERM, SIGHUP, SIGINT) quits the serving run as its last client's
    // going does, until the run has ended.
    std::unique_ptr<CQuitSignalWatch> m_quitSignals;
};
