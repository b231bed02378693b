// The call-control bar at work in the Outlook stand-in (versions 11 and 14), with qx-fake-sp as the
// server: the lines drop-down following the server's call events, which call button is usable for
// which calls, the tooltips, what each click and pick asks of the server, the voice-mail button,
// the drop-down filled at construction, Office calls that fail, bad input from the server, and
// calls the server removes while the add-in waits for it.
//
// The fake's Fire returns once the add-in has handled every event it fired (and the events those
// handlers caused), so each check follows the events it fires directly.
#include "tests/outlook_addin/addin/AddinHostFixture.h"
#include "tests/outlook_addin/addin/BarControls.h"

#include <sstream>

namespace addin_host_test::calls {
namespace {

constexpr const char *kVersion11 = "version=11.0.8169.0000";
constexpr const char *kVersion14 = "version=14.0.4760.1000";
constexpr const char *kAnswer = "kiRo Call Control : ANSWER";
constexpr const char *kHold = "kiRo Call Control : HOLD";
constexpr const char *kVoiceMail = "kiRo Call Control : VM TRANSFER";
constexpr const char *kTransfer = "kiRo Call Control : TRANSFER";
constexpr const char *kConference = "kiRo Call Control : CONFERENCE";
constexpr const char *kEnd = "kiRo Call Control : END";
constexpr const char *kLines = "kiRo Call Control : LINES";

// The call-control controls in the bar's order, by the names the tables use.
const std::pair<const char *, const char *> kControls[] = {
    {"answer", kAnswer}, {"hold", kHold}, {"vm", kVoiceMail}, {"transfer", kTransfer},
    {"conference", kConference}, {"end", kEnd}, {"lines", kLines},
};

using Items = std::vector<std::string>;

// The server's events, as the fake fires them.
std::string Add(const std::string &id, int state, const std::string &name)
{
    return "TelephonyAddCall " + id + "|" + std::to_string(state) + "|" + name + "|555" + id + "|0\n";
}
std::string Allow(const std::string &id, bool answer, bool hold, bool unhold)
{
    const auto flag = [](bool allowed) { return allowed ? "true" : "false"; };
    return "TelephonyCallControlInfo " + id + "|" + flag(answer) + "|" + flag(hold) + "|" + flag(unhold) + "\n";
}
std::string Select(const std::string &id) { return "OnLinesBoxSelectionChange " + id + "\n"; }
// Every call gone, no calling service active, no line selected: the bar as with no calls.
constexpr const char *kNoCalls = "TelephonyClearSwitchboard\nOnServiceConfigChanged 8|2\nOnServiceConfigChanged 9|2\n"
                                 "OnLinesBoxSelectionChange \n";
constexpr const char *kThreeWay = "OnServiceConfigChanged 8|1\n";
constexpr const char *kNWay = "OnServiceConfigChanged 9|1\n";
// The fake's active-call history and conference emptied.
constexpr const char *kNoHistory = "history 0|\nhistory 1|\nconference\n";

// Ann active, Bob held, Cat held, each with every permission, Ann selected.
std::string ThreeCalls()
{
    return Add("c1", 2, "Ann") + Allow("c1", true, true, true) + Add("c2", 3, "Bob") + Allow("c2", true, true, true) +
           Add("c3", 3, "Cat") + Allow("c3", true, true, true) + Select("c1");
}

class kiRoOLAddinCallsHostTest : public kiRoOLAddinHostTest {
protected:
    // Outlook of the version with the add-in, the user logged in (unless the script says else).
    COutlookHost &Start(const char *version, const std::string &script = "",
                        const std::vector<std::string> &switches = {})
    {
        EXPECT_EQ(m_control.Script("session 2\n" + script), "");
        std::vector<std::string> all{version};
        all.insert(all.end(), switches.begin(), switches.end());
        COutlookHost &host = StartOutlook(all);
        EXPECT_TRUE(Eventually([] { return Occurrences(Log(), Entry("OnConnection3", "End")) == 1; }));
        m_control.ClearCalls();
        return host;
    }
    void Fire(const std::string &lines) { ASSERT_EQ(m_control.Fire(lines), S_OK) << lines; }
    void Script(const std::string &script) { ASSERT_EQ(m_control.Script(script), "") << script; }

