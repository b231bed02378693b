// The bands and helper objects of both libraries in a browser stand-in window: GetBandInfo, the
// modes the History values give, ShowDW's records, siting and its failures, the helper object's
// one showing, the library's log surviving the first of two toolbars, and the libraries' texts and
// resources.
#include "tests/ie_toolbars/bands/BandFixture.h"

#include "ie_toolbars/call_control/kiRoIECallControlBar.h"
#include "ie_toolbars/services/kiRoIEServicesBar.h"

#include "core/Folders.h"
#include "core/Logger.h"
#include "core/ResourceLoader.h"
#include "platform/image/Image.h"
#include "platform/resources/Resources.h"
#include "platform/ui/ScriptedMessageBoxPresenter.h"
#include "platform/win/ActivationContext.h"
#include "testing/ui/UiDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace band_test {

namespace {

constexpr const char *kServicesBand = "{F10D927F-D3DF-4734-98AB-DD258253F5FD}";

// Attach takes over the reference a new object starts with; assigning the raw pointer would add a
// second one and the band would never be freed.
template <class TBand> CComPtr<TBand> MakeBand()
{
    CComPtr<TBand> band;
    band.Attach(new TBand());
    return band;
}

// Looks for the text anywhere within a record, so a caller can pass a fragment such as the start
// of a class id.
bool Recorded(const browser_host::CBrowserHost &host, const std::string &text)
{
    const auto records = host.Records();
    return std::any_of(records.begin(), records.end(),
                       [&](const std::string &each) { return each.find(text) != std::string::npos; });
}

} // namespace

// Bands are used from two threads here: the test body holds pointers to them while their calls run
// on the window's thread. Keeping one more reference in m_bands means that a test's own pointer
// going out of scope on the test thread is not the last release.
class BandsTest : public BandTest {
protected:
    // A services band sited in the window, and released on the window's thread at the end.
    CComPtr<CkiRoIEServicesBar> SitedServicesBand()
    {
        CComPtr<CkiRoIEServicesBar> band;
        OnThread([&] {
            band = MakeBand<CkiRoIEServicesBar>();
            EXPECT_EQ(band->SetSite(MakeSite()), S_OK);
        });
        m_bands.push_back(band);
        return band;
    }
    // This body runs before BandTest's destructor resets the host, so the window's thread is still
    // there to take the last releases.
    ~BandsTest() override
    {
        OnThread([this] { m_bands.clear(); });
    }
    // Asks for the mode flags alone. The result is read after OnThread returns, which relies on
    // the task having finished by then.
    DWORD ModeFlags(CkiRoIEServicesBar &band)
    {
        DESKBANDINFO info;
        info.dwMask = DBIM_MODEFLAGS;
        OnThread([&] { EXPECT_EQ(band.GetBandInfo(0, DBIF_VIEWMODE_NORMAL, &info), S_OK); });
        return info.dwModeFlags;
    }

private:
    std::vector<CComPtr<CkiRoIEServicesBar>> m_bands;
};

