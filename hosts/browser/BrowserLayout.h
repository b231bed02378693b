#pragma once
// The user's browser layout: which bands a new window holds, in order, and whether each is shown.
// It lives in the user's data folder ("standins/browser.layout", a line "{CLSID} shown" or
// "{CLSID} hidden" per band) so that it outlasts the browser process, as the browser keeps its
// toolbar layout per user. Before the first change every registered toolbar band is there and
// shown. ShowBrowserBar and the View menu change it; every window of the process shares it.

#include "platform/com/ComTypes.h"

#include <mutex>
#include <string>
#include <vector>

namespace browser_host {

struct SLayoutEntry {
    CLSID clsid;
    bool shown = true;
};

class CBrowserLayout {
public:
    CBrowserLayout();

    std::vector<SLayoutEntry> Entries() const;
    // Shows or hides the band, adding it at the end when the layout lacks it.
    void Set(const CLSID &clsid, bool shown);
    void Replace(const std::vector<SLayoutEntry> &entries);

private:
    std::vector<SLayoutEntry> Read() const;
    void Write(const std::vector<SLayoutEntry> &entries) const;

    std::string m_path;
    mutable std::mutex m_lock;
};

} // namespace browser_host
