// The Dial Contact bar of contact inspectors in Outlook before the ribbon (version 11), as the
// Outlook stand-in shows it: the bar with its pop-up and three buttons, which versions and server
// features get it, where it stands (row 2 at first, then where the last inspector left it, kept
// relative to the window when floating), and several contact inspectors served at once, each
// dialling its own contact and leaving no sink behind when it closes.
#include "tests/outlook_addin/addin/ContactHostFixture.h"

#include "hosts/outlook/OfficeCommandBars.h"

#include "platform/com/ComQIPtr.h"
#include "platform/office/CommandBars.h"

#include <map>

namespace addin_host_test::inspectors {
namespace {

using outlook_host::COutlookItemWindow;
using outlook_host::EMailForm;

constexpr const char *kBar = "Call Control : Dial Contact";

// A control of the bar's pop-up as Outlook's side has it.
struct SControl {
    std::string caption, tooltip;
    bool visible = false, enabled = false, beginGroup = false;
    bool operator==(const SControl &) const = default;
};

std::ostream &operator<<(std::ostream &out, const SControl &control)
{
    return out << control.caption << "|" << control.tooltip << "|" << control.visible << control.enabled
               << control.beginGroup;
}

// The bar as its inspector shows it.
struct SDialBar {
    bool found = false, visible = false;
    LONG position = 0, row = 0, left = 0, top = 0;
    LONG inspectorLeft = 0, inspectorTop = 0;
    SControl popup;
    std::vector<SControl> buttons;
};

class kiRoOLAddinItemWindowsHostTest : public ContactHostTest {
protected:
    void SetUp() override
    {
        ContactHostTest::SetUp();
        StoreContacts({{"01", "Ann Archer", "555 0101", "555 0102", "555 0103"},
                       {"02", "Bob Baker", "555 0201", "555 0202", "555 0203"},
                       {"03", "Cid Cole", "555 0301", "555 0302", "555 0303"}});
    }

    // Opens the stored contact's inspector: its number and window object.
    static std::pair<int, CComPtr<COutlookItemWindow>> Open(COutlookHost &host, const std::string &entryId)
    {
        const int number = host.OpenContactInspector(entryId);
        CComPtr<COutlookItemWindow> window;
        host.Run([&] { window = host.Application().Inspectors().List().back(); });
        return {number, window};
    }

    static SControl Read(CommandBarControl *control)
    {
        return {static_cast<const char *>(control->GetCaption()),
                static_cast<const char *>(control->GetTooltipText()), control->GetVisible(),
                control->GetEnabled(), control->GetBeginGroup()};
    }

    // The inspector's Dial Contact bar with its shown controls.
    static SDialBar Bar(COutlookHost &host, COutlookItemWindow *inspector)
    {
        SDialBar seen;
        host.Run([&] {
            outlook_host::COfficeCommandBar *bar =
                inspector->Bars() ? inspector->Bars()->Find(kBar) : nullptr;
            if (!bar)
                return;
            CommandBar &typed = *bar;
            seen.found = true;
            seen.visible = typed.GetVisible();
            seen.position = typed.GetPosition();
            seen.row = typed.GetRowIndex();
            seen.left = typed.GetLeft();
            seen.top = typed.GetTop();
            _Inspector &window = *inspector;
            seen.inspectorLeft = window.GetLeft();
            seen.inspectorTop = window.GetTop();
            CComPtr<CommandBarControls> controls = typed.GetControls();
            for (LONG index = 1; index <= controls->GetCount(); ++index) {
                CComPtr<CommandBarControl> control = controls->GetItem(index);
                CComQIPtr<CommandBarPopup> popup{control.p()};
                if (!popup || !control->GetVisible())
                    continue;
                seen.popup = Read(control);
                CComPtr<CommandBarControls> inner = popup->GetControls();
                for (LONG at = 1; at <= inner->GetCount(); ++at)
                    seen.buttons.push_back(Read(inner->GetItem(at)));
            }
        });
        return seen;
    }

    // The user drags the bar off its dock to float at (left, top) of the screen.
    static void Float(COutlookHost &host, COutlookItemWindow *inspector, LONG left, LONG top)
    {
        host.Run([&] {
            CommandBar &bar = *inspector->Bars()->Find(kBar);
            bar.PutPosition(msoBarFloating);
            bar.PutLeft(left);
            bar.PutTop(top);
        });
    }

