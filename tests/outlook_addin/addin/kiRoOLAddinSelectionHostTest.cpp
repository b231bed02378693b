// The Dial Contact pop-up of the call-control bar following the explorer's selection in the Outlook
// stand-in: one contact in a contacts folder enables the pop-up and the buttons of the numbers it
// has, their tags carrying the numbers; anything else disables the pop-up; logged out nothing
// changes; the login shows the selected contact; failing calls end the handler logged.
#include "tests/outlook_addin/addin/BarControls.h"
#include "tests/outlook_addin/addin/ContactHostFixture.h"

#include "platform/com/ComQIPtr.h"
#include "platform/office/CommandBars.h"

#include <array>

namespace addin_host_test::selection {
namespace {

constexpr const char *kCallControlBar = "Telephony Toolbar Call Control ";
constexpr const char *kMail = outlook_host::COutlookHost::kMailItem;
// The server answers the full update of a login without firing anything: only the test's events act.
constexpr const char *kQuietFullUpdate = "answer RequestFullUpdate|0x80004005\n";

// A Dial Contact button as the user sees it.
struct SButton {
    bool enabled = false;
    std::string tag;
    bool operator==(const SButton &) const = default;
};

std::ostream &operator<<(std::ostream &out, const SButton &button)
{
    return out << (button.enabled ? "on " : "off ") << button.tag;
}

// The pop-up and its Business, Home and Mobile buttons.
struct SDialControls {
    bool popup = false;
    std::array<SButton, 3> buttons;
    bool operator==(const SDialControls &) const = default;
};

std::ostream &operator<<(std::ostream &out, const SDialControls &seen)
{
    return out << "pop-up " << (seen.popup ? "on" : "off") << " [" << seen.buttons[0] << "] [" << seen.buttons[1]
               << "] [" << seen.buttons[2] << "]";
}

// What a test sets before the selection changes: everything usable, with tags of an older contact.
const SDialControls kBefore{true, {{{true, "Bold"}, {true, "Hold"}, {true, "Mold"}}}};

class kiRoOLAddinSelectionHostTest : public ContactHostTest {
protected:
    void SetUp() override
    {
        ContactHostTest::SetUp();
        StoreContacts({{"01", "Ann Archer", "555 0101", "555 0102", "555 0103"},
                       {"02", "Mo Mobile", "", "", "07700 900123"},
                       {"03", "Nan None", "", "", ""},
                       {"04", "Bea Business", "+44 20 7946 0000", "", ""}});
    }

    COutlookHost &Start(const std::string &script = kLoggedInScript)
    {
        return ContactHostTest::Start(kOutlook14, script);
    }

    static CComPtr<CommandBarPopup> Popup(COutlookHost &host)
    {
        CComPtr<_Explorer> explorer = static_cast<_Application &>(host.Application()).ActiveExplorer();
        CComQIPtr<CommandBars> bars(explorer->GetCommandBars());
        CComPtr<CommandBarControl> first = bars->GetItem(_bstr_t(kCallControlBar))->GetControls()->GetItem(1);
        return CComQIPtr<CommandBarPopup>{first.p()};
    }
    static CComPtr<CommandBarControl> Button(CommandBarPopup *popup, std::size_t at)
    {
        return popup->GetControls()->GetItem(static_cast<LONG>(at) + 1);
    }
    static SDialControls Seen(COutlookHost &host)
    {
        SDialControls seen;
        host.Run([&] {
            const CComPtr<CommandBarPopup> popup = Popup(host);
            seen.popup = popup->GetEnabled();
            for (std::size_t at = 0; at < seen.buttons.size(); ++at) {
                const CComPtr<CommandBarControl> button = Button(popup, at);
                seen.buttons[at] = {button->GetEnabled(), static_cast<const char *>(button->GetTag())};
            }
        });
        return seen;
    }
    static void Set(COutlookHost &host, const SDialControls &controls)
    {
        host.Run([&] {
            const CComPtr<CommandBarPopup> popup = Popup(host);
            popup->PutEnabled(controls.popup);
            for (std::size_t at = 0; at < controls.buttons.size(); ++at) {
                const CComPtr<CommandBarControl> button = Button(popup, at);
                button->PutEnabled(controls.buttons[at].enabled);
                button->PutTag(controls.buttons[at].tag.c_str());
            }
        });
    }
    // Selects the items in the first explorer and waits for the handler's end of `label`.
    static void SelectAndWait(COutlookHost &host, const std::vector<std::string> &ids, const std::string &label)
    {
        const std::string end = Entry("OnSelectionChange" + label, "End");
        const long before = Occurrences(Log(), end);
        ASSERT_EQ(host.Select(1, ids), S_OK);
        ASSERT_TRUE(Eventually([&] { return Occurrences(Log(), end) == before + 1; })) << label;
    }
};

} // namespace

// Logged in, each selection sets the pop-up and its buttons by its row; a step that fails ends the
// handler with its label and leaves the controls as they were.
TEST_F(kiRoOLAddinSelectionHostTest, EachSelectionSetsTheDialControlsByItsRow)
{
    COutlookHost &host = Start();
    struct SCase {
        const char *name;
        const char *folder;
        std::vector<std::string> selected;
        std::vector<std::string> switches;
        const char *end;
        SDialControls expected;
    };
    const SButton bOld{false, "Bold"}, hOld{false, "Hold"}, mOld{false, "Mold"};
    const SDialControls disabled{false, kBefore.buttons};
    // clang-format off
    const SCase cases[] = {
        {"all three numbers", "Contacts", {"01"}, {}, "10",
         {true, {{{true, "B555 0101"}, {true, "H555 0102"}, {true, "M555 0103"}}}}},
        {"only a mobile number", "Contacts", {"02"}, {}, "10", {true, {{bOld, hOld, {true, "M07700 900123"}}}}},
        {"only a business number", "Contacts", {"04"}, {}, "10", {true, {{{true, "B+44 20 7946 0000"}, hOld, mOld}}}},
        {"no number", "Contacts", {"03"}, {}, "10", {true, {{bOld, hOld, mOld}}}},
        {"two contacts", "Contacts", {"01", "02"}, {}, "10", disabled},
        {"nothing", "Contacts", {}, {}, "10", disabled},
        {"a mail item in the contacts folder", "Contacts", {kMail}, {}, "10", disabled},
        {"a contact in a mail folder", "Inbox", {"01"}, {}, "4", disabled},
        {"an unreadable home number", "Contacts", {"01"}, {"fail HomeTelephoneNumber"}, "10",
         {true, {{{true, "B555 0101"}, hOld, {true, "M555 0103"}}}}},
        {"no active explorer", "Contacts", {"01"}, {"fail ActiveExplorer"}, "0", kBefore},
        {"no current folder", "Contacts", {"01"}, {"fail CurrentFolder"}, "2", kBefore},
        {"no item type", "Contacts", {"01"}, {"fail DefaultItemType"}, "3", kBefore},
        {"no selection", "Contacts", {"01"}, {"fail Selection"}, "5", kBefore},
        {"no count", "Contacts", {"01"}, {"fail Selection.Count"}, "6", kBefore},
        {"no first item", "Contacts", {"01"}, {"fail Selection.Item"}, "9", kBefore},
    };
    // clang-format on
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(host.SwitchFolder(1, c.folder), S_OK);
        Set(host, kBefore);
        Switches(c.switches);
        SelectAndWait(host, c.selected, c.end);
        Switches({});
        EXPECT_EQ(Seen(host), c.expected);
    }
    EXPECT_EQ(Occurrences(Log(), Entry("OnSelectionChange", "Could not find current item on new inspector")), 1);
    EXPECT_EQ(Occurrences(Log(), Entry("OnSelectionChange", "OlItemType[0] selected; no need to continue")), 1);
}