// The four buttons are 24, 24, 100 and 60 wide and the last is hidden, so the ideal width is 24 +
// 24 + 100 = 148, and the minimum is two more, 150. Were the hidden button counted, they would be
// 208 and 210.
TEST_F(BandsTest, GetBandInfoGivesTheDesignedSizesAndAHiddenButtonAddsNothing)
{
    CComPtr<CkiRoIEServicesBar> band = SitedServicesBand();
    // The toolbar's own buttons, once built, make way for four of known widths.
    CUiDriver ui;
    // The toolbar's own buttons come with a posted message. Without this wait they could be added
    // after the loop below has emptied the toolbar, and the widths would no longer add up.
    ASSERT_TRUE(ui.WaitForPosted(band->GetToolbar().m_hWnd));
    OnThread([&] {
        CkiRoIEServicesToolbar &toolbar = band->GetToolbar();
        // Deleting index 0 moves the others down, so the loop ends with the toolbar empty however
        // many buttons it had.
        while (toolbar.GetButtonCount() > 0)
            toolbar.DeleteButton(0);
        const int widths[] = {24, 24, 100, 60};
        for (int i = 0; i < 4; ++i) {
            toolbar.AddTextButton(500 + i, 0, "b", BTNS_BUTTON, false, true, true);
            toolbar.SetButtonWidth(500 + i, widths[i]);
        }
        toolbar.HideButton(503);
    });
    DESKBANDINFO info;
    info.dwMask = DBIM_ALL;
    // A mark in the title, so that the empty title expected below proves the band wrote it.
    info.wszTitle[0] = u'x';
    OnThread([&] { EXPECT_EQ(band->GetBandInfo(0, DBIF_VIEWMODE_NORMAL, &info), S_OK); });
    // Clearing DBIM_BKCOLOR in the answer tells the caller to use the default background colour.
    EXPECT_EQ(info.dwMask, DBIM_ALL & ~DBIM_BKCOLOR);
    const struct {
        const char *field;
        POINTL got;
        POINTL expected;
    } sizes[] = {{"minimum", info.ptMinSize, {150, 22}},
                 {"maximum", info.ptMaxSize, {-1, 22}},
                 {"integral", info.ptIntegral, {1, 1}},
                 {"ideal", info.ptActual, {148, 22}}};
    for (const auto &size : sizes) {
        EXPECT_EQ(size.got.x, size.expected.x) << size.field;
        EXPECT_EQ(size.got.y, size.expected.y) << size.field;
    }
    EXPECT_EQ(info.wszTitle[0], 0);

    // Only the fields asked for are touched.
    DESKBANDINFO some;
    some.dwMask = DBIM_MINSIZE;
    OnThread([&] { EXPECT_EQ(band->GetBandInfo(0, 0, &some), S_OK); });
    EXPECT_EQ(some.ptMinSize.x, 150);
    EXPECT_EQ(some.ptActual.x, 0);
    OnThread([&] { EXPECT_EQ(band->GetBandInfo(0, 0, nullptr), E_INVALIDARG); });
}

// The two expected values differ in 0x100, the flag for a new row. It is left out in one case,
// when forceDisplayIESToolbar is -1 and visibleIESToolbar does not say hidden.
TEST_F(BandsTest, TheModeFlagsAskForANewRowUntilTheBarWasShownOnceAndAfterTheUserHidIt)
{
    // In eight bytes -1 has all its bits set, so a reader that took even the low four bytes would
    // see "shown once" and give 0x80 instead of 0x180.
    const std::int64_t eightBytes = -1;
    const struct {
        const char *state;
        std::function<void()> prepare;
        DWORD expected;
    } rows[] = {
        {"fresh", [] {}, 0x180},
        {"shown once", [] { WriteHistory("forceDisplayIESToolbar", -1); }, 0x80},
        {"still to show", [] { WriteHistory("forceDisplayIESToolbar", 5); }, 0x180},
        {"shown once, then hidden by the user",
         [] {
             WriteHistory("forceDisplayIESToolbar", -1);
             WriteHistory("visibleIESToolbar", 0);
         },
         0x180},
        {"an 8-byte value counts as missing",
         [&] { WriteHistoryBytes("forceDisplayIESToolbar", REG_QWORD, &eightBytes, sizeof eightBytes); },
         0x180},
    };
    for (const auto &row : rows) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\QuorVel\\QX Vistrel\\User Settings", 0,
                          KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
            // The rows share one user's registry, so each starts without the values of the one
            // before. A visibleIESToolbar of 0 left by the fourth row would give the fifth its
            // 0x180 whatever the band made of the 8-byte value.
            RegDeleteTreeA(key, "History");
            RegCloseKey(key);
        }
        row.prepare();
        // A new band is sited for each row, after its values are written, so nothing a band may
        // have kept from earlier values can reach the result.
        EXPECT_EQ(ModeFlags(*SitedServicesBand()), row.expected) << row.state;
    }
}

