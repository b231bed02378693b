// The inspectors' ribbon as add-ins meet it: markup asked once per ribbon type, checked, shown
// with its callbacks asked by name, clicked and invalidated.
#include "tests/hosts/outlook/OutlookHostFixture.h"

namespace {

using outlook_host::COutlookHost;
using outlook_host::EMailForm;
using outlook_host::SRibbonButton;
using outlook_host::SRibbonTab;

constexpr const char *kContactAnn = "0A1B";
// In the order of the add-in's markup, which the first test compares index by index. Every id
// starts with the six characters "QxDial", so substr(6) leaves the label and tag: "QxDialHome"
// gives "Home".
const char *const kButtons[] = {"QxDialBusiness", "QxDialHome", "QxDialMobile"};

class RibbonTest : public OutlookHostTest {
protected:
    // Replaces the whole list, so a test that drops one switch must pass the others again. The
    // add-in reads its switches afresh at each callback, so a change made while the host runs
    // counts from the next callback on.
    static void SetAddInSwitches(const std::vector<std::string> &lines)
    {
        standin::CStandInFiles("testaddin").SetSwitches(lines);
    }
    // Null when no tab holds the id. The pointer leads into `tabs`: with a temporary from
    // RibbonTabs it is good to the end of that full expression and must not be kept.
    static const SRibbonButton *Button(const std::vector<SRibbonTab> &tabs, const std::string &id)
    {
        for (const SRibbonTab &tab : tabs)
            for (const auto &group : tab.groups)
                for (const SRibbonButton &button : group.buttons)
                    if (button.id == id)
                        return &button;
        return nullptr;
    }
    // Counts exact lines such as "GetEnabled QxDialHome tag=Home in an inspector", so a callback
    // that came without its tag or without an inspector as context is not counted.
    long Asked(COutlookHost &host, const std::string &call, const std::string &id)
    {
        return Count(AddInCalls(host.MainThreadId()),
                     call + " " + id + " tag=" + id.substr(6) + " in an inspector");
    }
};

TEST_F(RibbonTest, EachRibbonTypeIsAskedOnceAndItsTabShowsInEveryInspectorOfTheType)
{
    SetAddInSwitches({"ribbon=valid"});
    COutlookHost &host = Start();
    const int first = host.OpenContactInspector(kContactAnn);
    const int second = host.OpenContactInspector(kContactAnn);
    const int read = host.OpenMailInspector(EMailForm::HtmlRead);
    host.OpenMailInspector(EMailForm::PlainText);
    ASSERT_GT(first, 0);

    const std::vector<std::string> calls = AddInCalls(host.MainThreadId());
    EXPECT_EQ(Count(calls, "GetCustomUI Microsoft.Outlook.Contact"), 1);
    EXPECT_EQ(Count(calls, "GetCustomUI Microsoft.Outlook.Mail.Read"), 1);
    EXPECT_EQ(Count(calls, "GetCustomUI Microsoft.Outlook.Mail.Compose"), 1);
    // The add-in hears of the inspector first, then gives the markup, then gets its load callback.
    EXPECT_GT(Find(calls, "GetCustomUI Microsoft.Outlook.Contact"),
              Find(calls, "NewInspector contact", true));
    EXPECT_GT(Find(calls, "Ribbon_OnLoad 0x00000000"), Find(calls, "GetCustomUI Microsoft.Outlook.Contact"));
    // Four inspectors are open but of three types, contact, read and compose, so the load callback
    // runs three times.
    EXPECT_EQ(Count(calls, "Ribbon_OnLoad 0x00000000"), 3);

    for (const int inspector : {first, second, read}) {
        SCOPED_TRACE(inspector);
        const std::vector<SRibbonTab> tabs = host.RibbonTabs(inspector);
        ASSERT_EQ(tabs.size(), 1u);
        EXPECT_EQ(tabs[0].id, "QxTelephony");
        EXPECT_EQ(tabs[0].label, "Telephony");
        ASSERT_EQ(tabs[0].groups.size(), 1u);
        EXPECT_EQ(tabs[0].groups[0].label, "Dial");
        ASSERT_EQ(tabs[0].groups[0].buttons.size(), 3u);
        for (std::size_t at = 0; at < 3; ++at) {
            const SRibbonButton &button = tabs[0].groups[0].buttons[at];
            EXPECT_EQ(button.id, kButtons[at]);
            EXPECT_EQ(button.label, button.id.substr(6));
            EXPECT_EQ(button.size, "large");
            EXPECT_TRUE(button.enabled);
            EXPECT_EQ(button.imageWidth, 32);
            EXPECT_EQ(button.imageHeight, 32);
        }
    }
    // Asked once for each showing inspector (four: the plain-text one shows the compose markup),
    // not again on a read without invalidation.
    for (const char *id : kButtons) {
        EXPECT_EQ(Asked(host, "GetEnabled", id), 4) << id;
        EXPECT_EQ(Asked(host, "GetImage", id), 4) << id;
    }

    // The ribbon holds nothing of the add-in past the quit: its library still goes.
    host.Quit();
    // The line is written by the destructor of one of the add-in's globals, so it shows that the
    // library was really unloaded and not just disconnected.
    EXPECT_GT(Find(AddInCalls(host.MainThreadId()), "unloaded"), 0);
}

TEST_F(RibbonTest, MarkupThatDoesNotParseOrHasAnotherRootIsRejectedAndShowsNoTab)
{
    struct SCase {
        const char *kind;
        const char *reason; // what the record's reason starts with; "" for the parser's own message
    };
    for (const SCase &each :
         {SCase{"ampersand", ""},
          SCase{"other namespace", "the root is not customUI of the 2006/01 customui namespace"}}) {
        SCOPED_TRACE(each.kind);
        SetAddInSwitches({std::string("ribbon=") + each.kind});
        // Counted before the host starts: the loop runs two hosts in one test, and the slices
        // taken from these offsets leave out what the first one wrote.
        const std::size_t recordsBefore = Records().size();
        const std::size_t callsBefore = AddInCalls(0).size();
        COutlookHost &host = Start();
        const int inspector = host.OpenContactInspector(kContactAnn);
        const std::string rejected = "ribbon rejected QxTest.OutlookAddIn Microsoft.Outlook.Contact: ";
        const std::vector<std::string> all = Records();
        const std::vector<std::string> records(all.begin() + recordsBefore, all.end());
        // `true` matches by prefix, so what follows the prefix in the found line is the reason.
        const long at = Find(records, rejected, true);
        ASSERT_GE(at, 0);
        const std::string reason = records[at].substr(rejected.size());
        // The parser's own wording is not pinned down; it must just say something.
        if (*each.reason)
            EXPECT_EQ(reason, each.reason);
        else
            EXPECT_FALSE(reason.empty());
        EXPECT_TRUE(host.RibbonTabs(inspector).empty());
        const std::vector<std::string> allCalls = AddInCalls(host.MainThreadId());
        const std::vector<std::string> calls(allCalls.begin() + callsBefore, allCalls.end());
        EXPECT_EQ(Find(calls, "Ribbon_OnLoad", true), -1);
        EXPECT_EQ(Find(calls, "GetEnabled", true), -1);
        EXPECT_EQ(Count(calls, "GetCustomUI Microsoft.Outlook.Contact"), 1);
        // Each pass starts a host of its own with other switches, so this one ends first.
        EndHost();
    }
}

TEST_F(RibbonTest, VersionElevenHasNoRibbonAndNeverAsks)
{
    SetSwitches({"version=11.0.8200.0"});
    // The add-in offers valid markup here, so the missing ribbon comes from the host's version
    // alone.
    SetAddInSwitches({"ribbon=valid"});
    COutlookHost &host = Start();
    const int inspector = host.OpenContactInspector(kContactAnn);
    ASSERT_GT(inspector, 0);
    EXPECT_EQ(Find(AddInCalls(host.MainThreadId()), "GetCustomUI", true), -1);
    EXPECT_TRUE(host.RibbonTabs(inspector).empty());
    EXPECT_FALSE(host.ClickRibbonButton(inspector, "QxDialHome"));
}

TEST_F(RibbonTest, ADisabledButtonTakesNoClickUntilItsInvalidationAsksAgain)
{
    SetAddInSwitches({"ribbon=valid", "disable QxDialHome", "invalidate=QxDialHome"});
    COutlookHost &host = Start();
    const int inspector = host.OpenContactInspector(kContactAnn);
    // The add-in's first answer for this button is false, and a refused click stops in the host:
    // no OnAction reaches the add-in.
    EXPECT_FALSE(Button(host.RibbonTabs(inspector), "QxDialHome")->enabled);
    EXPECT_FALSE(host.ClickRibbonButton(inspector, "QxDialHome"));
    EXPECT_EQ(Asked(host, "OnAction", "QxDialHome"), 0);

    // Enabled now, but the host shows what it was told until the control is invalidated.
    SetAddInSwitches({"ribbon=valid", "invalidate=QxDialHome"});
    EXPECT_FALSE(Button(host.RibbonTabs(inspector), "QxDialHome")->enabled);
    // The click's OnAction makes the add-in invalidate QxDialHome alone. The next read therefore
    // asks GetEnabled for it a second time, while QxDialBusiness stays at one call.
    ASSERT_TRUE(host.ClickRibbonButton(inspector, "QxDialBusiness"));
    EXPECT_EQ(Asked(host, "OnAction", "QxDialBusiness"), 1);
    EXPECT_GT(Find(Records(), "InvalidateControl QxDialHome"),
              Find(Records(), "ribbon click QxDialBusiness"));
    EXPECT_TRUE(Button(host.RibbonTabs(inspector), "QxDialHome")->enabled);
    EXPECT_EQ(Asked(host, "GetEnabled", "QxDialHome"), 2);
    EXPECT_EQ(Asked(host, "GetEnabled", "QxDialBusiness"), 1);
    ASSERT_TRUE(host.ClickRibbonButton(inspector, "QxDialHome"));
    EXPECT_EQ(Asked(host, "OnAction", "QxDialHome"), 1);

    // Invalidating the whole ribbon asks every control again.
    SetAddInSwitches({"ribbon=valid", "invalidate on action"});
    ASSERT_TRUE(host.ClickRibbonButton(inspector, "QxDialMobile"));
    // Read for its callbacks, not its result: the counts below are to go from 1 to 2.
    host.RibbonTabs(inspector);
    EXPECT_EQ(Asked(host, "GetEnabled", "QxDialBusiness"), 2);
    EXPECT_EQ(Asked(host, "GetImage", "QxDialMobile"), 2);
    EXPECT_FALSE(host.ClickRibbonButton(inspector, "NoSuchButton"));
}

TEST_F(RibbonTest, AnUnknownCallbackIsRecordedAndItsButtonStaysEnabled)
{
    SetAddInSwitches({"ribbon=unknown callback"});
    COutlookHost &host = Start();
    const int inspector = host.OpenContactInspector(kContactAnn);
    EXPECT_GE(Find(Records(), "ribbon unknown callback GetEnabledMobile"), 0);
    // The add-in's GetIDsOfNames does not know the name GetEnabledMobile, so no answer comes and
    // the host falls back to enabled; GetImage is a known name, so the picture still arrives.
    EXPECT_TRUE(Button(host.RibbonTabs(inspector), "QxDialMobile")->enabled);
    EXPECT_EQ(Button(host.RibbonTabs(inspector), "QxDialMobile")->imageWidth, 32);
}

TEST_F(RibbonTest, ADisconnectedAddInsTabGoesAndItsRibbonNoLongerReachesTheHost)
{
    SetAddInSwitches({"ribbon=valid", "invalidate on action"});
    COutlookHost &host = Start();
    const int inspector = host.OpenContactInspector(kContactAnn);
    ASSERT_EQ(host.RibbonTabs(inspector).size(), 1u);
    // OnDisconnection drops the add-in's ribbon reference; the host in turn takes the tab away, so
    // the click finds no button.
    ASSERT_EQ(host.DisconnectAddIn(kTestAddInProgId), S_OK);
    EXPECT_TRUE(host.RibbonTabs(inspector).empty());
    EXPECT_FALSE(host.ClickRibbonButton(inspector, "QxDialHome"));
    // Connected again: the contact type was asked already, so the add-in adds nothing to it.
    ASSERT_EQ(host.ConnectAddIn(kTestAddInProgId), S_OK);
    const int later = host.OpenContactInspector(kContactAnn);
    EXPECT_TRUE(host.RibbonTabs(later).empty());
    EXPECT_EQ(Count(AddInCalls(host.MainThreadId()), "GetCustomUI Microsoft.Outlook.Contact"), 1);
}

} // namespace
