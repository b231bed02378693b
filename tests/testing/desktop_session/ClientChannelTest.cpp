// The messages between the desktop run and a client's process: what the client writes is what the
// run reads, and anything else is no message.
#include "testing/desktop_session/ClientChannel.h"

#include <gtest/gtest.h>

namespace desktop_session {
namespace {

// Each message is made by the client's own writer and parsed again, so the two sides are held to
// one format.
TEST(ClientChannelTest, WhatAClientWritesIsReadBackWhole)
{
    const Clock::time_point at = Clock::now();
    // The line has spaces, brackets and a bar of its own, so everything after the time must be
    // kept unsplit.
    const SClientMessage shown =
        ParseClientMessage(ShownMessage(at, "lines box enabled [5551234 [Active] | Carol]"));
    EXPECT_EQ(shown.kind, SClientMessage::EKind::Shown);
    EXPECT_EQ(shown.at, at) << "the time the client's process took, to the nanosecond";
    EXPECT_EQ(shown.line, "lines box enabled [5551234 [Active] | Carol]");

    // An empty line is still a Shown message, whereas the next test has "shown 12", with nothing
    // after the number, as Other.
    const SClientMessage empty = ParseClientMessage(ShownMessage(at, ""));
    EXPECT_EQ(empty.kind, SClientMessage::EKind::Shown);
    EXPECT_EQ(empty.line, "");

    for (const bool done : {true, false}) {
        const SClientMessage answer = ParseClientMessage(DoneMessage(12, done));
        EXPECT_EQ(answer.kind, SClientMessage::EKind::Done);
        EXPECT_EQ(answer.command, 12);
        EXPECT_EQ(answer.done, done);
    }
    EXPECT_EQ(ParseClientMessage(kReadyMessage).kind, SClientMessage::EKind::Ready);
}

TEST(ClientChannelTest, ALineThatIsNoMessageIsNoneOfThem)
{
    // Near misses: a missing part, a word where a number belongs, an unknown outcome or text after
    // "ready". The last is other output a process may print.
    const char *const lines[] = {
        "",       "shown",        "shown 12",      "shown x12 line", "shown -",
        "done 3", "done 3 maybe", "done three ok", "ready now",      "AddressSanitizer: heap-use-after-free"};
    for (const char *line : lines)
        EXPECT_EQ(ParseClientMessage(line).kind, SClientMessage::EKind::Other) << line;
}

// The split is at the first space only, so later spaces and the bar stay in the argument. A verb
// alone, as "quit", has an empty argument.
TEST(ClientChannelTest, AnActIsItsVerbAndTheRestOfTheLine)
{
    const struct {
        const char *line, *verb, *argument;
    } cases[] = {
        {"click kiRo Services: LOGIN", "click", "kiRo Services: LOGIN"},
        {"type kiRo Call Control : PHONE NUM|5551234", "type", "kiRo Call Control : PHONE NUM|5551234"},
        {"search Ann", "search", "Ann"},
        {"quit", "quit", ""},
    };
    for (const auto &c : cases) {
        const SClientAct act = ParseClientAct(c.line);
        EXPECT_EQ(act.verb, c.verb) << c.line;
        EXPECT_EQ(act.argument, c.argument) << c.line;
    }
}

} // namespace
} // namespace desktop_session