    // The names of the enabled controls in the bar's order ("answer vm end lines").
    static std::string Enabled(COutlookHost &host)
    {
        std::string names;
        for (const auto &[name, tag] : kControls)
            if (See(host, tag).enabled)
                names += (names.empty() ? "" : " ") + std::string(name);
        return names;
    }
    static long Ends(const std::string &label) { return Occurrences(Log(), Entry(label, "End")); }
};

} // namespace

// Logged in without calls only Voicemail Transfer is usable, as "Dial Voicemail", and it dials
// nothing in particular; the drop-down shows "Call Lines", disabled.
TEST_F(kiRoOLAddinCallsHostTest, WithoutCallsOnlyVoicemailDialsAndTheLinesShowCallLines)
{
    for (const char *version : {kVersion11, kVersion14}) {
        SCOPED_TRACE(version);
        COutlookHost &host = Start(version, "no-calls\n");
        Fire(kNoCalls);
        EXPECT_EQ(Enabled(host), "vm");
        EXPECT_EQ(See(host, kVoiceMail).tooltip, "Dial Voicemail");
        EXPECT_EQ(ListOf(host, kLines), Items{"Call Lines"});
        m_control.ClearCalls();
        ASSERT_TRUE(Click(host, kVoiceMail));
        EXPECT_EQ(Calls(), std::vector<std::string>{"DialNumber "});
        EndOutlook();
    }
}

// The buttons follow the calls and the selected call: its state, its permissions, conference
// membership, the number of calls, the active-call history and the calling services; the items
// and the tooltips with them.
TEST_F(kiRoOLAddinCallsHostTest, TheButtonsAndTooltipsFollowTheCallsAsTheRulesSay)
{
    struct SCase {
        const char *name;
        std::string script; // the fake's active-call history and conference
        std::string events;
        std::string enabled;
        Items items;
        std::string transferTip;
        std::string voiceMailTip = "Voicemail Transfer";
    };
    const std::string ann = Add("c1", 2, "Ann") + Allow("c1", false, true, true);
    const std::string bobHeld = Add("c2", 3, "Bob") + Allow("c2", false, true, true);
    const std::string one = Select("c1");
    // clang-format off
    const SCase cases[] = {
        {"no calls", "", "", "vm", {"Call Lines"}, "Transfer", "Dial Voicemail"},
        {"one incoming call", "", Add("c1", 1, "Ann") + Allow("c1", true, true, true) + one,
         "answer vm end lines", {"Ann [Incoming]"}, "Transfer"},
        {"incoming, answering not allowed", "", Add("c1", 1, "Ann") + Allow("c1", false, true, true) + one,
         "vm end lines", {"Ann [Incoming]"}, "Transfer"},
        {"a call being placed", "", Add("c1", 7, "Ann") + Allow("c1", false, true, true),
         "end lines", {"Ann [Outgoing]"}, "Transfer"},
        {"held, taking off hold allowed", "", Add("c1", 3, "Ann") + Allow("c1", false, true, true) + one,
         "answer vm end lines", {"Ann [On Hold]"}, "Transfer"},
        {"held, taking off hold refused", "", Add("c1", 3, "Ann") + Allow("c1", false, true, false) + one,
         "vm end lines", {"Ann [On Hold]"}, "Transfer"},
        {"active", "", ann + one, "hold vm end lines", {"Ann [Active]"}, "Transfer"},
        {"active, holding refused", "", Add("c1", 2, "Ann") + Allow("c1", false, false, true) + one,
         "vm end lines", {"Ann [Active]"}, "Transfer"},
        {"remotely held", "", Add("c1", 4, "Ann") + Allow("c1", false, true, true) + one,
         "hold vm end lines", {"Ann [Active]"}, "Transfer"},
        {"locally alerting", "", Add("c1", 8, "Ann") + Allow("c1", true, true, true) + one,
         "answer end lines", {"Ann [Incoming]"}, "Transfer"},
        {"released", "", Add("c1", 5, "Ann") + Allow("c1", true, true, true) + one, "lines", {"Ann [Released]"}, "Transfer"},
        {"a state of 9", "", Add("c1", 9, "Ann") + Allow("c1", true, true, true) + one, "lines", {"Ann [Unknown]"}, "Transfer"},
        {"a state of -1", "", Add("c1", -1, "Ann") + Allow("c1", true, true, true) + one, "lines", {"Ann [Unknown]"}, "Transfer"},
        {"incoming in a conference", "conference c1\n", Add("c1", 1, "Ann") + Allow("c1", true, true, true) +
         Add("c2", 2, "Bob") + Allow("c2", false, true, true) + one,
         "end lines", {"Ann [Conference Incoming]", "Bob [Active]"}, "Transfer"},
        {"two connected calls, the first selected", "", ann + bobHeld + one,
         "hold vm transfer end lines", {"Ann [Active]", "Bob [On Hold]"}, "Transfer Ann to Bob"},
        {"two connected calls, the second selected", "", ann + bobHeld + Select("c2"),
         "answer vm transfer end lines", {"Ann [Active]", "Bob [On Hold]"}, "Transfer Bob to Ann"},
        {"two calls, one incoming", "", ann + Add("c2", 1, "Bob") + Allow("c2", true, true, true) + one,
         "hold vm end lines", {"Ann [Active]", "Bob [Incoming]"}, "Transfer"},
        {"three calls, another call most recently active", "history 0|c2\n", ThreeCalls(),
         "hold vm transfer end lines", {"Ann [Active]", "Bob [On Hold]", "Cat [On Hold]"}, "Transfer Ann to Bob"},
        {"three calls, the selected most recent, the one before listed", "history 0|c1\nhistory 1|c3\n", ThreeCalls(),
         "hold vm transfer end lines", {"Ann [Active]", "Bob [On Hold]", "Cat [On Hold]"}, "Transfer Ann to Cat"},
        {"three calls, the selected most recent, the one before gone", "history 0|c1\nhistory 1|c9\n", ThreeCalls(),
         "hold vm end lines", {"Ann [Active]", "Bob [On Hold]", "Cat [On Hold]"}, "Transfer"},
        {"three calls, no history", "", ThreeCalls(),
         "hold vm end lines", {"Ann [Active]", "Bob [On Hold]", "Cat [On Hold]"}, "Transfer"},
        {"three-way calling, two calls", "", kThreeWay + ann + bobHeld + one,
         "hold vm transfer conference end lines", {"Ann [Active]", "Bob [On Hold]"}, "Transfer Ann to Bob"},
        {"three-way calling, two calls in a conference of two", "conference c1|c2\n", kThreeWay + ann + bobHeld + one,
         "hold transfer end lines", {"Ann [Conference Active]", "Bob [Conference On Hold]"}, "Transfer Ann to Bob"},
        {"three-way calling, three calls", "history 0|c2\n", kThreeWay + ThreeCalls(),
         "hold vm transfer end lines", {"Ann [Active]", "Bob [On Hold]", "Cat [On Hold]"}, "Transfer Ann to Bob"},
        {"N-way calling, three calls", "history 0|c2\n", kNWay + ThreeCalls(),
         "hold vm transfer conference end lines", {"Ann [Active]", "Bob [On Hold]", "Cat [On Hold]"}, "Transfer Ann to Bob"},
        {"N-way calling, one call released", "", kNWay + ann + bobHeld + Add("c3", 5, "Cat") + one,
         "hold vm end lines", {"Ann [Active]", "Bob [On Hold]", "Cat [Released]"}, "Transfer"},
        {"N-way calling, one call", "", kNWay + ann + one, "hold vm end lines", {"Ann [Active]"}, "Transfer"},
    };
    // clang-format on
    for (const char *version : {kVersion11, kVersion14}) {
        SCOPED_TRACE(version);
        COutlookHost &host = Start(version, "no-calls\n");
        for (const SCase &row : cases) {
            SCOPED_TRACE(row.name);
            Script(kNoHistory + row.script);
            Fire(kNoCalls + row.events);
            EXPECT_EQ(Enabled(host), row.enabled);
            EXPECT_EQ(ListOf(host, kLines), row.items);
            EXPECT_EQ(See(host, kTransfer).tooltip, row.transferTip);
            EXPECT_EQ(See(host, kVoiceMail).tooltip, row.voiceMailTip);
        }
        EndOutlook();
    }
}

// Each button asks the server for its action on the selected call: Answer takes a held call off
// hold; Transfer joins two connected calls in list order whichever is selected, and among three
// the selected call and the most recently active other one.
TEST_F(kiRoOLAddinCallsHostTest, EachClickAsksTheServerForItsActionOnTheSelectedCall)
{
    struct SCase {
        const char *name;
        std::string script;
        std::string events;
        const char *tag;
        std::vector<std::string> calls;
    };
    const std::string ann = Add("c1", 2, "Ann") + Allow("c1", false, true, true);
    const std::string bobHeld = Add("c2", 3, "Bob") + Allow("c2", false, true, true);
    // clang-format off
    const SCase cases[] = {
        {"answer an incoming call", "", Add("c1", 1, "Ann") + Allow("c1", true, true, true) + Select("c1"), kAnswer, {"AnswerCall c1"}},
        {"answer a locally alerting call", "", Add("c1", 8, "Ann") + Allow("c1", true, true, true) + Select("c1"), kAnswer, {"AnswerCall c1"}},
        {"answer a held call", "", Add("c1", 3, "Ann") + Allow("c1", false, true, true) + Select("c1"), kAnswer, {"UnholdCall c1"}},
        {"hold", "", ann + Select("c1"), kHold, {"HoldCall c1"}},
        {"voice mail", "", ann + Select("c1"), kVoiceMail, {"TransferToVoiceMail c1"}},
        {"end", "", ann + Select("c1"), kEnd, {"EndCall c1"}},
        {"conference", "", kThreeWay + ann + bobHeld + Select("c1"), kConference, {"StartConference c1"}},
        {"transfer two calls, the second selected", "", ann + bobHeld + Select("c2"), kTransfer, {"XRefConsulted c1|c2"}},
        {"transfer among three, to the most recent", "history 0|c2\n", ThreeCalls(), kTransfer,
         {"GetActiveCallHistory 0", "XRefConsulted c1|c2"}},
        {"transfer among three, the selected most recent", "history 0|c1\nhistory 1|c3\n", ThreeCalls(), kTransfer,
         {"GetActiveCallHistory 0", "GetActiveCallHistory 1", "XRefConsulted c1|c3"}},
    };
    // clang-format on
    COutlookHost &host = Start(kVersion14, "no-calls\n");
    for (const SCase &row : cases) {
        SCOPED_TRACE(row.name);
        Script(kNoHistory + row.script);
        Fire(kNoCalls + row.events);
        m_control.ClearCalls();
        ASSERT_TRUE(Click(host, row.tag));
        EXPECT_EQ(Calls(), row.calls);
        EXPECT_EQ(Ends("OnCCButtonClick2"), &row - cases + 1);
    }
}

// A pick in the drop-down only tells the server; the line is selected when the server says so.
TEST_F(kiRoOLAddinCallsHostTest, APickedLineIsSentToTheServerAndSelectedWhenItSaysSo)
{
    COutlookHost &host = Start(kVersion11, "no-calls\n");
    Fire(kNoCalls + ThreeCalls());
    m_control.ClearCalls();
    ASSERT_TRUE(Pick(host, kLines, "Cat [On Hold]"));
    const std::vector<std::string> calls = Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "LinesBoxSetSel c3") << "first the pick, then the rules for the server's selection";
    EXPECT_EQ(CountOf(calls, "LinesBoxSetSel c3"), 1);
    EXPECT_EQ(See(host, kLines).listIndex, 3);
    EXPECT_EQ(Enabled(host), "answer vm end lines") << "Cat is held";
}

