// The server's AddVCard event in the Outlook stand-in: logged in, the caller's number and name
// become a new contact shown in its form, never saved; each step that fails ends the handler with
// its label and log text; logged out nothing happens; the caller's data is set whole, as sent.
#include "tests/outlook_addin/addin/ContactHostFixture.h"

#include "platform/outlook/OutlookContactStore.h"

namespace addin_host_test::vcard {
namespace {

constexpr const char *kNumber = "+44 20 7946 0100";
constexpr const char *kName = "Zoë Caller";

class kiRoOLAddinVCardHostTest : public ContactHostTest {
protected:
    void SetUp() override
    {
        ContactHostTest::SetUp();
        StoreContacts({{"01", "Ann Archer", "555 0101", "555 0102", "555 0103"}});
    }

    COutlookHost &Start(const std::string &script = kLoggedInScript)
    {
        return ContactHostTest::Start(kOutlook14, script);
    }
    // The server's event, waited for until the handler has ended at `end` ("OnAddVCard<label>");
    // the stand-in's records it caused.
    std::vector<std::string> AddVCard(const std::string &number, const std::string &name, const std::string &end)
    {
        const std::size_t from = Records().size();
        FireAndWait("AddVCard 44|" + number + "|" + name, end);
        return RecordsFrom(from);
    }
    static std::string Shown(const std::string &number, const std::string &name)
    {
        return "Activate new unsaved FullName=" + name + " BusinessTelephoneNumber=" + number;
    }
};

bool AnySaved(const std::vector<std::string> &records)
{
    return std::any_of(records.begin(), records.end(), [](const std::string &line) { return line.rfind("Save", 0) == 0; });
}

} // namespace

// Each way through the handler: its end, its log entry, and whether the new contact's form was
// asked to show. Nothing is ever saved to the user's contacts.
TEST_F(kiRoOLAddinVCardHostTest, EachStepThatFailsEndsWithItsLabelAndText)
{
    Start();
    struct SCase {
        const char *name;
        std::vector<std::string> switches;
        const char *end;
        const char *logged; // the handler's entry, or none
        bool activated;
    };
    constexpr const char *kNotCreated = "Could not create new contact";
    // clang-format off
    const SCase cases[] = {
        {"everything there", {}, "OnAddVCard9", nullptr, true},
        {"no namespace", {"fail GetNamespace"}, "OnAddVCard2", "MAPI Namespace not found.", false},
        {"no Contacts folder", {"fail GetDefaultFolder"}, "OnAddVCard3", "Could not find contact folder", false},
        {"no items", {"fail Items"}, "OnAddVCard4", "Could not find any items in the contact folder", false},
        {"a failing Add", {"fail Add"}, "OnAddVCard5", kNotCreated, false},
        {"Add gives nothing", {"Add gives nothing"}, "OnAddVCard5", kNotCreated, false},
        {"Add gives a mail item", {"Add gives a mail item"}, "OnAddVCard6", kNotCreated, false},
        {"the number cannot be set", {"fail BusinessTelephoneNumber"}, "OnAddVCard7", nullptr, false},
        {"no inspector", {"fail GetInspector"}, "OnAddVCard8", nullptr, false},
        {"the form refuses to activate", {"fail Activate"}, "OnAddVCard", "COM error 0x80004005", true},
    };
    // clang-format on
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        const long logged = c.logged ? Occurrences(Log(), Entry("OnAddVCard", c.logged)) : 0;
        Switches(c.switches);
        const std::vector<std::string> records = AddVCard(kNumber, kName, c.end);
        Switches({});
        if (c.logged)
            EXPECT_EQ(Occurrences(Log(), Entry("OnAddVCard", c.logged)), logged + 1);
        EXPECT_EQ(Has(records, Shown(kNumber, kName)), c.activated);
        EXPECT_FALSE(AnySaved(records));
    }
    EXPECT_EQ(platform::outlook::ReadContactStore().size(), 1u);
}

// A name that cannot be set leaves the form to show the number alone.
TEST_F(kiRoOLAddinVCardHostTest, ANameThatCannotBeSetStillShowsTheNumber)
{
    Start();
    Switches({"fail FullName"});
    EXPECT_TRUE(Has(AddVCard(kNumber, kName, "OnAddVCard9"), Shown(kNumber, "")));
}

// Logged out (or while logging in or out) the event does nothing in Outlook.
TEST_F(kiRoOLAddinVCardHostTest, LoggedOutItDoesNothing)
{
    for (const char *script : {kLoggedOutScript, "session 1\n", "session 4\n"}) {
        SCOPED_TRACE(script);
        Start(script);
        EXPECT_TRUE(AddVCard(kNumber, kName, "OnAddVCard0").empty());
        EndOutlook();
    }
}

// The caller's name comes from outside: a long one, one of characters outside the basic plane and
// one holding markup and quotes are set whole and unchanged, and shown unsaved.
TEST_F(kiRoOLAddinVCardHostTest, TheCallersDataIsSetWholeAndUnchanged)
{
    Start();
    std::string longName;
    const char *const pieces[] = {"a", "é", "😀", "中"};
    for (int at = 0; at < 4000; ++at)
        longName += pieces[at % 4];
    const std::pair<std::string, std::string> calls[] = {
        {kNumber, longName},
        {"555 0100", "<b onclick=\"alert('x')\">Ann &amp; Bob</b><script>alert(1)</script>"},
        {"<i>555</i> & \"0100\"", "𝄞 Ünïcödé 'Caller'"},
    };
    for (const auto &[number, name] : calls) {
        SCOPED_TRACE(name.substr(0, 40));
        const std::vector<std::string> records = AddVCard(number, name, "OnAddVCard9");
        EXPECT_TRUE(Has(records, "BusinessTelephoneNumber " + number));
        EXPECT_TRUE(Has(records, "FullName " + name));
        EXPECT_TRUE(Has(records, Shown(number, name)));
        EXPECT_FALSE(AnySaved(records));
    }
    EXPECT_EQ(platform::outlook::ReadContactStore().size(), 1u);
}

} // namespace addin_host_test::vcard