    // The inspector (its Close and Activate) and its bar's pop-up buttons (their clicks).
    struct SSources {
        CComPtr<COutlookItemWindow> inspector;
        std::vector<CComPtr<IUnknown>> buttons;
    };
    static SSources SourcesOf(COutlookHost &host, COutlookItemWindow *inspector)
    {
        SSources sources{inspector, {}};
        host.Run([&] {
            CComPtr<CommandBarControls> controls =
                static_cast<CommandBar &>(*inspector->Bars()->Find(kBar)).GetControls();
            CComQIPtr<CommandBarPopup> popup{controls->GetItem(controls->GetCount()).p()};
            CComPtr<CommandBarControls> inner = popup->GetControls();
            for (LONG at = 1; at <= inner->GetCount(); ++at)
                sources.buttons.emplace_back(inner->GetItem(at).p());
        });
        return sources;
    }
    static std::size_t SinksLeft(const SSources &sources)
    {
        std::size_t left =
            AdvisedSinks(static_cast<_Inspector *>(sources.inspector.p()), InspectorEvents::Iid);
        for (const CComPtr<IUnknown> &button : sources.buttons)
            left += AdvisedSinks(button, _CommandBarButtonEvents::Iid);
        return left;
    }

    // The geometry of the Dial Contact bar the settings keep (-1: not stored).
    static std::vector<LONG> StoredGeometry()
    {
        std::vector<LONG> stored;
        HKEY key = nullptr;
        RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\History", 0, KEY_READ,
                      &key);
        for (const char *value : {"Left", "Top", "Position", "RowIndex"}) {
            DWORD data = 0, size = sizeof data;
            const std::string name = std::string("olDialContactToolbar") + value;
            stored.push_back(key && RegQueryValueExA(key, name.c_str(), nullptr, nullptr,
                                                     reinterpret_cast<BYTE *>(&data), &size) == ERROR_SUCCESS
                                 ? static_cast<LONG>(data)
                                 : -1);
        }
        if (key)
            RegCloseKey(key);
        return stored;
    }
};

} // namespace

// Logged in or out, a contact inspector gets the bar: its pop-up (enabled only while logged in)
// with the three dial buttons; with no stored place, docked at row 2. A read mail gets none.
TEST_F(kiRoOLAddinItemWindowsHostTest, AContactInspectorGetsTheBarWithItsPopupAndThreeButtons)
{
    const std::vector<SControl> buttons{
        {"Business", "Call selected contacts business number.", true, true, false},
        {"Home", "Call selected contacts home number.", true, true, false},
        {"Mobile", "Call selected contacts mobile number.", true, true, false}};
    for (const bool loggedIn : {true, false}) {
        SCOPED_TRACE(loggedIn ? "logged in" : "logged out");
        COutlookHost &host = Start(kOutlook11, loggedIn ? kLoggedInScript : kLoggedOutScript);
        const auto [number, inspector] = Open(host, "01");
        const SDialBar bar = Bar(host, inspector);
        ASSERT_TRUE(bar.found);
        EXPECT_TRUE(bar.visible);
        EXPECT_EQ(bar.position, msoBarTop);
        EXPECT_EQ(bar.row, 2);
        EXPECT_EQ(bar.popup, (SControl{"Dial Contact", "Dial Contact", true, loggedIn, true}));
        EXPECT_EQ(bar.buttons, buttons);
        EXPECT_EQ(Occurrences(Log(), Entry("OnNewInspector7", "End")), 1);

        const int mail = host.OpenMailInspector(EMailForm::HtmlRead);
        CComPtr<COutlookItemWindow> mailWindow;
        host.Run([&] { mailWindow = host.Application().Inspectors().List().back(); });
        EXPECT_FALSE(Bar(host, mailWindow).found) << mail;
        EXPECT_EQ(Occurrences(Log(), Entry("OnNewInspector3", "End")), 1);
        EndOutlook();
    }
}

// From version 12 the ribbon serves contacts, and a hidden dial-contact feature shows nothing: no
// bar either way.
TEST_F(kiRoOLAddinItemWindowsHostTest, NoBarFromVersion12OrWithTheFeatureHidden)
{
    const std::pair<const char *, std::string> cases[] = {
        {kOutlook12, kLoggedInScript},
        {kOutlook14, kLoggedInScript},
        {kOutlook11, std::string(kLoggedInScript) + "feature 63|0\n"},
    };
    for (const auto &[version, script] : cases) {
        SCOPED_TRACE(version + (" " + script));
        COutlookHost &host = Start(version, script);
        const auto [number, inspector] = Open(host, "01");
        EXPECT_FALSE(Bar(host, inspector).found);
        EXPECT_EQ(Occurrences(Log(), Entry("OnNewInspector7", "End")), 1) << number;
        EndOutlook();
    }
}

// An inspector whose item cannot be read is logged and served with nothing.
TEST_F(kiRoOLAddinItemWindowsHostTest, AnInspectorWithoutItsItemGetsNothing)
{
    COutlookHost &host = Start(kOutlook11, kLoggedInScript, {"fail CurrentItem"});
    const auto [number, inspector] = Open(host, "01");
    EXPECT_FALSE(Bar(host, inspector).found) << number;
    const std::string log = Log();
    EXPECT_EQ(Occurrences(log, Entry("OnNewInspector", "Could not find current item on new inspector")), 1);
    EXPECT_EQ(Occurrences(log, Entry("OnNewInspector2", "End")), 1);
}