// An updated call's item shows its new text, rewritten in place before Outlook 14 and removed and
// inserted again from 14 on. A call picked up (from incoming, held or outgoing to active) becomes
// the selected line; another update keeps the server's selection.
TEST_F(kiRoOLAddinCallsHostTest, AnUpdatedCallIsRewrittenAndAPickedUpCallBecomesTheSelectedLine)
{
    for (const char *version : {kVersion11, kVersion14}) {
        SCOPED_TRACE(version);
        COutlookHost &host = Start(version, "no-calls\n");
        Fire(kNoCalls + Add("c1", 2, "Ann") + Allow("c1", false, true, true) + Add("c2", 1, "Bob") +
             Allow("c2", true, true, true) + Select("c1"));
        const std::size_t recordsBefore = Records().size();
        m_control.ClearCalls();

        Fire("TelephonyUpdateCall c2|2|Bob Smith|5552\n");
        EXPECT_TRUE(Has(Calls(), "LinesBoxSetSel c2"));
        EXPECT_EQ(ListOf(host, kLines), (Items{"Ann [Active]", "Bob Smith [Active]"}));
        EXPECT_EQ(See(host, kLines).listIndex, 2);
        const std::vector<std::string> records = Records();
        const std::vector<std::string> after(records.begin() + static_cast<std::ptrdiff_t>(recordsBefore), records.end());
        if (std::string(version) == kVersion14) {
            EXPECT_TRUE(Has(after, "RemoveItem 2"));
            EXPECT_TRUE(Has(after, "AddItem Bob Smith [Active]"));
        } else {
            EXPECT_TRUE(Has(after, "List 2 = Bob Smith [Active]"));
            EXPECT_FALSE(Has(after, "RemoveItem 2"));
        }

        m_control.ClearCalls();
        Fire("TelephonyUpdateCall c1|3|Ann|5551\n");
        EXPECT_FALSE(Has(Calls(), "LinesBoxSetSel c1")) << "held, not picked up";
        EXPECT_EQ(ListOf(host, kLines), (Items{"Ann [On Hold]", "Bob Smith [Active]"}));
        EXPECT_EQ(See(host, kLines).listIndex, 2) << "the server's selection stays";

        Fire("TelephonyUpdateCall c9|2|Zed|5559\n");
        EXPECT_EQ(Ends("OnTelephonyUpdateCall0"), 1) << "an unknown call changes nothing";
        EXPECT_EQ(ListOf(host, kLines), (Items{"Ann [On Hold]", "Bob Smith [Active]"}));
        EndOutlook();
    }
}