// Follows the history value through two bands: the first leaves it at 0, the second reads that
// when it starts, sets it to -1 by being shown, and must leave it so when closed by a quitting
// browser.
TEST_F(BandsTest, ShowDWRecordsTheUsersChoiceButNotTheBrowserClosing)
{
    CComPtr<CkiRoIEServicesBar> band = SitedServicesBand();
    OnThread([&] { EXPECT_EQ(band->ShowDW(TRUE), S_OK); });
    EXPECT_EQ(History("visibleIESToolbar"), "-1");
    OnThread([&] { EXPECT_TRUE(band->GetToolbar().GetStyle() & WS_VISIBLE); });

    OnThread([&] { EXPECT_EQ(band->ShowDW(FALSE), S_OK); });
    EXPECT_EQ(History("visibleIESToolbar"), "0");
    OnThread([&] { EXPECT_FALSE(band->GetToolbar().GetStyle() & WS_VISIBLE); });

    // The next window's band starts hidden; showing and hiding clears that.
    CComPtr<CkiRoIEServicesBar> next = SitedServicesBand();
    EXPECT_TRUE(next->IsHidden());
    OnThread([&] {
        next->ShowDW(TRUE);
        // The toolbar has to know that the browser is quitting before CloseDW comes, because a
        // close without that notice counts as hiding, as the call control test below shows with
        // its "0".
        next->GetToolbar().SetBrowserQuitting();
        next->CloseDW(0);
    });
    EXPECT_FALSE(next->IsHidden());
    EXPECT_EQ(History("visibleIESToolbar"), "-1") << "closing the browser is not the user hiding the bar";
    OnThread(
        [&] { EXPECT_NE(next->GetToolbar().GetSafeHwnd(), nullptr) << "the services bar keeps its window"; });
}

// The first half uses a site whose GetWindow answers E_FAIL: SetSite passes that on, and the band
// then answers GetWindow with S_OK and a null handle. The second half takes the site away from a
// band that has its window.
TEST_F(BandsTest, SitingWithoutAWindowFailsAndANullSiteKeepsTheWindow)
{
    OnThread([&] {
        CComPtr<CkiRoIEServicesBar> band = MakeBand<CkiRoIEServicesBar>();
        EXPECT_EQ(band->SetSite(MakeSite(false)), E_FAIL);
        HWND window = nullptr;
        EXPECT_EQ(band->GetWindow(&window), S_OK);
        EXPECT_EQ(window, nullptr);
    });
    CComPtr<CkiRoIEServicesBar> band = SitedServicesBand();
    OnThread([&] {
        HWND window = nullptr;
        band->GetWindow(&window);
        ASSERT_NE(window, nullptr);
        // Two steps up, because the toolbar's direct parent is the container and the container's
        // parent is the rebar.
        EXPECT_EQ(GetParent(GetParent(window)), Window().Rebar())
            << "in a container inside the site's window";
        CComPtr<IUnknown> site;
        EXPECT_EQ(band->GetSite(IID_IUnknown, reinterpret_cast<void **>(&site)), S_OK);
        // A null site drops the stored one, so GetSite fails from here on, but the toolbar's
        // window lives on.
        EXPECT_EQ(band->SetSite(nullptr), S_OK);
        EXPECT_EQ(band->GetSite(IID_IUnknown, reinterpret_cast<void **>(&site)), E_FAIL);
        EXPECT_TRUE(IsWindow(window));
        EXPECT_EQ(band->TranslateAcceleratorIO(nullptr), S_FALSE) << "no boxes yet";
        EXPECT_EQ(band->HasFocusIO(), S_FALSE);
    });
}

// A context must be created, activated, deactivated and released once each around the making of
// the window, or not at all. When contexts are missing or fail, the window must still be made.
TEST_F(BandsTest, TheWindowIsMadeInsideTheManifestsContextWhenTheSystemOffersOne)
{
    const struct {
        platform::EActivationContexts state;
        int counted; // each of the four calls
    } rows[] = {{platform::EActivationContexts::Present, 1},
                {platform::EActivationContexts::Missing, 0},
                {platform::EActivationContexts::Failing, 0}};
    for (const auto &row : rows) {
        // Set before the band is sited, as the window is made during siting. The second row
        // expects 0 after the first row's 1, so the counts have to start again for each row.
        platform::SetActivationContexts(row.state);
        CComPtr<CkiRoIEServicesBar> band = SitedServicesBand();
        const platform::SActivationCounts counts = platform::ActivationCounts();
        // The setting is not tied to this test's objects, so it is put back at once, after the
        // counts have been copied.
        platform::SetActivationContexts(platform::EActivationContexts::Present);
        EXPECT_EQ(counts.created, row.counted) << static_cast<int>(row.state);
        EXPECT_EQ(counts.activated, row.counted);
        EXPECT_EQ(counts.deactivated, row.counted);
        EXPECT_EQ(counts.released, row.counted);
        OnThread([&] { EXPECT_NE(band->GetToolbar().GetSafeHwnd(), nullptr); });
    }
}