// Moved to float at an offset from its window and closed, the bar floats at the same offset from
// the next contact inspector's window; an offset left of the window keeps the Left stored before.
TEST_F(kiRoOLAddinItemWindowsHostTest, TheNextContactInspectorShowsTheBarWhereTheLastOneLeftIt)
{
    COutlookHost &host = Start(kOutlook11);
    const auto [first, firstWindow] = Open(host, "01");
    const SDialBar docked = Bar(host, firstWindow);
    Float(host, firstWindow, docked.inspectorLeft + 30, docked.inspectorTop + 40);
    ASSERT_TRUE(host.CloseInspector(first));
    EXPECT_EQ(StoredGeometry(), (std::vector<LONG>{30, 40, msoBarFloating, 0}));

    const auto [second, secondWindow] = Open(host, "02");
    const SDialBar floating = Bar(host, secondWindow);
    ASSERT_NE(floating.inspectorLeft, docked.inspectorLeft) << "the windows stand apart";
    EXPECT_EQ(floating.position, msoBarFloating);
    EXPECT_EQ(floating.left - floating.inspectorLeft, 30);
    EXPECT_EQ(floating.top - floating.inspectorTop, 40);

    Float(host, secondWindow, floating.inspectorLeft - 10, floating.inspectorTop + 5);
    ASSERT_TRUE(host.CloseInspector(second));
    EXPECT_EQ(StoredGeometry(), (std::vector<LONG>{30, 5, msoBarFloating, 0}));
    const auto [third, thirdWindow] = Open(host, "03");
    const SDialBar kept = Bar(host, thirdWindow);
    EXPECT_EQ(kept.left - kept.inspectorLeft, 30) << third;
    EXPECT_EQ(kept.top - kept.inspectorTop, 5);

    // Only the first activation places the bar: moved by the user, it stays on the next one.
    Float(host, thirdWindow, kept.inspectorLeft + 50, kept.inspectorTop + 60);
    ASSERT_TRUE(host.ActivateInspector(third));
    const SDialBar moved = Bar(host, thirdWindow);
    EXPECT_EQ(moved.left - moved.inspectorLeft, 50);
    EXPECT_EQ(moved.top - moved.inspectorTop, 60);
}

// Left docked on another row, the bar comes back docked on that row in the next contact inspector.
TEST_F(kiRoOLAddinItemWindowsHostTest, ADockedBarComesBackOnItsStoredRow)
{
    COutlookHost &host = Start(kOutlook11);
    const auto [first, firstWindow] = Open(host, "01");
    COutlookItemWindow *window = firstWindow;
    host.Run([&] { static_cast<CommandBar &>(*window->Bars()->Find(kBar)).PutRowIndex(3); });
    ASSERT_TRUE(host.CloseInspector(first));
    const std::vector<LONG> stored = StoredGeometry();
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[2], msoBarTop);
    EXPECT_EQ(stored[3], 3);

    const auto [second, secondWindow] = Open(host, "02");
    const SDialBar docked = Bar(host, secondWindow);
    EXPECT_EQ(docked.position, msoBarTop) << second;
    EXPECT_EQ(docked.row, 3);
}

// Three contact inspectors open at once: each bar dials its own contact, whichever window is
// active. Closed in any order, each takes its own record and sinks away and the others still dial;
// one left open at quit goes with the add-in.
TEST_F(kiRoOLAddinItemWindowsHostTest, ThreeOpenContactInspectorsEachDialTheirOwnContact)
{
    const std::vector<std::vector<int>> closingOrders{{2, 3, 1}, {3, 1}};
    for (const std::vector<int> &order : closingOrders) {
        COutlookHost &host = Start(kOutlook11);
        COfficeDriver driver(host);
        std::map<int, std::string> contactOf;
        std::map<int, SSources> sources;
        for (const char *id : {"01", "02", "03"}) {
            const auto [number, window] = Open(host, id);
            contactOf[number] = id;
            sources[number] = SourcesOf(host, window);
            EXPECT_EQ(SinksLeft(sources[number]), 5u) << "Close, Activate and three clicks";
        }
        const auto dialEach = [&] {
            for (const auto &[number, id] : contactOf) {
                m_control.ClearCalls();
                ASSERT_TRUE(driver.Click(COfficeDriver::Inspector(number), kBar, "Business")) << number;
                // The stored business numbers: "555 0101" for "01", and so on.
                EXPECT_EQ(Dialled(), std::vector<std::string>{"DialNumber 555 " + id + "01"}) << number;
            }
        };
        dialEach();
        for (const int closing : order) {
            SCOPED_TRACE(closing);
            ASSERT_TRUE(host.CloseInspector(closing));
            contactOf.erase(closing);
            EXPECT_EQ(SinksLeft(sources[closing]), 0u);
            dialEach();
        }
        EndOutlook();
        for (const auto &[number, left] : sources)
            EXPECT_EQ(SinksLeft(left), 0u) << number;
    }
}

} // namespace addin_host_test::inspectors