// Removing the selected call makes the first remaining call the server's selected line; removing
// another keeps the selection; the last one leaves "Call Lines"; a clear with no calls only marks
// the refresh.
TEST_F(kiRoOLAddinCallsHostTest, RemovedCallsLeaveTheListAndTheSelectionMovesToTheFirstCall)
{
    COutlookHost &host = Start(kVersion14, "no-calls\n");
    Fire(kNoCalls + ThreeCalls() + Select("c2"));
    m_control.ClearCalls();
    Fire("TelephonyRemoveCall c2\n");
    EXPECT_TRUE(Has(Calls(), "LinesBoxSetSel c1"));
    EXPECT_EQ(ListOf(host, kLines), (Items{"Ann [Active]", "Cat [On Hold]"}));
    EXPECT_EQ(See(host, kLines).listIndex, 1);

    m_control.ClearCalls();
    Fire("TelephonyRemoveCall c3\n");
    EXPECT_FALSE(Has(Calls(), "LinesBoxSetSel c1")) << "the selected call stays";
    EXPECT_EQ(ListOf(host, kLines), Items{"Ann [Active]"});
    EXPECT_EQ(See(host, kLines).listIndex, 1);

    Fire("TelephonyRemoveCall c9\nTelephonyRemoveCall \n");
    EXPECT_EQ(ListOf(host, kLines), Items{"Ann [Active]"}) << "unknown and empty ids remove nothing";

    Fire("TelephonyRemoveCall c1\n");
    EXPECT_EQ(ListOf(host, kLines), Items{"Call Lines"});
    EXPECT_EQ(Enabled(host), "vm");

    const long clearsBefore = CountOf(Records(), "Clear");
    Fire("TelephonyClearSwitchboard\n");
    EXPECT_EQ(Ends("OnTelephonyClearSwitchboard"), 2);
    EXPECT_EQ(CountOf(Records(), "Clear"), clearsBefore) << "an empty list clears nothing";
    EXPECT_EQ(ListOf(host, kLines), Items{"Call Lines"});

    Fire(ThreeCalls() + "TelephonyClearSwitchboard\n");
    EXPECT_EQ(ListOf(host, kLines), Items{});
    Fire("TelephonyUpdateCall c1|3|Ann|5551\n");
    EXPECT_EQ(Ends("OnTelephonyUpdateCall0"), 1) << "the clear emptied the list as well";
}

