/*
 * Drives the library from one extension thread: the public methods that touch it run a lambda
 * there and bring results back through captured locals, so Run has to finish the lambda before it
 * returns. CallHere is the common path to the exports and must already be on that thread. Events
 * come the other way through OnToolbarEvent, which stores them under m_lock for WaitForEvent to
 * take later. Window numbers start at 1, so m_windows and m_received are indexed at the number
 * minus one.
 */
#include "hosts/firefox/FirefoxScriptHost.h"

#include "hosts/firefox/ScriptText.h"
#include "platform/com/LocalServer.h"
#include "platform/win/TextConversion.h"

#include <cstdio>

namespace firefox_host {
namespace {

// The cast gives a negative HRESULT its bit pattern: -2147467259 prints as 0x80004005.
std::string Hexadecimal(int number)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(number));
    return text;
}

// "NAME ARGUMENTS = RESULT", as a script would note the call.
std::string CallLine(const SExport &exported, const std::vector<SArgument> &arguments, const SCallResult &result)
{
    std::string line(exported.name);
    std::size_t given = 0;
    for (const char code : exported.parameters) {
        // Parameters with the codes o and x have no script argument, so they are passed over
        // without advancing `given`.
        if (given >= arguments.size() || code == 'o' || code == 'x')
            continue;
        const SArgument &argument = arguments[given++];
        line += ' ' + (code == 't' ? QuoteText(argument.text) : std::to_string(argument.number));
    }
    switch (result.kind) {
    case EResult::None:
        break;
    case EResult::Number:
        line += " = " + std::to_string(result.number);
        break;
    case EResult::Hresult:
        line += " = " + Hexadecimal(result.number);
        break;
    case EResult::Text:
        line += " = " + QuoteText(result.text);
        break;
    }
    return line;
}

} // namespace

CFirefoxScriptHost::CFirefoxScriptHost(LineSink lines) : m_lines(std::move(lines))
{
    // A Firefox process reaches the local servers of COM, as any process of the platform does.
    EnableLocalServers();
    SetToolbarEventSink(this);
}

// The library is unloaded while the sink is still set, so events fired on the way out are still
// recorded. m_thread is declared last and therefore destroyed first, before the library and the
// records that its work refers to.
CFirefoxScriptHost::~CFirefoxScriptHost()
{
    try {
        Unload();
    } catch (const std::exception &) {
        // The thread has gone already; the library went with the process's end of it.
    }
    SetToolbarEventSink(nullptr);
}

void CFirefoxScriptHost::Load(const std::string &path, bool registerLibrary)
{
    m_thread.Run([&] {
        if (m_library.IsLoaded())
            throw CHostError("a library is loaded already");
        // Registration is reported, not required: no result emits no line, and even a failure code
        // lets the load below go ahead.
        if (registerLibrary)
            if (const auto result = CFirefoxLibrary::RegisterServer(path))
                Emit("DllRegisterServer = " + Hexadecimal(*result));
        std::string error;
        if (!m_library.Load(path, error))
            throw CHostError(error);
        Emit("loaded " + path);
        if (!m_library.Missing().empty()) {
            std::string line = "missing";
            for (const std::string &name : m_library.Missing())
                line += ' ' + name;
            Emit(line);
        }
    });
}

std::vector<std::string> CFirefoxScriptHost::MissingExports() const { return m_library.Missing(); }

SCallResult CFirefoxScriptHost::Call(const SExport &exported, const std::vector<SArgument> &arguments)
{
    SCallResult result;
    m_thread.Run([&] { result = CallHere(exported, arguments); });
    return result;
}

SCallResult CFirefoxScriptHost::Call(std::string_view name, const std::vector<SArgument> &arguments)
{
    const SExport *exported = FindExport(name);
    if (!exported)
        throw CHostError(std::string(name) + " is no export of the extension's library");
    return Call(*exported, arguments);
}

SCallResult CFirefoxScriptHost::CallHere(const SExport &exported, const std::vector<SArgument> &arguments)
{
    // These checks throw before the library is entered, so a refused call emits no line.
    if (!m_library.IsLoaded())
        throw CHostError("no library is loaded");
    if (!m_library.Has(exported))
        throw CHostError("the library does not export " + std::string(exported.name));
    if (!exported.call || arguments.size() != ScriptArgumentCount(exported))
        throw CHostError(std::string(exported.name) + " cannot be called with these arguments");
    const SCallResult result = m_library.Call(exported, arguments);
    Emit(CallLine(exported, arguments, result));
    return result;
}

int CFirefoxScriptHost::OpenWindow(int callbacks)
{
    int window = 0;
    m_thread.Run([&] {
        if (m_windowsOpened >= kMaxWindows)
            throw CHostError("no more than " + std::to_string(kMaxWindows) + " windows");
        // The number is committed to m_windowsOpened only after Initialize has returned, so if a
        // call throws, the next OpenWindow tries the same number again. Closing does not lower the
        // count: numbers are not reused, and after 16 windows no more can be opened.
        window = m_windowsOpened + 1;
        for (int i = 0; i < callbacks; ++i)
            CallHere(*FindExport("OnActionCompleteCallBack"), {SArgument{window, {}}});
        const int toolbarId = CallHere(*FindExport("Initialize"), {}).number;
        {
            // The lock is taken after the export calls, not around them: an event fired inside
            // Initialize reaches OnToolbarEvent, which locks the same non-recursive mutex.
            std::lock_guard lock(m_lock);
            m_windows[static_cast<std::size_t>(window - 1)] = SWindow{true, toolbarId};
        }
        m_windowsOpened = window;
        Emit("window " + std::to_string(window) + " toolbar " + std::to_string(toolbarId));
    });
    return window;
}

