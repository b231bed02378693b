#pragma once
// A bitmap of its own with the same size and pixels (the clipboard takes what it is given).

#include "platform/ui/Gdi.h"

// Null for a bitmap without pixels or a stale handle.
HBITMAP CopyBitmap(HBITMAP bitmap);