TEST_F(BandsTest, TheCallControlBandWithoutABrowserSaysSoAndGoesOnAndItsCloseDestroysTheWindow)
{
    CScriptedMessageBoxPresenter boxes;
    // The box comes up inside SetSite, so its answer must be queued before the band is sited.
    boxes.QueueAnswer(IDOK);
    OnThread([&] {
        // This band lives and dies inside the task, so its last release falls on the window's
        // thread without the help of m_bands.
        CComPtr<CkiRoIECallControlBar> band = MakeBand<CkiRoIECallControlBar>();
        EXPECT_EQ(band->SetSite(MakeSite(true, false)), S_OK);
        ASSERT_NE(band->GetToolbar().GetSafeHwnd(), nullptr);
        // Unlike the services band, which keeps its window on CloseDW, this one destroys it. The
        // browser was not reported as quitting, so the close is recorded as hidden, "0".
        EXPECT_EQ(band->CloseDW(0), S_OK);
        EXPECT_EQ(band->GetToolbar().GetSafeHwnd(), nullptr);
    });
    const auto shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Failed to get IE");
    EXPECT_EQ(History("visibleIECCToolbar"), "0");
}

// Two helper objects are sited one after the other, as two browser windows would do. The first
// shows the bar and sets forceDisplayIESToolbar to -1; the second finds -1 and shows nothing, so
// the host has one show record in all.
TEST_F(BandsTest, TheHelperObjectShowsTheBarOnceAfterInstallation)
{
    for (int window = 0; window < 2; ++window) {
        OnThread([&] {
            CComPtr<CkiRoIEServicesToolbarDisplay> display = MakeBand<CkiRoIEServicesToolbarDisplay>();
            // A helper object's site is the browser itself, not a band site with a window.
            EXPECT_EQ(display->SetSite(Window().RawBrowser()), S_OK);
        });
        EXPECT_EQ(History("forceDisplayIESToolbar"), "-1");
    }
    const auto records = Host().Records();
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const std::string &each) {
                                return each.find(std::string("ShowBrowserBar ") + kServicesBand + " show") !=
                                       std::string::npos;
                            }),
              1);
    EXPECT_FALSE(Recorded(Host(), "{6F6690B9"));
}

// Both toolbars share one log through the library's count, so the first to go must lower the count
// and leave the log open. Both orders are tried, since a log tied to the older or the newer
// toolbar would fail in just one of them.
TEST_F(BandsTest, TheFirstOfTwoToolbarsToGoLeavesTheLibrarysLogToTheOther)
{
    for (const bool olderFirst : {true, false}) {
        SCOPED_TRACE(olderFirst ? "older window first" : "newer window first");
        CComPtr<CkiRoIEServicesBar> older = SitedServicesBand();
        CComPtr<CkiRoIEServicesBar> newer = SitedServicesBand();
        CkiRoIEServicesBar &gone = olderFirst ? *older : *newer;
        CkiRoIEServicesBar &kept = olderFirst ? *newer : *older;
        // The checks are made against this count and not against fixed numbers, so other toolbars
        // still alive would not disturb them.
        const int before = CToolbarLibrary::Count();
        OnThread([&] { gone.GetToolbar().DestroyWindow(); });
        EXPECT_EQ(CToolbarLibrary::Count(), before - 1);
        // Destroying a window that is already gone must not lower the count again, or the log
        // would close under the toolbar that is left.
        OnThread([&] { gone.GetToolbar().DestroyWindow(); });
        EXPECT_EQ(CToolbarLibrary::Count(), before - 1) << "a toolbar lets go once";
        // The ending differs between the passes, so a line the first pass left in the file cannot
        // satisfy the second.
        const std::string line = std::string("the other toolbar still logs, ") + (olderFirst ? "1" : "2");
        LogEntry(LOG_CRITICAL, "BandsTest", "Log", line);
        std::ifstream log(GetLogFilePath(kServicesToolbarLogFileName));
        std::stringstream text;
        text << log.rdbuf();
        EXPECT_NE(text.str().find(line), std::string::npos);
        OnThread([&] { kept.GetToolbar().DestroyWindow(); });
        EXPECT_EQ(CToolbarLibrary::Count(), before - 2);
    }
}