// A button that a later selection disables keeps the tag of the last contact that had its number.
TEST_F(kiRoOLAddinSelectionHostTest, ADisabledButtonKeepsItsOldTag)
{
    COutlookHost &host = Start();
    SelectAndWait(host, {"01"}, "10");
    SelectAndWait(host, {"02"}, "10");
    EXPECT_EQ(Seen(host),
              (SDialControls{true, {{{false, "B555 0101"}, {false, "H555 0102"}, {true, "M07700 900123"}}}}));
    SelectAndWait(host, {"03"}, "10");
    EXPECT_EQ(Seen(host),
              (SDialControls{true, {{{false, "B555 0101"}, {false, "H555 0102"}, {false, "M07700 900123"}}}}));
}

// Logged out, a selection changes nothing; the login then shows the contact that is selected.
TEST_F(kiRoOLAddinSelectionHostTest, LoggedOutNothingChangesAndTheLoginShowsTheSelection)
{
    COutlookHost &host = Start(kLoggedOutScript);
    const std::vector<std::string> selections[] = {{"02"}, {"01", "02"}, {}};
    for (const std::vector<std::string> &selected : selections) {
        Set(host, kBefore);
        SelectAndWait(host, selected, "1");
        EXPECT_EQ(Seen(host), kBefore);
    }
    SelectAndWait(host, {"02"}, "1");
    ASSERT_EQ(m_control.Script(kQuietFullUpdate), "");
    FireAndWait("OnSessionStateChanged 2", "OnSessionStateChanged3");
    EXPECT_EQ(Seen(host), (SDialControls{true, {{{false, "Bold"}, {false, "Hold"}, {true, "M07700 900123"}}}}));
}

// A failing call on a dial control ends the handler with the error logged under its name. When the
// login runs it, the rest of the login's work on the bars still happens: the services buttons
// follow the logged-in state.
TEST_F(kiRoOLAddinSelectionHostTest, AFailingCallOnTheDialControlsIsLoggedAndTheLoginGoesOn)
{
    COutlookHost &host = Start("session 0\nservices-state 2\n");
    const std::string error = Entry("OnSelectionChange", "COM error 0x80004005");
    SelectAndWait(host, {"01"}, "1");
    Switches({"fail Tag = B555 0101"});
    ASSERT_EQ(m_control.Script(kQuietFullUpdate), "");
    FireAndWait("OnSessionStateChanged 2", "OnSessionStateChanged3");
    EXPECT_EQ(Occurrences(Log(), error), 1);
    for (const char *tag : {"kiRo Services: SPEED DIAL", "kiRo Services: PERSONAL DIR", "kiRo Services: GROUP DIR"})
        EXPECT_TRUE(See(host, tag).enabled) << tag;

    // From Outlook's event alike: logged by the handler, which ends without its label.
    const long plainEnds = Occurrences(Log(), Entry("OnSelectionChange", "End"));
    ASSERT_EQ(host.Select(1, {"01"}), S_OK);
    ASSERT_TRUE(Eventually([&] { return Occurrences(Log(), error) == 2; }));
    EXPECT_EQ(Occurrences(Log(), Entry("OnSelectionChange", "End")), plainEnds + 1);
    EXPECT_EQ(Occurrences(Log(), "Sink 6: COM error"), 0);
}

} // namespace addin_host_test::selection
