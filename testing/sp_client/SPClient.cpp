/*
 * Turns a list of commands into calls on the server's automation object and prints results and
 * events as lines. Parse checks the whole list against one table before anything runs; Run then
 * connects at the first command that needs the object and executes the steps in order. Events
 * reach OnEvent through the sink, and the states and pages it records are what the wait commands
 * use up while Pump dispatches messages. Standard input, once watched, is read by a detached
 * thread that hands lines over through the locked Input() queue and wakes the main thread with
 * posted tasks.
 */
#include "testing/sp_client/SPClient.h"

#include "testing/qxsp_events/EventSink.h"
#include "testing/sp_client/UserSetup.h"

#include "server_process/contract/QXSPTypes.h"

#include "core/Folders.h"
#include "core/LanguageAndLogSettings.h"

#include "platform/com/CoApi.h"
#include "platform/com/SafeArray.h"
#include "platform/tls/CertificateStore.h"
#include "platform/sync/Waitable.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/Messages.h"
#include "platform/win/Bstr.h"
#include "testing/support/Deadline.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>

namespace qx_sp_client {
namespace {

// Before scaling: with a TimeScale of 2 a wait command gives up after 60000 ms.
constexpr unsigned kWaitMs = 30000;

using Args = std::vector<std::string>;

// Standard input as the reader thread hands it over: the lines not yet taken, and whether it
// has ended. The reader wakes the main thread after each line and at the end. Never freed: the
// reader may still wait on standard input when the program ends.
struct SInput {
    // Guards both fields below; the reader thread writes them while the main thread reads and
    // takes lines.
    std::mutex lock;
    std::deque<std::string> lines;
    bool ended = false;
};
SInput &Input()
{
    static SInput *input = new SInput;
    return *input;
}

// Looks at the end mark alone, so lines may still be queued when this is true. That suits
// "events", which stops at the end of input without taking any line.
bool InputEnded()
{
    std::lock_guard lock(Input().lock);
    return Input().ended;
}

// Whether a line or the input's end is there to be taken.
bool InputReady()
{
    std::lock_guard lock(Input().lock);
    return !Input().lines.empty() || Input().ended;
}

// The next line of standard input; none when no line is there (yet, or any more).
std::optional<std::string> TakeInputLine()
{
    std::lock_guard lock(Input().lock);
    if (Input().lines.empty())
        return std::nullopt;
    std::string line = std::move(Input().lines.front());
    Input().lines.pop_front();
    return line;
}

std::string Hex(HRESULT hr)
{
    // Needs 11 bytes: "0x", eight digits and the terminator. E_INVALIDARG, for instance, becomes
    // "0x80070057".
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// A method of the object with one text argument.
HRESULT CallWithText(IQXSP *object, HRESULT (IQXSP::*method)(BSTR), const std::string &text)
{
    // The caller keeps ownership of a BSTR passed in, so it is freed here whether or not the call
    // succeeded.
    BSTR value = Utf8ToBstr(text);
    const HRESULT hr = (object->*method)(value);
    SysFreeString(value);
    return hr;
}

// Removes call logs as a client's history page does: "all", or one entry "missed:ID",
// "received:ID" or "placed:ID"; E_INVALIDARG for any other text.
HRESULT RemoveCallLog(IQXSP *object, const std::string &which)
{
    // "missed:42" splits into kind "missed" and id "42". Without a colon the whole text is the
    // kind and the id is empty, so "missed" alone is refused, as is "missed:"; "all:5" fails too,
    // because "all" is not in the kinds list.
    const std::size_t colon = which.find(':');
    const std::string kind = which.substr(0, colon);
    const std::string id = colon == std::string::npos ? "" : which.substr(colon + 1);
    const char *kinds[] = {"missed", "received", "placed"};
    const bool all = which == "all";
    if (!all && (id.empty() || std::find(std::begin(kinds), std::end(kinds), kind) == std::end(kinds)))
        return E_INVALIDARG;
    // The slots follow the order of kinds, and only the matching one gets text: "received:7"
    // passes "", "7", "". For "all" the three stay empty and the flag is 1.
    BSTR ids[3];
    for (int i = 0; i < 3; ++i)
        ids[i] = Utf8ToBstr(kind == kinds[i] ? id : "");
    const HRESULT hr = object->RemovesCallLog(all ? 1 : 0, ids[0], ids[1], ids[2]);
    for (BSTR text : ids)
        SysFreeString(text);
    return hr;
}

// Adds every certificate of a PEM file to the user's "ROOT" store; false when there is none or
// one cannot be added.
bool TrustCertificates(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::vector<platform::tls::X509Ptr> certificates = platform::tls::ParsePemCertificates(text.str());
    const auto store = platform::tls::CCertificateStore::Open("ROOT");
    bool added = store && !certificates.empty();
    // After the first failure no further certificate is tried, but those already added stay in the
    // store.
    for (const platform::tls::X509Ptr &certificate : certificates)
        added = added && store->Add(certificate.get());
    return added;
}

// The page's text as a reader sees it: byte order mark and markup taken out, white space runs
// made one blank.
std::string VisibleText(std::string_view html)
{
    if (html.starts_with("\xEF\xBB\xBF"))
        html.remove_prefix(3);
    std::string text;
    bool inTag = false;
    for (char c : html) {
        // Either bracket counts as a blank, so words separated only by markup do not run together:
        // "<b>Ann</b><i>Smith</i>" gives "Ann Smith".
        if (c == '<' || c == '>') {
            inTag = c == '<';
            c = ' ';
        } else if (inTag) {
            continue;
        }
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        // Drops leading blanks and repeats, which leaves at most one blank at the end for the code
        // after the loop to remove.
        if (blank && (text.empty() || text.back() == ' '))
            continue;
        text += blank ? ' ' : c;
    }
    if (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

} // namespace

// One row of the command table in Parse. The rows are static, so the pointers kept in SStep stay
// valid after Parse returns.
struct CSPClient::SCommand {
    const char *name;
    std::size_t argumentCount;
    // Parse checks only the first argument for this, so a numeric command must take at least one.
    bool numeric; // its argument is a count
    // Run connects before the first such command; "setup" and "trust" work without a server.
    // RunInput does no connecting of its own, because "input" itself needs the object.
    bool needsObject;
    // Returns whether the command succeeded. False makes the final result 1 but does not stop the
    // commands after it.
    bool (*run)(CSPClient &client, const std::vector<std::string> &arguments);
};

// Appends one step per command and runs nothing. On false, steps may already hold the commands
// before the bad one, so callers must not use it.
bool CSPClient::Parse(const std::vector<std::string> &arguments, std::vector<SStep> &steps) const
{
    static const SCommand commands[] = {
        {"setup", 3, false, false,
         [](CSPClient &c, const Args &a) {
             // Read directly from std::cin, so "setup" belongs before "events" or "input": those
             // start the reader thread, which from then on takes the lines of standard input for
             // its queue.
             std::string password;
             std::getline(std::cin, password);
             const bool written = WriteUserSetup({a[0], a[1], a[2], password});
             if (!written)
                 c.m_out << "failed setup" << std::endl;
             return written;
         }},
        {"trust", 1, false, false,
         [](CSPClient &c, const Args &a) {
             const bool trusted = TrustCertificates(a[0]);
             if (!trusted)
                 c.m_out << "failed trust" << std::endl;
             return trusted;
         }},
        {"login", 0, false, true, [](CSPClient &c, const Args &) { return c.Report("login", c.m_object->Login()); }},
        {"logout", 0, false, true, [](CSPClient &c, const Args &) { return c.Report("logout", c.m_object->Logout()); }},
        {"group", 0, false, true,
         [](CSPClient &c, const Args &) { return c.Report("group", c.m_object->RequestGroupDirectory(c.m_cookie)); }},
        {"services", 0, false, true,
         [](CSPClient &c, const Args &) { return c.Report("services", c.m_object->RequestServicesDialog()); }},
        {"personal", 0, false, true,
         [](CSPClient &c, const Args &) {
             return c.Report("personal", c.m_object->RequestPersonalDirectory(c.m_cookie));
         }},
        {"update", 0, false, true,
         [](CSPClient &c, const Args &) { return c.Report("update", c.m_object->RequestFullUpdate()); }},
        {"history", 0, false, true,
         [](CSPClient &c, const Args &) { return c.Report("history", c.m_object->RequestCallHistory(c.m_cookie)); }},
        {"calls", 0, false, true, [](CSPClient &c, const Args &) { return c.ListCalls(); }},
        {"remove-log", 1, false, true,
         [](CSPClient &c, const Args &a) { return c.Report("remove-log", RemoveCallLog(c.m_object, a[0])); }},
        {"search", 1, false, true,
         [](CSPClient &c, const Args &a) {
             BSTR text = Utf8ToBstr(a[0]);
             const HRESULT hr = c.m_object->RequestSearch(text, c.m_cookie);
             SysFreeString(text);
             return c.Report("search", hr);
         }},
        {"dial", 1, false, true,
         [](CSPClient &c, const Args &a) {
             return c.Report("dial", CallWithText(c.m_object, &IQXSP::DialNumber, a[0]));
         }},
        {"answer", 1, false, true,
         [](CSPClient &c, const Args &a) {
             return c.Report("answer", CallWithText(c.m_object, &IQXSP::AnswerCall, a[0]));
         }},
        {"hold", 1, false, true,
         [](CSPClient &c, const Args &a) { return c.Report("hold", CallWithText(c.m_object, &IQXSP::HoldCall, a[0])); }},
        {"unhold", 1, false, true,
         [](CSPClient &c, const Args &a) {
             return c.Report("unhold", CallWithText(c.m_object, &IQXSP::UnholdCall, a[0]));
         }},
        {"end", 1, false, true,
         [](CSPClient &c, const Args &a) { return c.Report("end", CallWithText(c.m_object, &IQXSP::EndCall, a[0])); }},
        {"toggle", 1, true, true,
         [](CSPClient &c, const Args &a) {
             return c.Report("toggle", c.m_object->ToggleService(static_cast<ESPModifyServices>(std::stol(a[0]))));
         }},
        {"profile", 1, true, true,
         [](CSPClient &c, const Args &a) {
             return c.Report("profile", c.m_object->ChangeTarvexProfile(std::stol(a[0])));
         }},
        {"anywhere", 1, false, true,
         [](CSPClient &c, const Args &a) {
             return c.Report("anywhere", CallWithText(c.m_object, &IQXSP::ToggleAnywhereLocation, a[0]));
         }},
        {"wait-state", 1, true, true,
         [](CSPClient &c, const Args &a) {
             const LONG wanted = std::stol(a[0]);
             const bool seen = c.Pump(testing_support::ScaledMs(kWaitMs), [&] {
                 // Starts after the states used up earlier, so a state that arrived before this
                 // command still counts.
                 for (std::size_t i = c.m_statesWaited; i < c.m_states.size(); ++i) {
                     if (c.m_states[i] == wanted) {
                         // Uses up the match and everything before it. With states 1, 2, 5,
                         // "wait-state 2" sets this to 2, and a second "wait-state 2" looks at 5
                         // and later ones only. On a timeout nothing is used up.
                         c.m_statesWaited = i + 1;
                         return true;
                     }
                 }
                 return false;
             });
             if (!seen)
                 c.m_out << "timeout wait-state " << wanted << std::endl;
             return seen;
         }},
        {"wait-page", 0, false, true,
         [](CSPClient &c, const Args &) {
             const bool shown = c.Pump(testing_support::ScaledMs(kWaitMs), [&] { return c.m_pagesWaited < c.m_pages; });
             // One wait uses up one page: if two pages came earlier, two waits succeed at once and
             // a third has to wait.
             if (shown)
                 ++c.m_pagesWaited;
             else
                 c.m_out << "timeout wait-page" << std::endl;
             return shown;
         }},
        {"events", 1, true, true,
         [](CSPClient &c, const Args &a) {
             c.WatchInput();
             // The time is the command's purpose, not a bound, so it is not scaled. Parse allows
             // six digits, and 999999 * 1000 still fits an unsigned. Lines read meanwhile stay
             // queued for a later "input".
             c.Pump(static_cast<unsigned>(std::stoul(a[0]) * 1000), InputEnded);
             return true;
         }},
        {"input", 0, false, true, [](CSPClient &c, const Args &) { return c.RunInput(); }},
    };
    // i moves from command to command, past the arguments: for "setup h 443 u login" it goes 0, 4,
    // 5.
    for (std::size_t i = 0; i < arguments.size();) {
        const SCommand *found = nullptr;
        for (const SCommand &command : commands)
            if (arguments[i] == command.name)
                found = &command;
        // Must come before the iterators below are formed, since it proves the arguments exist:
        // "dial" as the last word gives 0 + 1 >= 1 and is refused.
        if (!found || i + found->argumentCount >= arguments.size())
            return false;
        const auto first = arguments.begin() + static_cast<std::ptrdiff_t>(i + 1);
        const auto last = first + static_cast<std::ptrdiff_t>(found->argumentCount);
        // Digits only and at most six, so the std::stol and std::stoul calls in the table can
        // neither throw nor overflow. A minus sign is refused as well.
        if (found->numeric && (first->empty() || first->size() > 6 ||
                               first->find_first_not_of("0123456789") != std::string::npos))
            return false;
        steps.push_back({found, {first, last}});
        i += 1 + found->argumentCount;
    }
    return true;
}

// Harmless after Run has disconnected, because Disconnect clears what it gives back.
CSPClient::~CSPClient() { Disconnect(); }

int CSPClient::Run(const std::vector<std::string> &arguments)
{
    std::vector<SStep> steps;
    // The whole list is parsed first, so a mistake in the last word means that no command has had
    // any effect.
    if (!Parse(arguments, steps))
        return 2;
    bool allRan = true;
    for (const SStep &step : steps) {
        // A failed connection is the one failure that ends the list early.
        if (step.command->needsObject && !m_object && !Connect())
            return 1;
        // RunStep stands left of && so that a step still runs after an earlier one failed.
        allRan = RunStep(step) && allRan;
    }
    Disconnect();
    return allRan ? 0 : 1;
}

bool CSPClient::RunStep(const SStep &step) { return step.command->run(*this, step.arguments); }

// On success m_object and m_sink each hold a reference until Disconnect; on failure both are null
// again.
bool CSPClient::Connect()
{
    std::string installation;
    int logCapBytes = 0, logLevel = 0;
    bool trafficLog = false;
    GetBaseDirectoryAndLogSettings("QX Vistrel", installation, logCapBytes, logLevel, trafficLog);
    SetBaseDirectory(installation);
    const HRESULT hr = CoCreateInstance(CLSID_QXSPProxy, nullptr, CLSCTX_LOCAL_SERVER, IID_IQXSP,
                                        reinterpret_cast<void **>(&m_object));
    if (FAILED(hr) || !m_object) {
        m_out << "failed create " << Hex(hr) << std::endl;
        m_object = nullptr;
        return false;
    }
    // Fetched before the sink is advised, because OnEvent compares each shown page with this
    // cookie.
    m_object->GetHTMLDisplayCookie(&m_cookie);
    const DWORD thread = GetCurrentThreadId();
    // The second callback only posts CatchUp to this thread, so unadvising and advising again
    // happen from the message loop and not inside the sink's callback.
    auto *sink = new qxsp_test::CEventSink([this](DISPID dispid, const std::string &line) { OnEvent(dispid, line); },
                                           [this, thread] { PostThreadTask(thread, [this] { CatchUp(); }); });
    m_sink = sink;
    // m_adviseCookie identifies this event connection and is needed to end it; m_cookie is the
    // unrelated number that marks this client's pages.
    const HRESULT advised = AtlAdvise(m_object, m_sink, DIID__IQXSPEvents, &m_adviseCookie);
    if (FAILED(advised)) {
        m_out << "failed advise " << Hex(advised) << std::endl;
        Disconnect();
        return false;
    }
    // Printed once advised, so that every event from here on is printed.
    m_out << "cookie " << m_cookie << std::endl;
    return true;
}

void CSPClient::CatchUp()
{
    // The task was posted, so Disconnect may have run before its turn comes.
    if (!m_object)
        return;
    m_out << "dropped" << std::endl;
    // The server keeps the dropped sink's slot until it is unadvised.
    AtlUnadvise(m_object, DIID__IQXSPEvents, m_adviseCookie);
    // Zero tells Disconnect that there is nothing to unadvise, should the new advise fail.
    m_adviseCookie = 0;
    if (!Report("advise", AtlAdvise(m_object, m_sink, DIID__IQXSPEvents, &m_adviseCookie)))
        return;
    // Comes after the new advise, so that the sink is there for the events the update brings.
    // Failures in this method are printed but do not change Run's result.
    Report("update", m_object->RequestFullUpdate());
    ListCalls();
}

// Unadvises while the object is still held, then releases the sink and last the object. Clearing
// each member makes a second call do nothing.
void CSPClient::Disconnect()
{
    if (m_object && m_adviseCookie)
        AtlUnadvise(m_object, DIID__IQXSPEvents, m_adviseCookie);
    m_adviseCookie = 0;
    if (m_sink)
        m_sink->Release();
    m_sink = nullptr;
    if (m_object)
        m_object->Release();
    m_object = nullptr;
}

template <class Done> bool CSPClient::Pump(unsigned milliseconds, Done done)
{
    // Tested before any waiting, so something that has already happened succeeds even with a time
    // of zero.
    if (done())
        return true;
    if (milliseconds == 0)
        return false;
    // Without a window the timer posts WM_TIMER to the thread itself, which wakes GetMessage when
    // nothing else arrives.
    const UINT_PTR timer = SetTimer(nullptr, 0, milliseconds, nullptr);
    bool finished = false;
    MSG message;
    // done is tested again only after a message, so a thread that changes what it looks at must
    // also post one, as WatchInput's reader does. WM_QUIT (0) and an error (-1) end the wait with
    // false.
    while (!(finished = done()) && GetMessage(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == timer)
            break;
        TranslateMessage(&message);
        DispatchMessage(&message);
    }
    KillTimer(nullptr, timer);
    return finished;
}

void CSPClient::OnEvent(DISPID dispid, const std::string &line)
{
    m_out << "event " << line << std::endl;
    const std::size_t space = line.find(' ');
    const std::string arguments = space == std::string::npos ? "" : line.substr(space + 1);
    if (dispid == DISPID_OnSessionStateChanged) {
        // Needs arguments that begin with a number, since std::stol throws otherwise.
        m_states.push_back(std::stol(arguments));
        if (m_states.back() == SP_LOGGED_IN)
            CreateUserProfileFolder();
    } else if (dispid == DISPID_OnShowHTML) {
        // The cookie follows the last bar. With m_cookie 7, "dir/page.html|7" prints that page,
        // while "dir/page.html|8" belongs to another client and gets only its event line.
        const std::size_t bar = arguments.rfind('|');
        if (bar != std::string::npos && arguments.substr(bar + 1) == std::to_string(m_cookie))
            PrintPage(arguments.substr(0, bar));
    }
}

void CSPClient::CreateUserProfileFolder()
{
    // Asked while the server waits for this event: it serves the call meanwhile.
    BSTR name = nullptr;
    const HRESULT hr = m_object->GetUserName(&name);
    const std::string user = SUCCEEDED(hr) ? BstrToUtf8(name) : "";
    // SysFreeString ignores null, so this holds for a failed call too.
    SysFreeString(name);
    if (!CreateProfileFolder(user))
        m_out << "failed profile " << Hex(hr) << std::endl;
}

void CSPClient::PrintPage(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream html;
    html << file.rdbuf();
    // Counted even if the file cannot be read; the text line is then empty, and "wait-page" is
    // still satisfied.
    ++m_pages;
    m_out << "page " << path << std::endl;
    m_out << "text " << VisibleText(html.str()) << std::endl;
}

bool CSPClient::Report(const std::string &command, HRESULT hr)
{
    // Success codes other than S_OK, such as S_FALSE, count as success and print nothing.
    if (FAILED(hr))
        m_out << "failed " << command << " " << Hex(hr) << std::endl;
    return SUCCEEDED(hr);
}

bool CSPClient::ListCalls()
{
    SAFEARRAY *array = nullptr;
    const HRESULT hr = m_object->GetCurrentCalls(&array);
    if (!Report("calls", hr))
        return false;
    SCallInfo *calls = nullptr;
    ULONG count = 0;
    // A null array is not an error: nothing is listed and "calls 0" is printed. The strings belong
    // to the array and are not freed one by one.
    if (array && SUCCEEDED(SafeArrayAccessData(array, reinterpret_cast<void **>(&calls)))) {
        count = array->rgsabound[0].cElements;
        for (ULONG i = 0; i < count; ++i)
            m_out << "call " << BstrToUtf8(calls[i].bstrCallID) << "|" << calls[i].eCallState << "|"
                  << BstrToUtf8(calls[i].bstrName) << "|" << BstrToUtf8(calls[i].bstrPhoneNumber) << "|"
                  << calls[i].lPersonality << std::endl;
        // Has to precede SafeArrayDestroy, which refuses an array whose data is still locked.
        SafeArrayUnaccessData(array);
    }
    SafeArrayDestroy(array);
    m_out << "calls " << count << std::endl;
    return true;
}

bool CSPClient::WatchInput()
{
    // One reader at most, as two would split the lines of standard input between them.
    if (m_watchingInput)
        return false;
    m_watchingInput = true;
    // Taken here because inside the lambda it would be the reader's own id.
    const DWORD mainThread = GetCurrentThreadId();
    // Never joined: it may still wait on standard input when the program ends.
    std::thread([mainThread] {
        for (std::string line; std::getline(std::cin, line);) {
            {
                std::lock_guard lock(Input().lock);
                Input().lines.push_back(std::move(line));
            }
            // The task does nothing; its arrival makes GetMessage return, so that Pump tests its
            // condition again. The lock is already released by then.
            PostThreadTask(mainThread, [] {});
        }
        {
            std::lock_guard lock(Input().lock);
            Input().ended = true;
        }
        PostThreadTask(mainThread, [] {});
    }).detach();
    return true;
}

bool CSPClient::RunInput()
{
    WatchInput();
    bool allRan = true;
    for (;;) {
        const std::optional<std::string> line = TakeInputLine();
        if (!line) {
            // The reader queues every line before it marks the end.
            if (InputEnded())
                return allRan;
            // Serves the events meanwhile; a quiet spell is no reason to stop.
            Pump(testing_support::ScaledMs(kWaitMs), InputReady);
            continue;
        }
        // The command's name, then the rest of the line as its one argument ("search Ann Smith").
        const std::size_t blank = line->find(' ');
        // Without a blank the whole line is the command. "search Ann Smith" becomes "search" and
        // "Ann Smith"; an empty line becomes one empty word, which Parse refuses.
        std::vector<std::string> words{line->substr(0, blank)};
        if (blank != std::string::npos)
            words.push_back(line->substr(blank + 1));
        std::vector<SStep> steps;
        // A line must be exactly one command: "login logout" parses as two steps and fails.
        // "input" is refused so that the loop cannot start itself again. The size test also guards
        // steps[0].
        const bool ran = Parse(words, steps) && steps.size() == 1 &&
                         std::string_view(steps[0].command->name) != "input" && RunStep(steps[0]);
        m_out << (ran ? "done " : "failed ") << *line << std::endl;
        allRan = allRan && ran;
    }
}

} // namespace qx_sp_client