// The login button forgets every call before it logs in or out: the drop-down is emptied, and the
// server's later news of a forgotten call finds nothing to rewrite.
TEST_F(kiRoOLAddinCallsHostTest, TheLoginButtonEmptiesTheLinesAndForgetsTheCalls)
{
    COutlookHost &host = Start(kVersion14, "no-calls\n");
    Fire(kNoCalls + ThreeCalls());
    ASSERT_EQ(ListOf(host, kLines), (Items{"Ann [Active]", "Bob [On Hold]", "Cat [On Hold]"}));
    m_control.ClearCalls();
    ASSERT_TRUE(Click(host, "kiRo Services: LOGIN"));
    EXPECT_TRUE(Has(Calls(), "Logout")) << testing::PrintToString(Calls());
    EXPECT_EQ(ListOf(host, kLines), Items{});
    Fire("TelephonyUpdateCall c1|3|Ann|5551\n");
    EXPECT_EQ(Ends("OnTelephonyUpdateCall0"), 1) << "the call list was emptied as well";
    EXPECT_EQ(ListOf(host, kLines), Items{});
}

// The voice-mail event sets the button's face and state while logged in; logged out the button is
// disabled whatever it says.
TEST_F(kiRoOLAddinCallsHostTest, TheVoiceMailEventSetsTheButtonsFaceAndStateWhileLoggedIn)
{
    COutlookHost &host = Start(kVersion14, "no-calls\n");
    Fire("UpdateVoiceMail -1|-1\n");
    EXPECT_TRUE(See(host, kVoiceMail).enabled);
    EXPECT_TRUE(SamePixels(See(host, kVoiceMail).face, LibraryFace(258)));
    Fire("UpdateVoiceMail 0|0\n");
    EXPECT_FALSE(See(host, kVoiceMail).enabled);
    EXPECT_TRUE(SamePixels(See(host, kVoiceMail).face, LibraryFace(183)));
    EndOutlook();

    COutlookHost &loggedOut = Start(kVersion14, "session 0\n");
    Fire("UpdateVoiceMail -1|-1\n");
    EXPECT_FALSE(See(loggedOut, kVoiceMail).enabled);
    EXPECT_TRUE(SamePixels(See(loggedOut, kVoiceMail).face, LibraryFace(183)));
}