int CFirefoxScriptHost::CloseWindow(int window)
{
    CheckWindow(window);
    int result = 0;
    m_thread.Run([&] {
        // m_windows is written only by work run on this thread, so it can be read here without the
        // lock.
        if (!m_windows[static_cast<std::size_t>(window - 1)].open)
            throw CHostError("window " + std::to_string(window) + " is not open");
        result = CallHere(*FindExport("Disconnect"), {}).number;
        {
            std::lock_guard lock(m_lock);
            m_windows[static_cast<std::size_t>(window - 1)].open = false;
        }
        Emit("close " + std::to_string(window));
    });
    return result;
}

int CFirefoxScriptHost::ToolbarId(int window) const
{
    // A number from 1 to 16 passes whether or not that window was opened; one never opened reports
    // 0.
    CheckWindow(window);
    std::lock_guard lock(m_lock);
    return m_windows[static_cast<std::size_t>(window - 1)].toolbarId;
}

bool CFirefoxScriptHost::WaitForEvent(int window, const std::string &name, const std::optional<std::u16string> &text,
                                      DWORD milliseconds)
{
    CheckWindow(window);
    bool found = false;
    m_thread.Run([&] {
        // Once an event is taken, `found` answers before TakeEvent can run again; otherwise a
        // repeated test would use up a second matching event.
        m_thread.ServeUntil([&] { return found || (found = TakeEvent(window, name, text)); }, milliseconds);
    });
    return found;
}

bool CFirefoxScriptHost::TakeEvent(int window, const std::string &name, const std::optional<std::u16string> &text)
{
    std::lock_guard lock(m_lock);
    // The search goes from the oldest event and takes one per wait, so two expects for the same
    // name need two events. A given text, even an empty one, does not equal the missing text of a
    // null BSTR.
    for (SReceived &received : m_received[static_cast<std::size_t>(window - 1)])
        if (!received.taken && received.event.name == name && (!text || received.event.text == text)) {
            received.taken = true;
            return true;
        }
    return false;
}

void CFirefoxScriptHost::Wait(DWORD milliseconds)
{
    m_thread.Run([&] { m_thread.ServeUntil([] { return false; }, milliseconds); });
}

void CFirefoxScriptHost::KeepAlive(DWORD milliseconds)
{
    m_thread.Run([&] {
        const SExport &keepAlive = *FindExport("KeepSPAlive");
        // Stopping needs no library, so it is handled before the check for the export.
        if (milliseconds == 0) {
            m_thread.SetTicker(0, {});
            return;
        }
        if (!m_library.IsLoaded() || !m_library.Has(keepAlive))
            throw CHostError("the library does not export KeepSPAlive");
        m_thread.SetTicker(milliseconds, [this, &keepAlive] {
            try {
                CallHere(keepAlive, {});
            } catch (const CHostError &) {
                // Only an unloaded library refuses, and unloading stops the ticker first.
            }
        });
    });
}

bool CFirefoxScriptHost::Unload()
{
    bool left = true;
    m_thread.Run([&] {
        // The ticker stops before the library closes, so no tick calls into code that is gone.
        // With nothing loaded the result is true and no line is emitted, which lets the destructor
        // call this after a script's own unload.
        m_thread.SetTicker(0, {});
        if (!m_library.IsLoaded())
            return;
        left = m_library.Unload();
        Emit(left ? "unloaded" : "unloaded; the library stays in the process");
    });
    return left;
}

std::vector<SToolbarEvent> CFirefoxScriptHost::EventsOf(int window) const
{
    CheckWindow(window);
    std::lock_guard lock(m_lock);
    std::vector<SToolbarEvent> events;
    for (const SReceived &received : m_received[static_cast<std::size_t>(window - 1)])
        events.push_back(received.event);
    return events;
}

void CFirefoxScriptHost::OnToolbarEvent(int window, const OLECHAR *eventName, BSTR eventData)
{
    // Both parts are copied first, since the name lives only during the callback and the data is
    // freed below.
    SToolbarEvent event{eventName ? Utf16ToUtf8(eventName) : std::string(), std::nullopt};
    if (eventData)
        event.text = std::u16string(eventData);
    // The callback owns the data.
    m_library.FreeString()(eventData);
    {
        std::lock_guard lock(m_lock);
        m_received[static_cast<std::size_t>(window - 1)].push_back({event, false});
    }
    Emit("event " + std::to_string(window) + " " + event.name + " " + QuoteText(event.text));
}

void CFirefoxScriptHost::Emit(const std::string &line)
{
    m_files.Record(line);
    if (m_lines)
        m_lines(line);
}

void CFirefoxScriptHost::CheckWindow(int window)
{
    if (window < 1 || window > kMaxWindows)
        throw CHostError("window " + std::to_string(window) + " is not 1 to " + std::to_string(kMaxWindows));
}

} // namespace firefox_host
