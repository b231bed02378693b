/*
 * Builds and takes apart the one-line messages of a client process, and splits the acts sent to
 * it. Both directions share the same prefixes, and a line that does not fit its form completely is
 * parsed as kind Other instead of raising an error.
 */
#include "testing/desktop_session/ClientChannel.h"

#include <charconv>

namespace desktop_session {
namespace {

constexpr std::string_view kShown = "shown ";
constexpr std::string_view kDone = "done ";

// The number at the start of `text`, and what follows its one space; false when there is none.
template <class Number> bool TakeNumber(std::string_view &text, Number &number)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // A number at the very end of the text is refused, because a space must follow it. "3 ok"
    // gives 3 and leaves "ok"; on failure `text` stays as it was.
    if (error != std::errc() || end == text.data() + text.size() || *end != ' ')
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
    return true;
}

} // namespace

std::string ShownMessage(Clock::time_point at, const std::string &line)
{
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    return std::string(kShown) + std::to_string(nanoseconds) + " " + line;
}

std::string DoneMessage(int command, bool done)
{
    return std::string(kDone) + std::to_string(command) + (done ? " ok" : " failed");
}

SClientMessage ParseClientMessage(const std::string &text)
{
    SClientMessage message;
    std::string_view rest(text);
    if (text == kReadyMessage) {
        message.kind = SClientMessage::EKind::Ready;
    } else if (rest.starts_with(kShown)) {
        rest.remove_prefix(kShown.size());
        long long nanoseconds = 0;
        if (TakeNumber(rest, nanoseconds)) {
            message.kind = SClientMessage::EKind::Shown;
            message.at = Clock::time_point(
                std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nanoseconds)));
            message.line = std::string(rest);
        }
    } else if (rest.starts_with(kDone)) {
        rest.remove_prefix(kDone.size());
        // The command may already be filled in when the word after it does not fit, so callers
        // must check the kind before they use the other fields.
        if (TakeNumber(rest, message.command) && (rest == "ok" || rest == "failed")) {
            message.kind = SClientMessage::EKind::Done;
            message.done = rest == "ok";
        }
    }
    return message;
}

SClientAct ParseClientAct(const std::string &text)
{
    // Only the first space splits: "search two words" gives the verb "search" and the argument
    // "two words".
    const std::size_t space = text.find(' ');
    if (space == std::string::npos)
        return {text, ""};
    return {text.substr(0, space), text.substr(space + 1)};
}

} // namespace desktop_session
