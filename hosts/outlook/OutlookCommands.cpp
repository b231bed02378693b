/*
 * Turns one line of a text script into a call on the host and the answer lines to print. Run reads
 * the command word, then tries each command in turn; the conditions read the arguments from the
 * same stream as they are tested. An empty answer means success without output, and a line that
 * matches no command or fails its checks comes back as an error with its number. The helpers above
 * Run split fields and format the ribbon.
 */
#include "hosts/outlook/OutlookCommands.h"

#include "hosts/outlook/OutlookFiles.h"

#include <cstdlib>
#include <sstream>

namespace outlook_host {

namespace {

// The fields of "A|B|C" in order.
std::vector<std::string> Fields(const std::string &text)
{
    std::vector<std::string> fields;
    std::istringstream stream(text);
    // Empty fields in the middle are kept, but nothing follows a final bar: "A||C" gives three
    // fields and "A|B|" gives two.
    for (std::string field; std::getline(stream, field, '|');)
        fields.push_back(field);
    return fields;
}

// Lists each tab, then its groups, each followed by its buttons. The label comes last on a line
// because it may contain spaces, as in "button b1 size=large enabled=1 image=32x32 Save all".
std::vector<std::string> RibbonLines(const std::vector<SRibbonTab> &tabs)
{
    std::vector<std::string> lines;
    for (const SRibbonTab &tab : tabs) {
        lines.push_back("tab " + tab.id + " " + tab.label);
        for (const SRibbonGroup &group : tab.groups) {
            lines.push_back("group " + group.id + " " + group.label);
            for (const SRibbonButton &button : group.buttons)
                lines.push_back("button " + button.id + " size=" + button.size + " enabled=" +
                                (button.enabled ? "1" : "0") + " image=" + std::to_string(button.imageWidth) +
                                "x" + std::to_string(button.imageHeight) + " " + button.label);
        }
    }
    return lines;
}

} // namespace

std::vector<std::string> COutlookCommands::Run(int lineNumber, const std::string &line)
{
    std::istringstream words(line);
    std::string command;
    words >> command;
    // Built from the untouched line, since the stream is used up by the parsing.
    const std::vector<std::string> error{"error: line " + std::to_string(lineNumber) + ": " + line};
    int number = 0;
    std::string word;
    // These helpers consume words from the stream, so their order in a condition is the order of
    // the arguments. The command name is tested first, and && stops there, so commands that do not
    // match read nothing.
    auto numbered = [&] { return static_cast<bool>(words >> number); };
    // True only when nothing but white space is left, which refuses extra arguments: "explorer 5"
    // fails here, matches no later command and ends as an error.
    auto end = [&] {
        std::string extra;
        return !(words >> extra);
    };
    auto oneWord = [&] { return (words >> word) && end(); };
    auto answer = [&](bool done) { return done ? std::vector<std::string>{} : error; };
    // The host's number must be above 0 to count as made; 1 gives "explorer 1", and 0 gives the
    // error.
    auto numberedAnswer = [&](const char *kind, int made) {
        return made > 0 ? std::vector<std::string>{std::string(kind) + " " + std::to_string(made)} : error;
    };

    // After quitting, only the records can still be read; a second "quit" is an error too.
    if (m_host.Quitted() && command != "records")
        return error;
    if (command == "explorer" && end())
        return numberedAnswer("explorer", m_host.OpenExplorer());
    if (command == "activate" && numbered() && end())
        return answer(m_host.ActivateExplorer(number));
    if (command == "deactivate" && numbered() && end())
        return answer(m_host.DeactivateExplorer(number));
    // Takes one or more ids after the number: "select 1 A B" selects A and B in explorer 1. With
    // no ids the host is not called.
    if (command == "select" && numbered()) {
        std::vector<std::string> ids;
        while (words >> word)
            ids.push_back(word);
        return answer(!ids.empty() && m_host.Select(number, ids) == S_OK);
    }
    if (command == "folder" && numbered() && oneWord())
        return answer(m_host.SwitchFolder(number, word) == S_OK);
    if (command == "preview" && numbered() && end())
        return answer(m_host.TogglePreview(number));
    if (command == "inspect" && oneWord())
        return numberedAnswer("inspector", m_host.OpenContactInspector(word));
    if (command == "mail" && oneWord()) {
        // An unknown form name gives an empty result and an error before any window is opened.
        const auto form = MailFormNamed(word);
        return form ? numberedAnswer("inspector", m_host.OpenMailInspector(*form)) : error;
    }
    if (command == "activate-inspector" && numbered() && end())
        return answer(m_host.ActivateInspector(number));
    if (command == "close-inspector" && numbered() && end())
        return answer(m_host.CloseInspector(number));
    if (command == "foreground" && (words >> word) && (word == "explorer" || word == "inspector") &&
        numbered() && end())
        return answer(m_host.Foreground(word == "inspector", number));
    if (command == "select-text" && (words >> word) && (word == "explorer" || word == "inspector") &&
        numbered()) {
        const bool inspector = word == "inspector";
        std::string text;
        // Skips the space after the number and takes the rest of the line, so the text may contain
        // spaces.
        std::getline(words >> std::ws, text);
        return answer(!text.empty() && (inspector ? m_host.SelectInInspector(number, text)
                                                  : m_host.SelectInPreview(number, text)));
    }
    if ((command == "click" || command == "type" || command == "pick" || command == "context-menu") &&
        (words >> word) && (word == "explorer" || word == "inspector") && numbered()) {
        const bool inspector = word == "inspector";
        // Handled before the fields are read, as it takes none; the host's lines are the answer.
        if (command == "context-menu")
            return end() ? m_host.OpenContextMenu(inspector, number) : error;
        std::string rest;
        std::getline(words >> std::ws, rest);
        // Splitting on bars alone lets names contain spaces: "click explorer 1 My Bar|Save" gives
        // "My Bar" and "Save".
        const std::vector<std::string> fields = Fields(rest);
        if (command == "click")
            return answer(fields.size() == 2 && m_host.ClickControl(inspector, number, fields[0], fields[1]));
        if (fields.size() != 3)
            return error;
        if (command == "type")
            return answer(m_host.TypeIntoControl(inspector, number, fields[0], fields[1], fields[2]));
        // Text that does not start with a number becomes 0 and is refused below, so choices count
        // from 1.
        const LONG index = std::atoi(fields[2].c_str());
        return answer(index > 0 && m_host.PickInControl(inspector, number, fields[0], fields[1], index));
    }
    if (command == "ribbon" && numbered() && end())
        return RibbonLines(m_host.RibbonTabs(number));
    if (command == "ribbon-click" && numbered() && oneWord())
        return answer(m_host.ClickRibbonButton(number, word));
    if (command == "add-frame" && (words >> word) && (word == "explorer" || word == "inspector") &&
        numbered()) {
        std::string text;
        std::getline(words >> std::ws, text);
        // The text may be empty here; the host decides what to do with it.
        return answer(m_host.AddFrameToView(word == "inspector", number, text));
    }
    if ((command == "freeze-preview" || command == "thaw-preview") && numbered() && end())
        return answer(m_host.FreezePreview(number, command == "freeze-preview"));
    // The answer is the result text, so a failed connection shows its HRESULT and not an error
    // line.
    if ((command == "disconnect" || command == "connect") && oneWord())
        return {HResultText(command == "connect" ? m_host.ConnectAddIn(word) : m_host.DisconnectAddIn(word))};
    if (command == "advance") {
        // Read into its own 64-bit variable, as the shared number is an int. The clock moves only
        // after the whole line has been checked.
        ULONGLONG milliseconds = 0;
        if (!(words >> milliseconds) || !end())
            return error;
        m_host.AdvanceClock(milliseconds);
        return {};
    }
    if (command == "records" && end())
        return Files().Records();
    if (command == "quit" && end()) {
        m_host.Quit();
        return {};
    }
    // Reached by unknown commands and by known ones whose arguments did not parse.
    return error;
}

} // namespace outlook_host