// The bars' construction lists the server's current calls with its selected line; logged out
// they wait behind "Call Lines". An item Outlook refuses ends the fill with the list and the
// drop-down the same length; an array of other records lists nothing.
TEST_F(kiRoOLAddinCallsHostTest, TheConstructionListsTheServersCallsWithItsSelectedLine)
{
    const std::string calls = "call c1|2|Ann|5551|0|false|true|true\ncall c2|3|Bob|5552|0|false|true|true\n"
                              "call c3|3|Cat|5553|0|false|true|true\nselection c2\n";
    for (const char *version : {kVersion11, kVersion14}) {
        SCOPED_TRACE(version);
        COutlookHost &host = Start(version, "no-calls\n" + calls);
        EXPECT_EQ(ListOf(host, kLines), (Items{"Ann [Active]", "Bob [On Hold]", "Cat [On Hold]"}));
        EXPECT_EQ(See(host, kLines).listIndex, 2);
        // Bob is held; the full update's voice-mail event came last and disabled Voicemail Transfer.
        EXPECT_EQ(Enabled(host), "answer end lines");
        EndOutlook();
    }

    COutlookHost &loggedOut = Start(kVersion14, "session 0\n");
    EXPECT_EQ(ListOf(loggedOut, kLines), (Items{"Call Lines", "Ann [Active]", "Bob [On Hold]", "Cat [On Hold]"}));
    EXPECT_EQ(Enabled(loggedOut), "");
    EndOutlook();

    COutlookHost &refused = Start(kVersion14, "session 2\n", {"fail AddItem Bob [On Hold]"});
    EXPECT_EQ(ListOf(refused, kLines), Items{"Ann [Active]"});
    EXPECT_EQ(Enabled(refused), "hold end lines") << "one call listed: no transfer";
    Fire("TelephonyRemoveCall c1\n");
    EXPECT_EQ(ListOf(refused, kLines), Items{"Call Lines"}) << "Bob and Cat were never listed";
    EndOutlook();

    COutlookHost &otherRecords = Start(kVersion14, "calls-as-locations\n");
    EXPECT_EQ(ListOf(otherRecords, kLines), Items{"Call Lines"});
    EXPECT_EQ(Enabled(otherRecords), "");
}

