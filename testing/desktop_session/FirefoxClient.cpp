/*
 * Runs one window of the Firefox library in a host and reports what its toolbar elements show at
 * present. An event line from the host makes OnHostLine read that window's events again; Shows
 * reduces them to the latest line for each aspect of an element, and m_shown gets the whole list.
 * In the other direction, Act turns a "call" into a call of an exported function.
 */
#include "testing/desktop_session/FirefoxClient.h"

#include "platform/win/TextConversion.h"

#include <algorithm>
#include <cstdlib>

namespace desktop_session {
namespace {

constexpr const char *kFirefoxEventPrefix = "QX_Vst_Ent_Toolbar_FF-";
constexpr std::string_view kEventLine = "event ";

// The aspect of an element that an event's text gives: whether it is enabled, whether it is
// checked, or its value.
std::string EventAspect(const std::string &text)
{
    // Opposite texts share an aspect, so "Disabled" replaces "Enabled". The match is exact:
    // "enabled" counts as a value.
    if (text == "Enabled" || text == "Disabled")
        return "enabled";
    if (text == "checked" || text == "unchecked")
        return "checked";
    return "value";
}

} // namespace

CFirefoxClient::CFirefoxClient(const SClientLibraries &libraries, CShownLines::Report report)
    : m_shown(std::move(report)), m_firefox([this](const std::string &line) { OnHostLine(line); })
{
    m_firefox.Load(libraries.firefoxLibrary, false);
    m_window = m_firefox.OpenWindow();
}

CFirefoxClient::~CFirefoxClient()
{
    // Set first, so that events raised by the closing are not reported.
    m_ending = true;
    try {
        m_firefox.CloseWindow(m_window);
    } catch (const firefox_host::CHostError &) {
        // Not open: nothing to close.
    }
}

void CFirefoxClient::OnHostLine(const std::string &line)
{
    if (m_ending || !line.starts_with(kEventLine))
        return;
    // atoi gives 0 where no number follows "event ", and such a line is dropped.
    const int window = std::atoi(line.c_str() + kEventLine.size());
    if (window >= 1)
        m_shown.Show(Shows(window));
}

std::vector<std::string> CFirefoxClient::Shows(int window)
{
    std::vector<std::pair<std::string, std::string>> shown; // (element, line), in first-seen order
    for (const firefox_host::SToolbarEvent &event : m_firefox.EventsOf(window)) {
        std::string name = event.name;
        if (name.rfind(kFirefoxEventPrefix, 0) == 0)
            name.erase(0, std::char_traits<char>::length(kFirefoxEventPrefix));
        std::string text;
        // Line breaks become " | " because the channel to the run ends a message at each '\n'.
        for (const char each : event.text ? Utf16ToUtf8(*event.text) : std::string("null"))
            text += each == '\n' ? std::string(" | ") : std::string(1, each);
        const std::string element = name + " " + EventAspect(text);
        const std::string line = "event " + name + " " + text;
        const auto same = std::find_if(shown.begin(), shown.end(),
                                       [&](const auto &entry) { return entry.first == element; });
        // Events Dial "Enabled", Dial "42", Dial "Disabled" leave two lines: "event Dial
        // Disabled", then "event Dial 42".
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

bool CFirefoxClient::Act(const std::string &verb, const std::string &argument)
{
    const std::size_t space = argument.find(' ');
    if (verb != "call" || space == std::string::npos)
        return false;
    try {
        // For "Dial 2" this calls Dial with 2; text that is no number gives 0.
        m_firefox.Call(argument.substr(0, space), {{std::atoi(argument.c_str() + space + 1), {}}});
        return true;
    } catch (const firefox_host::CHostError &) {
        return false;
    }
}

} // namespace desktop_session
