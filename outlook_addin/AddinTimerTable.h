#pragma once
// The process's table of live add-in objects by timer id. The add-in's 2-second timer carries the
// id the table gave it rather than the object's address, so a tick that arrives after the object
// went finds nothing instead of a freed object. Ids start at 1 and are never given twice.

#include "platform/win/Types.h"

class CkiRoOLAddin;

class AddinTimerTable {
public:
    static UINT_PTR Add(CkiRoOLAddin *addin);
    static void Remove(UINT_PTR id);
    // The object of `id`, or null once it was removed (or never added).
    static CkiRoOLAddin *Find(UINT_PTR id);
};
