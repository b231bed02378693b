#pragma once
// The stand-in of the Firefox extension's script: on one thread of its own (the extension
// thread: a single-threaded apartment with a message loop) it loads the Firefox library by path,
// as the installer registered it, calls its exports, and opens the extension's windows, each with
// its own event callback and toolbar id. Every export, callback and SysFreeString runs on the
// extension thread; between steps the thread serves its messages, so the server's events reach
// the library. What it does and receives goes to its line sink, one line each, and to the
// "firefox" stand-in record.
//
// Lines: "DllRegisterServer = 0x00000000", "loaded PATH", "missing NAME...", a call with its
// arguments and result ("GetUserNameFF = \"Ann\"", "DialNumber \"5551234\""), "event WINDOW
// NAME TEXT", "window WINDOW toolbar ID", "close WINDOW", "unloaded" (or "unloaded; the library
// stays in the process" while another reference holds it). A call's line is written when it
// returns, after the events it fired.

#include "hosts/firefox/ExtensionThread.h"
#include "hosts/firefox/FirefoxLibrary.h"
#include "hosts/firefox/ToolbarEventCallback.h"
#include "hosts/standin/StandInFiles.h"

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace firefox_host {

// A step that cannot be done: no library, a missing export, no such window.
class CHostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An event as a window's callback received it.
struct SToolbarEvent {
    std::string name;
    std::optional<std::u16string> text; // none for a null BSTR
};

class CFirefoxScriptHost final : private IToolbarEventSink {
public:
    using LineSink = std::function<void(const std::string &line)>;

    // One host per process: it owns the window callbacks.
    explicit CFirefoxScriptHost(LineSink lines = {});
    // Unloads the library (without any Disconnect) and ends the extension thread.
    ~CFirefoxScriptHost();
    CFirefoxScriptHost(const CFirefoxScriptHost &) = delete;
    CFirefoxScriptHost &operator=(const CFirefoxScriptHost &) = delete;

    DWORD ExtensionThreadId() const { return m_thread.ThreadId(); }

    // Registers the file through its own DllRegisterServer in a load of its own, as the installer
    // does (unless `registerLibrary` is false), then loads it for the extension.
    void Load(const std::string &path, bool registerLibrary = true);
    std::vector<std::string> MissingExports() const;
    // The SysFreeString the host found by name.
    void (*FreeString() const)(BSTR) { return m_library.FreeString(); }

    // One export with the arguments a script gives (FirefoxExports.h).
    SCallResult Call(const SExport &exported, const std::vector<SArgument> &arguments = {});
    SCallResult Call(std::string_view name, const std::vector<SArgument> &arguments = {});

    // Opens the next window (1 to kMaxWindows): registers its callback `callbacks` times, then
    // calls Initialize; returns the window's number.
    int OpenWindow(int callbacks = 1);
    // Disconnect for an open window; returns its result.
    int CloseWindow(int window);
    int ToolbarId(int window) const;
    // Serves the extension thread's messages until `window`'s callback has received an event of
    // that name (and text, when given) that no earlier wait took, or `milliseconds` have passed.
    bool WaitForEvent(int window, const std::string &name, const std::optional<std::u16string> &text,
                      DWORD milliseconds);
    // Serves the messages for `milliseconds`.
    void Wait(DWORD milliseconds);
    // KeepSPAlive from the loop every `milliseconds`; 0 stops.
    void KeepAlive(DWORD milliseconds);
    // Closes the library, open windows or not; true when it left the process.
    bool Unload();

    std::vector<SToolbarEvent> EventsOf(int window) const;

private:
    struct SWindow {
        bool open = false;
        int toolbarId = 0;
    };
    struct SReceived {
        SToolbarEvent event;
        bool taken = false; // by a wait
    };

    void OnToolbarEvent(int window, const OLECHAR *eventName, BSTR eventData) override;
    SCallResult CallHere(const SExport &exported, const std::vector<SArgument> &arguments);
    bool TakeEvent(int window, const std::string &name, const std::optional<std::u16string> &text);
    void Emit(const std::string &line);
    static void CheckWindow(int window);

    LineSink m_lines;
    standin::CStandInFiles m_files{"firefox"};
    CFirefoxLibrary m_library;
    std::array<SWindow, kMaxWindows> m_windows{};
    int m_windowsOpened = 0;
    mutable std::mutex m_lock; // the records, which tests read from their own threads
    std::array<std::vector<SReceived>, kMaxWindows> m_received;
    CExtensionThread m_thread;
};

} // namespace firefox_host