// An item Outlook refuses for a new call takes the call back; a rewritten item Outlook 14 will not
// take again takes its call off the list: the list and the drop-down stay in step, and nothing
// reaches Outlook.
TEST_F(kiRoOLAddinCallsHostTest, ItemsOutlookRefusesKeepTheListAndTheDropDownInStep)
{
    COutlookHost &host = Start(kVersion14, "no-calls\n");
    Fire(kNoCalls + Add("c1", 2, "Ann") + Allow("c1", false, true, true) + Add("c2", 1, "Bob") + Select("c1"));
    outlook_host::Files().SetSwitches({kVersion14, "fail AddItem Cat [Incoming]", "fail AddItem Bob [Active]"});

    Fire(Add("c3", 1, "Cat"));
    EXPECT_EQ(Ends("OnTelephonyAddCall1"), 1);
    Fire("TelephonyUpdateCall c3|2|Cat|5553\n");
    EXPECT_EQ(Ends("OnTelephonyUpdateCall0"), 1) << "Cat was taken back";

    Fire("TelephonyUpdateCall c2|2|Bob|5552\n");
    EXPECT_EQ(Ends("OnTelephonyUpdateCall1"), 1);
    EXPECT_EQ(ListOf(host, kLines), Items{"Ann [Active]"});
    Fire("TelephonyUpdateCall c2|3|Bob|5552\n");
    EXPECT_EQ(Ends("OnTelephonyUpdateCall0"), 2) << "Bob left the list with his item";
    EXPECT_EQ(Enabled(host), "hold vm end lines");
    EXPECT_NE(Log().find("COM error 0x80004005"), std::string::npos);
}

