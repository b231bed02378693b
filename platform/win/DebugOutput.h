#pragma once
// The debugger channel: OutputDebugString appends its text as one line to the file that the
// environment variable QX_DEBUG_OUTPUT names (created with mode 0600), and writes nothing when the
// variable is not set, as when no debugger listens. Each call is one whole line, written under a
// lock in one append, so the lines of several threads never mix; a text that ends with a line
// feed gets no second one. A kernel32 function, so it has C linkage.

#include "platform/win/Types.h"

extern "C" {
void OutputDebugStringA(LPCSTR text);
void OutputDebugStringW(LPCWSTR text);
}

inline void OutputDebugString(LPCSTR text) { OutputDebugStringA(text); }
