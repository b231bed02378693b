// Measures how the Outlook add-in follows what the user selects, in the Outlook stand-in with the
// fake server process qx-fake-sp on a private session bus and the user logged in, on Outlook's
// main thread:
// - the "&Dial" item of the explorer's context menu: the preview pane shows a selected text and
//   the explorer's bars raise OnUpdate 500 times. Each OnUpdate reads the selection from the
//   preview pane's HTML view, which runs on a thread of its own: the view is asked for its
//   document by a message sent with a time limit, and the selection is read through calls to the
//   view thread;
// - the Dial Contact pop-up of the call-control bar: one contact with three numbers is selected
//   in the Contacts folder 500 times (SelectionChange).
// The floor is one SendMessageTimeoutA round trip from the main thread to the view thread, timed
// in the same run, and a plain GetFeatureAvailability round trip to the fake for each call to or
// from it that an update or a selection made (counted on the bus, BusCallCounter.h; none is
// expected); both figures are given as multiples of their floor. No goal is set for these. Run it
// without arguments.

#include "bench/BenchRun.h"
#include "bench/BusCallCounter.h"
#include "bench/FakeServerBench.h"
#include "bench/OutlookAddinBench.h"
#include "hosts/outlook/OutlookContactItem.h"
#include "hosts/outlook/OutlookExplorer.h"
#include "hosts/outlook/OutlookHost.h"

#include "testing/support/Deadline.h"
#include "testing/support/LibraryChecks.h"

#include "platform/outlook/OutlookContactStore.h"
#include "platform/outlook/OutlookWrappers.h"
#include "platform/ui/WindowQueries.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kUpdates = 500;
constexpr int kSelections = 500;
constexpr int kRoundTrips = 5000;
constexpr const char *kSelected = "Call 555 0100 after nine";
constexpr const char *kContactId = "01";
constexpr const char *kBusinessTag = "B555 0101";

using Clock = std::chrono::steady_clock;
using outlook_host::COutlookExplorer;
using outlook_host::COutlookHost;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The first explorer; on the main thread only.
COutlookExplorer &Explorer(COutlookHost &host)
{
    CComPtr<_Explorer> explorer = static_cast<_Application &>(host.Application()).ActiveExplorer();
    auto *shown = dynamic_cast<COutlookExplorer *>(explorer.p());
    if (!shown)
        throw std::runtime_error("Outlook shows no explorer");
    return *shown;
}

bool MenuDials(COutlookHost &host)
{
    const std::vector<std::string> shown = host.OpenContextMenu(false, 1);
    return std::count(shown.begin(), shown.end(), "&Dial") == 1;
}

// Milliseconds per OnUpdate of the explorer's bars, on the main thread.
double UpdateMs(COutlookHost &host)
{
    double ms = 0;
    host.Run([&] {
        outlook_host::COfficeCommandBars &bars = *Explorer(host).Bars();
        const auto start = Clock::now();
        for (int i = 0; i < kUpdates; ++i)
            bars.OpenContextMenu();
        ms = MsSince(start) / kUpdates;
    });
    return ms;
}

void StoreContact()
{
    using namespace platform::outlook;
    SStoredContact contact;
    contact.values[keEntryId] = kContactId;
    contact.values[keStoreEntryId] = "00AA";
    contact.values[keDisplayName] = "Ann Archer";
    contact.values[keBusinessPhone] = "555 0101";
    contact.values[keHomePhone] = "555 0102";
    contact.values[keMobilePhone] = "555 0103";
    if (!WriteContactStore({contact}))
        throw std::runtime_error("the contact was not stored");
}

// Whether a control of the bars, in their pop-ups too, carries `tag`; on the main thread only.
bool HasTag(CommandBarControls *controls, const _bstr_t &tag)
{
    for (LONG index = 1; index <= controls->GetCount(); ++index) {
        const CComPtr<CommandBarControl> control = controls->GetItem(index);
        CComPtr<CommandBarPopup> popup;
        control->QueryInterface(CommandBarPopup::Iid, reinterpret_cast<void **>(&popup));
        if (control->GetTag() == tag || (popup && HasTag(popup->GetControls(), tag)))
            return true;
    }
    return false;
}
bool ExplorerHasTag(COutlookExplorer &explorer, const char *tag)
{
    CommandBars &bars = *explorer.Bars();
    for (LONG index = 1; index <= bars.GetCount(); ++index)
        if (HasTag(bars.GetItem(index)->GetControls(), _bstr_t(tag)))
            return true;
    return false;
}

