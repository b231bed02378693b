#pragma once
// The mouse cursor of each thread: SetCursor replaces it and returns the one before; tests read
// any thread's (GetThreadCursor). Cursors themselves are image records (platform/image LoadCursor).

#include "platform/ui/Messages.h"

HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The cursor `threadId` last set (null if none).
HCURSOR GetThreadCursor(DWORD threadId);
// FALSE for a stale handle or one that is not a cursor; TRUE (nothing happens) for a system one.
BOOL DestroyCursor(HCURSOR cursor);
