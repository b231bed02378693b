#pragma once
// Window messages registered by name. The first registration of a name gives the next free id
// from 0xC000 up; every later registration of the same name in the process gives the same id.
// Names are compared as Windows compares them, without regard to letter case (ASCII letters; the
// system registers ASCII names only).

#include "platform/win/Types.h"

#include <string>

constexpr UINT kFirstRegisteredMessage = 0xC000;
constexpr UINT kLastRegisteredMessage = 0xFFFF;

// The id of the message `name`; 0 for a null or empty name, or when all ids are taken.
// Safe to call from any thread.
UINT RegisterWindowMessage(LPCSTR name);

// The name `id` was first registered under, as written then; false for an id never registered.
bool RegisteredMessageName(UINT id, std::string *name);