// Milliseconds per selection of the one contact, on the main thread.
double SelectionChangeMs(COutlookHost &host)
{
    double ms = 0;
    host.Run([&] {
        COutlookExplorer &explorer = Explorer(host);
        const CComPtr<outlook_host::COutlookContactItem> contact =
            outlook_host::FindStoredContact(kContactId);
        if (!contact)
            throw std::runtime_error("the contact is not in the store");
        const auto start = Clock::now();
        for (int i = 0; i < kSelections; ++i)
            explorer.Select({static_cast<_ContactItem *>(contact.p())});
        ms = MsSince(start) / kSelections;
        if (!ExplorerHasTag(explorer, kBusinessTag))
            throw std::runtime_error("the selection did not reach the Dial Contact buttons");
    });
    return ms;
}

// Milliseconds per SendMessageTimeoutA from the main thread to the preview pane's view thread.
double RoundTripMs(COutlookHost &host)
{
    double ms = 0;
    host.Run([&] {
        const HWND view = Explorer(host).PreviewView()->Window();
        const auto start = Clock::now();
        for (int i = 0; i < kRoundTrips; ++i) {
            DWORD_PTR answer = 0;
            if (!SendMessageTimeoutA(view, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer))
                throw std::runtime_error("the view did not answer");
        }
        ms = MsSince(start) / kRoundTrips;
    });
    return ms;
}

int Measure()
{
    bench_outlook::COutlookBenchSetUp setUp("qx-outlook-dial-items-bench");
    if (!setUp.Ready())
        return 1;
    testing_fake_sp::CFakeServerControl &control = setUp.Control();
    StoreContact();
    if (!control.Script("session 2\n").empty())
        throw std::runtime_error("the fake refused the script");
    bench_outlook::RegisterAddin(QX_OUTLOOK_ADDIN_LIBRARY);

    double updateMs = 0, selectionMs = 0, roundTripMs = 0;
    double updateHops = 0, selectionHops = 0;
    {
        COutlookHost host(COutlookHost::EMode::Running);
        if (!host.SelectInPreview(1, kSelected))
            throw std::runtime_error("the preview pane is hidden");
        // The user is logged in once the menu dials the selection.
        if (!testing_support::Eventually([&] { return MenuDials(host); }))
            throw std::runtime_error("the context menu shows no \"&Dial\"");
        bench_bus::CBusCallCounter counter(bench_fake_sp::FakeServerBusName());
        roundTripMs = RoundTripMs(host);
        long hops = counter.Calls();
        updateMs = UpdateMs(host);
        updateHops = static_cast<double>(counter.Calls() - hops) / kUpdates;
        hops = counter.Calls();
        selectionMs = SelectionChangeMs(host);
        selectionHops = static_cast<double>(counter.Calls() - hops) / kSelections;
        if (!MenuDials(host))
            throw std::runtime_error("the updates left more than one \"&Dial\"");
        host.Quit();
    }
    testing_support::CallLibraryExport(QX_OUTLOOK_ADDIN_LIBRARY, "DllUnregisterServer");
    const double serverRoundTripMs =
        bench_fake_sp::RoundTripsMs(control, kUpdates, keSPFAOLSearch) / kUpdates;
    const double updateFloor = roundTripMs + updateHops * serverRoundTripMs;
    const double selectionFloor = roundTripMs + selectionHops * serverRoundTripMs;

    std::printf("%-64s %9.4f ms\n", "SendMessageTimeoutA round trip to the preview pane's view thread",
                roundTripMs);
    std::printf("%-64s %9.4f ms   %6.2f x floor (%.4f ms: the view round trip and %.2f calls to and from "
                "the server)\n",
                "OnUpdate with the preview pane showing a selected text", updateMs, updateMs / updateFloor,
                updateFloor, updateHops);
    std::printf("%-64s %9.4f ms   %6.2f x floor (%.4f ms: the view round trip and %.2f calls to and from "
                "the server)\n",
                "SelectionChange of one contact", selectionMs, selectionMs / selectionFloor, selectionFloor,
                selectionHops);
    control.Release();
    return 0;
}

} // namespace

int main() { return bench_run::RunMeasure(Measure); }
