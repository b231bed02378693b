#include "tests/hosts/browser/BrowserHostFixture.h"

#include "platform/com/CoApi.h"
#include "testing/support/Deadline.h"
#include "platform/com/SafeArray.h"
#include "platform/sync/Waitable.h"
#include "platform/ui/Messages.h"

#include <functional>

namespace {

// Runs `body` on a thread of its own in the process's multithreaded apartment and waits for it.
void OnWorker(const std::function<void()> &body)
{
    // The body is captured by reference, which holds because the function waits for the thread
    // before it returns. COM pointers local to the body are released when it returns, so before
    // CoUninitialize; one kept beyond the body would outlive the apartment. An ASSERT inside a
    // body leaves only that body, not the test.
    HANDLE worker = StartThread([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        body();
        CoUninitialize();
    });
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
}

// A VT_ARRAY | VT_UI1 VARIANT of the bytes.
CComVariant PostData(const std::vector<std::uint8_t> &bytes)
{
    CComVariant data;
    // Setting vt together with parray hands the array to the variant, which destroys it when
    // cleared.
    data.vt = VT_ARRAY | VT_UI1;
    data.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    void *items = nullptr;
    SafeArrayAccessData(data.parray, &items);
    std::copy(bytes.begin(), bytes.end(), static_cast<std::uint8_t *>(items));
    // The array must be unlocked before the variant is cleared, since a locked SAFEARRAY can't be
    // destroyed.
    SafeArrayUnaccessData(data.parray);
    return data;
}

// The window's browser as a worker has it: unmarshalled from a stream.
CComPtr<IWebBrowser2> Unmarshal(IStream *stream)
{
    CComPtr<IWebBrowser2> browser;
    // The call releases the stream as well, so a stream serves for one unmarshalling and the
    // caller must not release it again. EXPECT is used because ASSERT can't be used in a function
    // that returns a value.
    EXPECT_EQ(CoGetInterfaceAndReleaseStream(stream, IWebBrowser2::Iid, reinterpret_cast<void **>(&browser)), S_OK);
    return browser;
}

// One worker makes the same call twice, through the marshalled pointer and then straight on the
// object. The first must arrive with its five arguments intact and the second must be refused
// without leaving a navigation behind.
TEST_F(BrowserHostTest, Navigate2FromAWorkerRunsOnTheWindowsThreadWithItsPostData)
{
    const int window = Host().OpenWindow();
    const DWORD thread = Host().Window(window)->ThreadId();
    IStream *stream = nullptr;
    ASSERT_EQ(Host().Window(window)->MarshalBrowser(&stream), S_OK);

    // Both results start at the value the test doesn't expect, so a body that never ran fails the
    // checks below.
    HRESULT marshalled = E_FAIL;
    HRESULT raw = S_OK;
    OnWorker([&] {
        CComPtr<IWebBrowser2> browser = Unmarshal(stream);
        CComVariant url("https://portal.example/login");
        CComVariant flags(LONG(4));
        CComVariant target("_self");
        // The 0 in the middle and the 0xFF at the end show up a path that treats the bytes as
        // text: cut at the zero, the data would be 3 bytes long instead of 5.
        CComVariant post = PostData({'a', '=', 1, 0, 0xFF});
        CComVariant headers("Content-Type: application/x-www-form-urlencoded\r\n");
        marshalled = browser->Navigate2(&url, &flags, &target, &post, &headers);
        // The same call through the object itself, from the wrong thread.
        raw = Host().Window(window)->RawBrowser()->Navigate2(&url, nullptr, nullptr, nullptr, nullptr);
    });
    EXPECT_EQ(marshalled, S_OK);
    EXPECT_EQ(raw, RPC_E_WRONG_THREAD);
    // The window's document has the address, on the window's thread.
    std::string documentUrl;
    // The raw pointer is usable here because the body runs on the window's own thread. If an
    // ASSERT inside fails, only the body ends; documentUrl stays empty and the comparison after it
    // fails too.
    Host().Window(window)->Run([&] {
        CComPtr<IDispatch> document;
        CComPtr<IHTMLDocument2> html;
        BSTR text = nullptr;
        ASSERT_EQ(Host().Window(window)->RawBrowser()->get_Document(&document), S_OK);
        ASSERT_EQ(document.QueryInterface(&html), S_OK);
        ASSERT_EQ(html->get_url(&text), S_OK);
        // The text is copied out before the BSTR is freed; get_url leaves the string to its
        // caller.
        documentUrl = BstrToUtf8(text);
        SysFreeString(text);
    });
    EXPECT_EQ(documentUrl, "https://portal.example/login");

    const auto navigations = Host().Navigations(window);
    // This has to be an ASSERT, since the lines below index the first navigation. One entry, not
    // two, shows that the refused call was not listed.
    ASSERT_EQ(navigations.size(), 1u) << "the raw call did nothing";
    EXPECT_EQ(navigations[0].method, "Navigate2");
    EXPECT_EQ(navigations[0].url, "https://portal.example/login");
    EXPECT_EQ(navigations[0].flags, 4);
    EXPECT_EQ(navigations[0].targetFrame, "_self");
    EXPECT_EQ(navigations[0].postData, (std::vector<std::uint8_t>{'a', '=', 1, 0, 0xFF}));
    EXPECT_EQ(navigations[0].headers, "Content-Type: application/x-www-form-urlencoded\r\n");
    EXPECT_NE(Find(BrowserRecords(), "window 1: wrong thread: Navigate2"), -1);

    // The events reached the band's sink on the window's thread, in the browser's order.
    const auto calls = BandCallsOn(thread);
    const long begin = Find(calls, "event " + std::to_string(DISPID_DOWNLOADBEGIN));
    const long navigated = Find(calls, "event " + std::to_string(DISPID_NAVIGATECOMPLETE2));
    const long complete = Find(calls, "event " + std::to_string(DISPID_DOCUMENTCOMPLETE));
    // Only the first position needs this check. A missing begin would be -1 and pass as less than
    // navigated, but a missing later event fails by itself: with begin at 5 and navigated at -1, 5
    // < -1 is false.
    ASSERT_NE(begin, -1);
    EXPECT_LT(begin, navigated);
    EXPECT_LT(navigated, complete);
}

// The band's sink must get one event for the minimising and one for the restoring, hence the count
// of 2. The browser's own records tell the two apart and give their order.
TEST_F(BrowserHostTest, MinimiseAndRestoreFireWindowStateChanged)
{
    const int window = Host().OpenWindow();
    ASSERT_TRUE(Host().Minimise(window));
    ASSERT_TRUE(Host().Restore(window));
    EXPECT_EQ(Count(BandCallsOn(Host().Window(window)->ThreadId()), "event " + std::to_string(DISPID_WINDOWSTATECHANGED)),
              2);
    const auto records = BrowserRecords();
    EXPECT_LT(Find(records, "window 1: WindowStateChanged minimised"), Find(records, "window 1: WindowStateChanged visible"));
}

// Three keys go through the three possible routes: no band has the focus, the focused band takes
// the key, and the focused band is asked but passes it on. Codes appear in decimal in the records,
// so 'A' is 65, 'B' is 66 and 'c' is 99.
TEST_F(BrowserHostTest, KeysGoToTheFocusedBandFirstAndWhatItLeavesToTheHost)
{
    const int window = Host().OpenWindow();
    const DWORD thread = Host().Window(window)->ThreadId();
    const std::string band = GuidToString(CLSID_TestBand);

    ASSERT_TRUE(Host().SendKey(window, WM_KEYDOWN, 'A'));
    EXPECT_EQ(Find(BandCallsOn(thread), "TranslateAcceleratorIO"), -1) << "no band has the focus yet";
    EXPECT_NE(Find(BrowserRecords(), "window 1: WM_KEYDOWN 65 to host"), -1);

    ASSERT_EQ(Host().FocusBand(window, CLSID_TestBand), S_OK);
    EXPECT_NE(Find(BandCallsOn(thread), "UIActivateIO TRUE"), -1);
    EXPECT_NE(Find(BrowserRecords(), "window 1: OnFocusChangeIS " + band + " gained"), -1);

    ASSERT_TRUE(Host().SendKey(window, WM_KEYDOWN, 'B'));
    // Checking the last line on the thread, and not just its presence, shows that nothing else
    // reached the band after the key. 0x100 is WM_KEYDOWN, and 0x102 below is WM_CHAR.
    EXPECT_EQ(BandCallsOn(thread).back(), "TranslateAcceleratorIO 0x100 66");
    EXPECT_NE(Find(BrowserRecords(), "window 1: WM_KEYDOWN 66 taken by " + band), -1);

    // The switch is set while the window is open, so the band has to heed it without being made
    // again. The band is still asked first; only its answer changes.
    SetBandSwitches({"band passes keys"});
    ASSERT_TRUE(Host().SendKey(window, WM_CHAR, 'c'));
    EXPECT_EQ(BandCallsOn(thread).back(), "TranslateAcceleratorIO 0x102 99");
    EXPECT_NE(Find(BrowserRecords(), "window 1: WM_CHAR 99 to host"), -1);
}

// The clock stops one millisecond short of the timer's period and then makes up that last one,
// which pins the firing to the exact limit.
TEST_F(BrowserHostTest, TheWindowsTimersRunOnTheHostsClock)
{
    const int window = Host().OpenWindow();
    const DWORD thread = Host().Window(window)->ThreadId();
    Host().AdvanceClock(kTestBandTimerMs - 1);
    // Without this round trip the next check could pass merely because the window's thread had not
    // yet looked at the new time.
    Host().Window(window)->Run([] {}); // the loop has seen the clock move
    EXPECT_EQ(Find(BandCallsOn(thread), "timer"), -1);
    Host().AdvanceClock(1);
    // The timer fires on the window's thread, some time after AdvanceClock, so the test polls
    // instead of looking once.
    EXPECT_TRUE(testing_support::Eventually([&] { return Find(BandCallsOn(thread), "timer") != -1; }));
}

// What a window's opening and a worker's navigations gave, each true when it went well.
struct SObserved {
    bool window = false;     // the band found its site's window
    bool browser = false;    // the band had the browser from QueryService
    bool advised = false;    // the band's Advise on the browser's events was not refused
    bool inRebar = false;    // the band's window lies under the rebar
    bool showBar = false;    // the helper's ShowBrowserBar succeeded
    bool navigate = false;   // Navigate succeeded
    bool navigate2 = false;  // Navigate2 succeeded
    // The defaulted comparison takes in a new field by itself, but the printing below and the
    // positional list in allWell have to be extended by hand.
    bool operator==(const SObserved &) const = default;
};

// GoogleTest uses this to print both sides of a failed comparison with field names.
std::ostream &operator<<(std::ostream &out, const SObserved &o)
{
    return out << "window=" << o.window << " browser=" << o.browser << " advised=" << o.advised
               << " inRebar=" << o.inRebar << " showBar=" << o.showBar << " navigate=" << o.navigate
               << " navigate2=" << o.navigate2;
}

// A line for the browser's switches and what a window opened under it should give.
struct SSwitchCase {
    const char *switchLine;
    SObserved expected;
};

// A window is opened afresh under each switch line and its outcome is compared as a whole, so a
// switch that breaks more than its own call fails as surely as one that does nothing.
TEST_F(BrowserHostTest, EachFaultSwitchFailsItsCall)
{
    const SObserved allWell{true, true, true, true, true, true, true};
    // Works on a copy of allWell, so a case names only what it loses: the kRefuseAdvise case has
    // advised false and the other six fields true.
    auto but = [&](std::function<void(SObserved &)> change) {
        SObserved observed = allWell;
        change(observed);
        return observed;
    };
    // The band stops its SetSite at the first failure, so a site without a window also leaves it
    // without the browser and without a window of its own.
    const SSwitchCase cases[] = {
        {"", allWell},
        {browser_host::kRefuseQueryService, but([](SObserved &o) { o.browser = o.advised = false; })},
        {browser_host::kSiteWithoutWindow,
         but([](SObserved &o) { o.window = o.browser = o.advised = o.inRebar = false; })},
        {browser_host::kBandWithoutRebar, but([](SObserved &o) { o.inRebar = false; })},
        {browser_host::kFailShowBrowserBar, but([](SObserved &o) { o.showBar = false; })},
        {browser_host::kFailNavigate, but([](SObserved &o) { o.navigate = false; })},
        {browser_host::kFailNavigate2, but([](SObserved &o) { o.navigate2 = false; })},
        {browser_host::kRefuseAdvise, but([](SObserved &o) { o.advised = false; })},
    };
    // Without this the helper never asks for ShowBrowserBar and showBar could not be observed. It
    // is set once, because the browser's switches changed in the loop are kept under another name.
    SetBandSwitches({"helper shows band"});
    for (const SSwitchCase &each : cases) {
        SCOPED_TRACE(each.switchLine);
        // The switches must be in place before the window opens, since most of the observed calls
        // happen during the opening.
        SetBrowserSwitches({each.switchLine});
        const int window = Host().OpenWindow();
        const DWORD thread = Host().Window(window)->ThreadId();
        SObserved observed;
        const auto calls = BandCallsOn(thread);
        const long sited = Find(calls, "SetSite browser=");
        // The band's SetSite line appears once it has found a window, whatever became of the
        // browser, so its presence alone answers this field. The helper's line starts with
        // "helper" and can't match.
        observed.window = sited != -1;
        // The space after 0x0 makes the prefix cover the whole value, so a longer number starting
        // the same way is not taken for success.
        observed.browser = Find(calls, "SetSite browser=0x0 ") != -1;
        // The test on sited comes first because -1 must not be used as an index.
        observed.advised = sited != -1 && calls[sited].find("advise=0x0") != std::string::npos;
        observed.showBar = Find(calls, "helper SetSite browser=0x0 ShowBrowserBar=0x0") != -1;
        for (const auto &band : Host().Layout(window))
            observed.inRebar = band.clsid == CLSID_TestBand && band.bandWindow && band.row == 0;
        IStream *stream = nullptr;
        ASSERT_EQ(Host().Window(window)->MarshalBrowser(&stream), S_OK);
        OnWorker([&] {
            CComPtr<IWebBrowser2> browser = Unmarshal(stream);
            BSTR url = Utf8ToBstr("https://example.org/");
            CComVariant address("https://example.org/");
            // Navigate takes its address as a BSTR and Navigate2 as a VARIANT, so the same address
            // is prepared in both forms; the BSTR stays the caller's to free.
            observed.navigate = browser->Navigate(url, nullptr, nullptr, nullptr, nullptr) == S_OK;
            observed.navigate2 = browser->Navigate2(&address, nullptr, nullptr, nullptr, nullptr) == S_OK;
            SysFreeString(url);
        });
        // An EXPECT lets the remaining cases run after a mismatch, and the trace above names the
        // switch line.
        EXPECT_EQ(observed, each.expected);
        ASSERT_TRUE(Host().CloseWindow(window));
    }
}

} // namespace