// Bad input from the server: empty ids, names empty or 500 characters long, unknown ids; the
// drop-down lists exactly the calls the add-in keeps.
TEST_F(kiRoOLAddinCallsHostTest, BadCallEventsLeaveTheListAndTheDropDownAgreeing)
{
    const std::string name500(500, 'n');
    struct SCase {
        const char *name;
        std::string events;
        Items items;
    };
    const SCase cases[] = {
        {"an empty id", "TelephonyAddCall |2|Ann|555|0\n" + Select(""), {"Ann [Active]"}},
        {"an empty name", "TelephonyAddCall c1|2||5551|0\n" + Select("c1"), {"5551 [Active]"}},
        {"no name and no number", "TelephonyAddCall c1|2|||0\n" + Select("c1"), {" [Active]"}},
        {"a name of 500 characters", "TelephonyAddCall c1|2|" + name500 + "|5551|0\n" + Select("c1"),
         {name500 + " [Active]"}},
        {"unknown ids", Add("c1", 2, "Ann") + "TelephonyCallControlInfo c9|true|true|true\nTelephonyRemoveCall c9\n"
                        "TelephonyUpdateCall c9|1|Zed|1\n" + Select("c9"),
         {"Ann [Active]"}},
        {"the same id twice", Add("c1", 2, "Ann") + Add("c1", 3, "Ann") + "TelephonyRemoveCall c1\n" + Select("c1"),
         {"Ann [On Hold]"}},
    };
    COutlookHost &host = Start(kVersion14, "no-calls\n");
    for (const SCase &row : cases) {
        SCOPED_TRACE(row.name);
        Fire(kNoCalls + row.events);
        EXPECT_EQ(ListOf(host, kLines), row.items);
        Fire("TelephonyRemoveCall c1\nTelephonyRemoveCall \n");
        EXPECT_EQ(ListOf(host, kLines), Items{"Call Lines"}) << "each listed call had its item";
    }
}

// A button whose feature the server hides stays hidden while the bar is redrawn after the calls
// changed (the redraw shows the control it goes through); the others follow the rules.
TEST_F(kiRoOLAddinCallsHostTest, AButtonTheServerHidesStaysHiddenThroughTheRedraws)
{
    COutlookHost &host = Start(kVersion14, "no-calls\nfeature 65|0\n");
    Fire(kNoCalls + ThreeCalls());
    EXPECT_FALSE(See(host, kAnswer).visible);
    EXPECT_TRUE(See(host, kHold).visible);
    EXPECT_EQ(Enabled(host), "hold vm end lines") << "the hidden Answer button is enabled by no rule here";
}

// The server removes the selected call while the add-in asks it for the active calls, during the
// buttons' rules and during a Transfer click: the add-in reads no freed call, and afterwards the
// drop-down lists the calls left with the server's new selection.
TEST_F(kiRoOLAddinCallsHostTest, ACallRemovedWhileTheAddinWaitsForTheServerIsNotReadAfterwards)
{
    for (const bool click : {false, true}) {
        SCOPED_TRACE(click ? "a Transfer click" : "the buttons' rules");
        COutlookHost &host = Start(kVersion14, "no-calls\n" + std::string(kNoHistory) + "history 0|c2\n");
        Fire(kNoCalls + ThreeCalls());
        ASSERT_TRUE(See(host, kTransfer).enabled);
        Script("during GetActiveCallHistory|TelephonyRemoveCall c1\n");
        if (click)
            ASSERT_TRUE(Click(host, kTransfer));
        else
            Fire(Select("c1"));
        EXPECT_EQ(Ends("OnTelephonyRemoveCall0"), 1);
        EXPECT_EQ(ListOf(host, kLines), (Items{"Bob [On Hold]", "Cat [On Hold]"}));
        EXPECT_EQ(See(host, kLines).listIndex, 1);
        EXPECT_TRUE(Has(Calls(), "LinesBoxSetSel c2"));
        EXPECT_EQ(Enabled(host), "answer vm transfer end lines") << "Bob and Cat are connected";
        EXPECT_EQ(See(host, kTransfer).tooltip, "Transfer Bob to Cat");
        EndOutlook();
    }
}

} // namespace addin_host_test::calls
