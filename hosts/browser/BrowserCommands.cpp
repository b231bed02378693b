/*
 * Parses one command line word by word, calls the matching host operation and returns its answer
 * lines. The small lambdas in Run share one stream, so each consumes the words it reads and their
 * order in a condition is the order of the arguments. A condition that fails halfway falls through
 * the remaining branches, whose command names differ, to the error answer at the end. Commands
 * with nothing to report return an empty list.
 */
#include "hosts/browser/BrowserCommands.h"

#include "hosts/browser/BrowserFiles.h"

#include "platform/ui/Messages.h"

#include <cstdio>
#include <optional>
#include <sstream>

namespace browser_host {

namespace {

std::string Hex(const std::vector<std::uint8_t> &bytes)
{
    std::string text;
    for (const std::uint8_t byte : bytes) {
        // Two hex digits and the terminating null; byte 10 becomes "0a".
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

std::optional<UINT> KeyMessage(const std::string &name)
{
    if (name == "keydown")
        return WM_KEYDOWN;
    if (name == "keyup")
        return WM_KEYUP;
    if (name == "char")
        return WM_CHAR;
    return std::nullopt;
}

} // namespace

std::vector<std::string> CBrowserCommands::Run(int lineNumber, const std::string &line)
{
    std::istringstream words(line);
    std::string command;
    words >> command;
    int window = 0;
    std::vector<std::string> out;
    const auto error = std::vector<std::string>{"error: line " + std::to_string(lineNumber) + ": " + line};
    // Consumes the window number, so it has to stand after the command comparison: && then keeps
    // the other branches from eating words.
    auto openWindow = [&] { return (words >> window) && m_host.Window(window) != nullptr; };
    auto clsid = [&]() -> std::optional<CLSID> {
        std::string text;
        return (words >> text) ? GuidFromString(text) : std::nullopt;
    };
    // True when the line has nothing left.
    auto end = [&] {
        std::string extra;
        return !(words >> extra);
    };
    // Takes the remainder of the line with its inner spaces, without the leading ones. With
    // nothing left it gives an empty string, which navigate answers as an error.
    auto rest = [&] {
        std::string text;
        std::getline(words >> std::ws, text);
        return text;
    };

    if (command == "open" && end()) {
        out.push_back("window " + std::to_string(m_host.OpenWindow()));
    } else if (command == "close" && openWindow() && end()) {
        m_host.CloseWindow(window);
    } else if (command == "minimise" && openWindow() && end()) {
        m_host.Minimise(window);
    } else if (command == "restore" && openWindow() && end()) {
        m_host.Restore(window);
    } else if (command == "navigate" && openWindow()) {
        const std::string url = rest();
        if (url.empty())
            return error;
        out.push_back(HResultText(m_host.Navigate(window, url)));
    } else if ((command == "show" || command == "hide") && openWindow()) {
        const auto band = clsid();
        if (!band || !end())
            return error;
        out.push_back(HResultText(m_host.ShowBand(window, *band, command == "show")));
    } else if (command == "focus" && openWindow()) {
        const auto band = clsid();
        if (!band || !end())
            return error;
        out.push_back(HResultText(m_host.FocusBand(window, *band)));
    } else if (command == "key" && openWindow()) {
        std::string name;
        unsigned code = 0;
        words >> name >> code;
        const auto message = KeyMessage(name);
        // The stream is tested before end() is called, because end() succeeds by making a read
        // fail and so leaves the stream in a failed state. A missing or non-numeric code is caught
        // by !words, an unknown key name by the empty message. "key 1 keydown 9" passes and sends
        // WM_KEYDOWN with 9.
        if (!message || !words || !end())
            return error;
        m_host.SendKey(window, *message, code);
    } else if (command == "layout" && openWindow() && end()) {
        for (const SLayoutBand &band : m_host.Layout(window)) {
            char text[160];
            // The casts make the arguments fit %ld whatever integer type the rectangle uses.
            std::snprintf(text, sizeof text, "band %s row %d rect %ld,%ld,%ld,%ld %s", GuidToString(band.clsid).c_str(),
                          band.row, static_cast<long>(band.rect.left), static_cast<long>(band.rect.top),
                          static_cast<long>(band.rect.right), static_cast<long>(band.rect.bottom),
                          band.visible ? "visible" : "hidden");
            out.push_back(text);
        }
    } else if (command == "navigations" && openWindow() && end()) {
        for (const SNavigation &each : m_host.Navigations(window))
            out.push_back(each.method + " " + each.url + " flags=" + std::to_string(each.flags) +
                          " target=" + each.targetFrame + " post=" + Hex(each.postData) + " headers=" + each.headers);
    } else if (command == "records" && end()) {
        out = m_host.Records();
    } else if (command == "advance") {
        // The clock moves only when the number is the last word, so "advance 100 ms" is an error
        // and leaves it alone.
        ULONGLONG milliseconds = 0;
        if (!(words >> milliseconds) || !end())
            return error;
        m_host.AdvanceClock(milliseconds);
    } else {
        return error;
    }
    return out;
}

} // namespace browser_host