// Without a language file a toolbar reads its own library's English texts, not the server's: the
// same id names different texts in the two libraries.
TEST_F(BandsTest, WithoutALanguageFileEachToolbarReadsItsLibrarysOwnTexts)
{
    const struct {
        bool services;
        UINT id;
        const char *text;
    } rows[] = {{true, 101, "Search"},          {true, 106, "Services"},
                {true, 110, "Call Lines"},      {true, 10074, "Vistrel Enterprise"},
                {false, 106, "Answer"},         {false, 110, "Hold"},
                {false, 119, "Dial Voicemail"}, {false, 134, "to"}};
    for (const bool services : {true, false}) {
        SCOPED_TRACE(services ? "services" : "call control");
        // Strings are looked up on the window's thread while the band is sited, one library at a
        // time. Id 106, for example, must give "Services" with the services band and "Answer" with
        // the call control band, by both ways of loading.
        OnThread([&] {
            CComPtr<IObjectWithSite> band;
            if (services)
                band = MakeBand<CkiRoIEServicesBar>();
            else
                band = MakeBand<CkiRoIECallControlBar>();
            ASSERT_EQ(band->SetSite(MakeSite()), S_OK);
            for (const auto &row : rows)
                if (row.services == services) {
                    EXPECT_EQ(LoadModuleString(AfxGetInstanceHandle(), row.id), row.text) << row.id;
                    EXPECT_EQ(ResourceLoader::GetString(static_cast<int>(row.id)), row.text) << row.id;
                }
            // The site is let go before the next library's band is made, so the two are never
            // sited together here.
            band->SetSite(nullptr);
        });
    }
}

// The resources both libraries carry (this program has them built in as the libraries do): every
// button bitmap of the two toolbars, 16 x 16, and the manifest asking for version 6 of the common
// controls.
TEST(ToolbarResourcesTest, TheButtonBitmapsAndTheManifestAreBuiltIn)
{
    const UINT bitmaps[] = {129, 136, 139, 141, 143, 144, 145, 146, 149, 150,
                            151, 153, 155, 211, 220, 221, 223, 224, 225, // services
                            201, 203, 204, 205, 206, 207, 218};          // call control
    for (const UINT id : bitmaps) {
        // Width and height 0 without LR_DEFAULTSIZE load the bitmap at its own size, so the check
        // for 16 x 16 measures the resource and not a scaled copy.
        const HANDLE image = LoadImage(AfxGetInstanceHandle(), MAKEINTRESOURCE(static_cast<WORD>(id)),
                                       IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS);
        ASSERT_NE(image, nullptr) << id;
        BITMAP description{};
        EXPECT_NE(GetObject(image, sizeof description, &description), 0) << id;
        EXPECT_EQ(description.bmWidth, 16) << id;
        EXPECT_EQ(description.bmHeight, 16) << id;
        DeleteObject(image);
    }

    // Resource type 24 is RT_MANIFEST.
    const HRSRC found = FindResource(AfxGetInstanceHandle(), MAKEINTRESOURCE(2), MAKEINTRESOURCE(24));
    ASSERT_NE(found, nullptr);
    // The resource's bytes need not end with a null, so the length comes from SizeofResource.
    const std::string manifest(
        static_cast<const char *>(LockResource(LoadResource(AfxGetInstanceHandle(), found))),
        SizeofResource(AfxGetInstanceHandle(), found));
    // The parts are searched for one by one, so the order of the attributes and the spacing
    // between them do not matter.
    for (const char *part :
         {"name=\"Telephony Toolbar\"", "version=\"13.0.0.0\"",
          "<description>Telephony Toolbar</description>", "name=\"Microsoft.Windows.Common-Controls\"",
          "version=\"6.0.0.0\"", "publicKeyToken=\"6595b64144ccf1df\"", "language=\"*\""})
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
}

} // namespace band_test
