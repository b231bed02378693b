#pragma once
// The lines between the desktop run and a client process (qx-desktop-client), one message a line.
// The run writes the user's acts ("click TAG", "type TAG|TEXT", "search TEXT", "pick-line N",
// "click-call-control N", "call EXPORT N"), numbered by their line from 1. The client answers each
// with "done N ok" or "done N failed" once it has done it, says "ready" once its host has started,
// and "shown T LINE" whenever a line LINE comes into what the client shows, T the time its process
// saw it on the steady clock (nanoseconds: CLOCK_MONOTONIC, which every process of the machine
// shares), so that the run measures from its action to the moment the client's process showed
// the effect.

#include <chrono>
#include <string>

namespace desktop_session {

using Clock = std::chrono::steady_clock;

inline constexpr const char *kReadyMessage = "ready";

std::string ShownMessage(Clock::time_point at, const std::string &line);
std::string DoneMessage(int command, bool done);

struct SClientMessage {
    enum class EKind { Other, Ready, Shown, Done };
    EKind kind = EKind::Other;
    std::string line;     // Shown
    Clock::time_point at; // Shown
    int command = 0;      // Done
    bool done = false;    // Done
};

SClientMessage ParseClientMessage(const std::string &text);

// An act as its verb and the rest of the line ("type", "TAG|TEXT").
struct SClientAct {
    std::string verb;
    std::string argument;
};
SClientAct ParseClientAct(const std::string &text);

} // namespace desktop_session
