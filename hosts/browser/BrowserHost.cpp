/*
 * Keeps the open windows in a map by number and forwards operations to them. m_lock guards the map
 * and the counter only: windows are made, called and closed outside it, so a slow window does not
 * block lookups of the others. An unknown number yields E_INVALIDARG, false, null or an empty
 * list, depending on the operation.
 */
#include "hosts/browser/BrowserHost.h"

#include "hosts/browser/BrowserFiles.h"

#include "platform/ui/Messages.h"

namespace browser_host {

CBrowserHost::CBrowserHost() { SetTimerClock(&m_clock); }

CBrowserHost::~CBrowserHost()
{
    // The map is emptied under the lock, but the windows are destroyed after it is released.
    std::map<int, std::unique_ptr<CBrowserWindow>> windows;
    {
        std::lock_guard lock(m_lock);
        windows.swap(m_windows);
    }
    windows.clear(); // each closes on its own thread
    // Comes after the windows are gone, since their timers run on m_clock, a member of this
    // object.
    SetTimerClock(nullptr);
}

int CBrowserHost::OpenWindow()
{
    int number = 0;
    {
        std::lock_guard lock(m_lock);
        // Numbers are not reused: after windows 1 and 2, closing 2 and opening again gives 3.
        // Until the emplace below, lookups of the new number find nothing.
        number = m_next++;
    }
    auto window = std::make_unique<CBrowserWindow>(number, m_layout);
    std::lock_guard lock(m_lock);
    m_windows.emplace(number, std::move(window));
    return number;
}

bool CBrowserHost::CloseWindow(int window)
{
    std::unique_ptr<CBrowserWindow> closing;
    {
        std::lock_guard lock(m_lock);
        const auto found = m_windows.find(window);
        if (found == m_windows.end())
            return false;
        // Taking the window out of the map first means a second close of the same number returns
        // false, and new lookups miss it while it shuts down.
        closing = std::move(found->second);
        m_windows.erase(found);
    }
    closing->Close();
    return true;
}

std::vector<int> CBrowserHost::Windows() const
{
    std::lock_guard lock(m_lock);
    std::vector<int> numbers;
    for (const auto &[number, window] : m_windows)
        numbers.push_back(number);
    return numbers;
}

CBrowserWindow *CBrowserHost::Window(int window) const
{
    std::lock_guard lock(m_lock);
    const auto found = m_windows.find(window);
    // The map keeps ownership; the pointer must not be used after CloseWindow for that number or
    // after the host is destroyed.
    return found == m_windows.end() ? nullptr : found->second.get();
}

HRESULT CBrowserHost::Navigate(int window, const std::string &url)
{
    CBrowserWindow *found = Window(window);
    return found ? found->Navigate(url) : E_INVALIDARG;
}

bool CBrowserHost::Minimise(int window)
{
    CBrowserWindow *found = Window(window);
    if (found)
        found->SetUserVisible(false);
    return found != nullptr;
}

bool CBrowserHost::Restore(int window)
{
    CBrowserWindow *found = Window(window);
    if (found)
        found->SetUserVisible(true);
    return found != nullptr;
}

HRESULT CBrowserHost::ShowBand(int window, const CLSID &clsid, bool show)
{
    CBrowserWindow *found = Window(window);
    return found ? found->ShowBandFromMenu(clsid, show) : E_INVALIDARG;
}

HRESULT CBrowserHost::FocusBand(int window, const CLSID &clsid)
{
    CBrowserWindow *found = Window(window);
    return found ? found->FocusBand(clsid) : E_INVALIDARG;
}

bool CBrowserHost::SendKey(int window, UINT message, WPARAM key)
{
    CBrowserWindow *found = Window(window);
    if (found)
        found->SendKey(message, key);
    return found != nullptr;
}

std::vector<SLayoutBand> CBrowserHost::Layout(int window) const
{
    CBrowserWindow *found = Window(window);
    // An empty list also stands for an unknown number, so it does not show that the window exists.
    return found ? found->Layout() : std::vector<SLayoutBand>{};
}

std::vector<SNavigation> CBrowserHost::Navigations(int window) const
{
    CBrowserWindow *found = Window(window);
    return found ? found->Navigations() : std::vector<SNavigation>{};
}

std::vector<std::string> CBrowserHost::Records() const { return Files().Records(); }

} // namespace browser_host
