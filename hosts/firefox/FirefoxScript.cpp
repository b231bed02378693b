/*
 * Turns script lines into steps and runs each one on the host before the next line is read. Parse
 * splits a line into words and hands them to ParseCall, which checks them against the export's
 * parameter codes, or to ParseCommand, which checks them against kCommands. RunStep relies on
 * those checks and tests neither the export pointer nor the ranges again. Run stops at the first
 * failure, so the steps of earlier lines have already taken effect when a later line turns out
 * malformed.
 */
#include "hosts/firefox/FirefoxScript.h"

#include "hosts/firefox/ScriptText.h"
#include "platform/win/TextConversion.h"

#include <cstdint>
#include <istream>
#include <ostream>

namespace firefox_host {
namespace {

// A number of a line within [low, high]; false with `error` naming what it should be.
bool Number(const std::string &word, int low, int high, const std::string &what, int &number, std::string &error)
{
    const auto parsed = ParseNumber(word);
    // The empty result is tested first because dereferencing it would be undefined. On failure
    // `number` keeps its old value: "close 17" gives "a window must be a number from 1 to 16, not
    // "17"".
    if (!parsed || *parsed < low || *parsed > high) {
        error = what + " must be a number from " + std::to_string(low) + " to " + std::to_string(high) + ", not \"" +
                word + "\"";
        return false;
    }
    number = *parsed;
    return true;
}

bool ParseCall(const std::vector<std::string> &words, SScriptStep &step, std::string &error)
{
    step.exported = words.size() > 1 ? FindExport(words[1]) : nullptr;
    if (!step.exported) {
        error = words.size() > 1 ? "unknown export " + words[1] : "call names no export";
        return false;
    }
    const std::string name(step.exported->name);
    if (!step.exported->call) {
        error = name + " cannot be called from a script";
        return false;
    }
    const std::size_t count = ScriptArgumentCount(*step.exported);
    // FindExport has succeeded, so there are at least two words and the subtraction cannot wrap.
    // The line call RequestSearch "ann lee" 2 has four words, which leaves two arguments.
    if (words.size() - 2 != count) {
        error = name + " takes " + std::to_string(count) + (count == 1 ? " argument" : " arguments");
        return false;
    }
    std::size_t word = 2;
    // Only the codes n, t and w use up a word of the line; at another code `word` stays put, so
    // the next script argument still lines up with its parameter.
    for (const char code : step.exported->parameters) {
        SArgument argument;
        if (code == 't')
            argument.text = Utf8ToUtf16(words[word]);
        else if (code == 'n' && !Number(words[word], INT32_MIN, INT32_MAX, "an argument", argument.number, error))
            return false;
        else if (code == 'w' && !Number(words[word], 0, kMaxWindows, "a callback's window", argument.number, error))
            return false;
        if (code == 'n' || code == 't' || code == 'w') {
            step.arguments.push_back(argument);
            ++word;
        }
    }
    return true;
}

// The commands other than "call": their words after the command, and how each is read.
struct SCommand {
    const char *name;
    SScriptStep::EKind kind;
    std::size_t least; // words after the command
    std::size_t most;
};
// "call" is absent because its argument count depends on the export. These bounds let ParseCommand
// index `words` without further tests, so `least` has to cover each word that a case reads
// unconditionally.
constexpr SCommand kCommands[] = {
    {"window", SScriptStep::EKind::Window, 0, 1},   {"close", SScriptStep::EKind::Close, 1, 1},
    {"expect", SScriptStep::EKind::Expect, 2, 3},   {"wait", SScriptStep::EKind::Wait, 1, 1},
    {"keepalive", SScriptStep::EKind::KeepAlive, 1, 1}, {"unload", SScriptStep::EKind::Unload, 0, 0},
};

bool ParseCommand(const SCommand &command, const std::vector<std::string> &words, SScriptStep &step,
                  std::string &error)
{
    const std::size_t given = words.size() - 1;
    if (given < command.least || given > command.most) {
        error = std::string(command.name) + " takes " + std::to_string(command.least) +
                (command.most > command.least ? " to " + std::to_string(command.most) : "") + " arguments";
        return false;
    }
    step.kind = command.kind;
    switch (command.kind) {
    case SScriptStep::EKind::Window:
        // A bare "window" registers one callback; "window 0" is accepted too and registers none.
        step.number = 1;
        return given == 0 || Number(words[1], 0, kMaxWindows, "the number of callbacks", step.number, error);
    case SScriptStep::EKind::Close:
        return Number(words[1], 1, kMaxWindows, "a window", step.number, error);
    case SScriptStep::EKind::Expect:
        // Without a text word `text` stays none, which matches the event whatever its text.
        step.event = words[2];
        if (given == 3)
            step.text = Utf8ToUtf16(words[3]);
        return Number(words[1], 1, kMaxWindows, "a window", step.number, error);
    case SScriptStep::EKind::Wait:
    case SScriptStep::EKind::KeepAlive:
        return Number(words[1], 0, INT32_MAX, "a time in milliseconds", step.number, error);
    default:
        return true;
    }
}

} // namespace

bool CFirefoxScript::Parse(const std::string &line, std::optional<SScriptStep> &step, std::string &error)
{
    // Clearing first keeps an earlier line's step from passing as this one's: true with no step is
    // how Run learns that a line is to be skipped.
    step.reset();
    std::vector<std::string> words;
    if (!SplitWords(line, words, error))
        return false;
    if (words.empty() || words[0].starts_with("#"))
        return true;
    SScriptStep parsed;
    bool good = false;
    if (words[0] == "call") {
        good = ParseCall(words, parsed, error);
    } else {
        const SCommand *command = nullptr;
        for (const SCommand &each : kCommands)
            if (words[0] == each.name)
                command = &each;
        if (!command)
            error = "unknown command " + words[0];
        good = command && ParseCommand(*command, words, parsed, error);
    }
    if (good)
        step = std::move(parsed);
    return good;
}

int CFirefoxScript::Run(std::istream &input, std::ostream &errors)
{
    int number = 0;
    for (std::string line; std::getline(input, line);) {
        ++number;
        std::optional<SScriptStep> step;
        std::string error;
        if (!Parse(line, step, error)) {
            errors << "line " << number << ": " << error << ": " << line << std::endl;
            return kMalformed;
        }
        if (!step)
            continue;
        try {
            RunStep(*step);
        } catch (const CHostError &failure) {
            errors << "line " << number << ": " << failure.what() << ": " << line << std::endl;
            return kStepFailed;
        }
    }
    return kPassed;
}

void CFirefoxScript::RunStep(const SScriptStep &step)
{
    // Return values are dropped: an export that returns a failure code, or an unload that leaves
    // the library in the process, does not fail the script. A step reports failure by throwing
    // CHostError.
    switch (step.kind) {
    case SScriptStep::EKind::Call:
        m_host.Call(*step.exported, step.arguments);
        break;
    case SScriptStep::EKind::Window:
        m_host.OpenWindow(step.number);
        break;
    case SScriptStep::EKind::Close:
        m_host.CloseWindow(step.number);
        break;
    case SScriptStep::EKind::Expect:
        if (!m_host.WaitForEvent(step.number, step.event, step.text, m_expectMilliseconds))
            throw CHostError("no event " + step.event + (step.text ? " " + QuoteText(step.text) : "") +
                             " reached window " + std::to_string(step.number) + " within " +
                             std::to_string(m_expectMilliseconds) + " ms");
        break;
    case SScriptStep::EKind::Wait:
        // Parsing admits only 0 to INT32_MAX here, so the cast to the unsigned DWORD cannot turn a
        // negative time into a very long one.
        m_host.Wait(static_cast<DWORD>(step.number));
        break;
    case SScriptStep::EKind::KeepAlive:
        m_host.KeepAlive(static_cast<DWORD>(step.number));
        break;
    case SScriptStep::EKind::Unload:
        m_host.Unload();
        break;
    }
}

} // namespace firefox_host
