#pragma once
// The library's manifest (resource 2) made the active activation context while a toolbar window is
// created, so that its controls are the common controls the manifest names. Best effort: only on
// the systems that know activation contexts (NT 5.1 and later 5.x, 6.x); kernel32's functions are
// looked up by name each time (kernel32 loaded and freed around each use); a missing function or
// a failed creation leaves nothing active and is not reported.

#include "platform/win/ActivationContext.h"

class CManifestActivation {
public:
    CManifestActivation();
    // Deactivates and releases what the constructor made.
    ~CManifestActivation();
    CManifestActivation(const CManifestActivation &) = delete;
    CManifestActivation &operator=(const CManifestActivation &) = delete;

    bool Activated() const { return m_activated; }

private:
    bool m_activated = false;
    ULONG_PTR m_cookie = 0;
    HANDLE m_context = kNoContext;
    static inline HANDLE const kNoContext = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
};
