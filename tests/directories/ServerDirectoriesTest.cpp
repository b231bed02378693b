// The server-hosted directories over real answers: the simulator's scenario answers each request
// and the message factory makes the messages the directories take.

#include "AccentFormCases.h"
#include "ScenarioSender.h"
#include "directories/QXSearchDirectory.h"
#include "directories/QXZRIGroupDirectory.h"
#include "directories/QXZRILDAPDirectory.h"
#include "directories/QXZRIPersonalDirectory.h"
#include "directories/QXZRISpeedDialDirectory.h"
#include "platform/win/TextConversion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using directories_tests::ScenarioSender;
using testing_telephony::SAccount;

namespace {

// The zero timeout makes this a poll: an event that is not set gives WAIT_TIMEOUT at once, so a
// search still waiting for its answer cannot block the test.
bool IsSignalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// Keeps the order and any duplicates of the contacts, so a comparison with an expected list also
// checks in which order entries were taken and whether one was taken twice.
std::vector<std::string> Names(const std::vector<CQXContact> &contacts)
{
    std::vector<std::string> names;
    for (const CQXContact &contact : contacts)
        names.push_back(contact.GetAttribute("FullName"));
    return names;
}

// Each attribute as name=value, in name order.
std::string Attributes(const CQXContact &contact)
{
    // The separator goes in only once the text has content, so a contact without attributes gives
    // the empty text and nothing ends with a space.
    std::string text;
    for (const std::string &name : contact.GetAttributeNames())
        text += (text.empty() ? "" : " ") + name + "=" + contact.GetAttribute(name);
    return text;
}

// Lets a test read what a directory holds beyond its results.
template <typename Directory> class Inspected : public Directory {
public:
    // Returns a copy made under the directory's own lock, so the caller can read it after the lock
    // is gone. The base class depends on the template parameter, which is why its members must be
    // named through this->.
    std::vector<CQXContact> Contacts()
    {
        CSingleLock lock(&this->m_lock);
        return this->m_contacts;
    }
};

// The sender keeps plain pointers to the directories it was offered. Each test declares its
// directories in its own body, so they are destroyed before the fixture's sender, and no request
// may be sent after that.
class ServerDirectoriesTest : public testing_support::StateRootTest {
protected:
    // Links both directions: the directory asks through the sender, and the sender offers each
    // answer back to it. While the sender is delivering, the answer is processed inside
    // PerformSearch, so the tests can look at the event as soon as the search returns.
    template <typename Directory> void Attach(Directory &directory)
    {
        directory.SetServerMsgSender(&m_sender);
        m_sender.Offer(&directory);
    }

    // Must stand before m_sender, whose initializer copies it. Later changes to m_account do not
    // reach that sender, so a test that needs other account data builds a sender of its own.
    SAccount m_account;
    ScenarioSender m_sender{StateRootPath(), m_account};
};

TEST_F(ServerDirectoriesTest, GroupDirectoryIsFetchedOnceThenFilteredLocally)
{
    CQXZRIGroupDirectory group;
    Attach(group);

    // An empty search text filters nothing out, so both contacts of the scenario's answer are
    // results.
    HANDLE event = group.PerformSearch(u"");
    EXPECT_TRUE(IsSignalled(event));
    EXPECT_EQ(m_sender.Sent(), std::vector<std::string>{"UserPhoneDirectoryGetListRequest"});
    EXPECT_EQ(Names(group.GetResults()), (std::vector<std::string>{"Ann Smith", "Bo Jones"}));

    // The handle is the one the first search returned. The text need not be part of the name and
    // its case does not matter: "SUPPORT" finds Bo Jones.
    EXPECT_EQ(group.PerformSearch(u"SUPPORT"), event);
    EXPECT_TRUE(IsSignalled(event));
    EXPECT_EQ(m_sender.Sent().size(), 1u); // no second request
    EXPECT_EQ(Names(group.GetResults()), std::vector<std::string>{"Bo Jones"});

    // Clearing drops the fetched contacts and not just the filtered results, which is why the
    // search after it has to send a request.
    group.ClearResults();
    EXPECT_TRUE(group.GetResults().empty());
    group.PerformSearch(u"ann");
    EXPECT_EQ(m_sender.Sent().size(), 2u); // asks again after ClearResults
    EXPECT_EQ(Names(group.GetResults()), std::vector<std::string>{"Ann Smith"});
}

TEST_F(ServerDirectoriesTest, AGroupContactIsFoundWhicheverWayItsAccentsAreEncoded)
{
    m_account.directory.groupDirectory = {{directories_tests::kComposedContact, "5551", "51", "", "", ""},
                                          {directories_tests::kDecomposedContact, "5552", "52", "", "", ""}};
    // The fixture's sender copied the account before the two contacts were put in, so a second one
    // is made from the changed account. It is declared before the directory and therefore outlives
    // it.
    ScenarioSender sender(StateRootPath(), m_account);
    CQXZRIGroupDirectory group;
    group.SetServerMsgSender(&sender);
    sender.Offer(&group);
    ASSERT_TRUE(IsSignalled(group.PerformSearch(u"")));
    // Each case types one encoding of a name and lists the contacts that it must find among the
    // composed and decomposed entries.
    for (const directories_tests::SAccentFormCase &c : directories_tests::kAccentFormCases) {
        SCOPED_TRACE(c.typed);
        EXPECT_TRUE(IsSignalled(group.PerformSearch(Utf8ToUtf16(c.typed))));
        EXPECT_EQ(Names(group.GetResults()), c.found);
    }
    EXPECT_EQ(sender.Sent().size(), 1u); // every search filtered the one answer
}

TEST_F(ServerDirectoriesTest, ASearchWaitsForTheAnswerAndOnlyItsOwnClassIsTaken)
{
    CQXZRIGroupDirectory group;
    CQXZRIPersonalDirectory personal;
    Attach(group);
    Attach(personal);
    // From here on answers are only kept, and the test hands each one to a directory itself.
    m_sender.SetDelivering(false);

    HANDLE event = group.PerformSearch(u"");
    EXPECT_FALSE(IsSignalled(event)); // stays reset until the answer arrives
    ASSERT_EQ(m_sender.Held().size(), 1u);
    // The result tells whether the directory took the message: 0 from the personal directory,
    // which leaves a group answer alone, and 1 from the group directory.
    EXPECT_EQ(personal.ProcessResponse(m_sender.Held()[0].get()), 0);
    EXPECT_EQ(group.ProcessResponse(m_sender.Held()[0].get()), 1);
    EXPECT_TRUE(IsSignalled(event));

    // A second answer (after a search that timed out asked again) appends its entries again.
    EXPECT_EQ(group.ProcessResponse(m_sender.Held()[0].get()), 1);
    EXPECT_EQ(Names(group.GetResults()),
              (std::vector<std::string>{"Ann Smith", "Bo Jones", "Ann Smith", "Bo Jones"}));

    // The group's answer is still held at index 0, so the personal directory's own answer is the
    // second one, at index 1.
    personal.PerformSearch(u"dent");
    ASSERT_EQ(m_sender.Held().size(), 2u);
    personal.ProcessResponse(m_sender.Held()[1].get());
    EXPECT_EQ(Names(personal.GetResults()), std::vector<std::string>{"Dentist"});
}

TEST_F(ServerDirectoriesTest, AnUnreadableGroupAnswerSignalsNothingAndTheNextSearchAsksAgain)
{
    CQXZRIGroupDirectory group;
    Attach(group);
    // Makes the sender prepare the group-level request, whose type is the one named in FailNext
    // below. With the default user level the failure would not meet any request.
    m_sender.UseGroupLevel();
    m_sender.Scenario().FailNext("GroupPhoneDirectoryGetListRequest18", "[Error 4000] failed");

    HANDLE event = group.PerformSearch(u"");
    EXPECT_FALSE(IsSignalled(event));
    EXPECT_TRUE(group.GetResults().empty());

    // The failure was scripted for one request only, so this one gets a real answer. The check
    // below uses the handle from the first search, since the directory signals the same event
    // again.
    group.PerformSearch(u"");
    EXPECT_TRUE(IsSignalled(event));
    EXPECT_EQ(m_sender.Sent().size(), 2u);
    EXPECT_EQ(group.GetResults().size(), 2u);
}

TEST_F(ServerDirectoriesTest, NoSenderNoRequest)
{
    CQXZRIGroupDirectory group;
    EXPECT_FALSE(IsSignalled(group.PerformSearch(u"")));
    // This directory has a sender, yet its search sends no request and leaves the event unset, as
    // the empty list of sent requests confirms.
    CQXSearchDirectory search;
    search.SetServerMsgSender(&m_sender);
    EXPECT_FALSE(IsSignalled(search.PerformSearch(u"x")));
    EXPECT_TRUE(m_sender.Sent().empty());
}

TEST_F(ServerDirectoriesTest, FieldsBecomeAttributes)
{
    struct Case {
        const char *what;
        CContactDetails details;
        std::string attributes;
    };
    // Builds a table entry from a default one, so every field that the given function does not set
    // stays empty.
    const auto details = [](auto fill) {
        CContactDetails entry;
        fill(entry);
        return entry;
    };
    // The expected texts are in name order by character: EMailAddress comes before ExtensionNumber
    // because "M" sorts before "x", and SpeedDial8 before SpeedDialKey because "8" sorts before
    // "K".
    const Case cases[] = {
        {"every field of a directory row", details([](CContactDetails &e) {
             e.SetFirstName(u"Ann");
             e.SetLastName(u"Lee");
             e.SetName(u"Ann Lee");
             e.SetExtension("51");
             e.SetBusinessPhone("5550");
             e.SetMobile("079");
             e.SetHomePhone("044");
             e.SetEmailAddress("ann@example.com");
             e.SetDepartment(u"Sales");
             e.SetDescription(u"Desk");
             e.SetPhoneNumber("5551");
         }),
         "BusinessPhone=5550 DefaultPhone=5551 Department=Sales Description=Desk "
         "EMailAddress=ann@example.com "
         "ExtensionNumber=51 FirstName=Ann FullName=Ann Lee HomePhone=044 LastName=Lee MobilePhone=079"},
        {"empty fields are left out", CContactDetails(), ""},
        {"8-entry list keeps its code", details([](CContactDetails &e) {
             e.SetSpeedCode("5");
             e.SetSpeedDialKind(0);
         }),
         "SpeedDial8=SpeedDial8 SpeedDialKey=5"},
        {"#05", details([](CContactDetails &e) {
             // Kind 1 pads the code to two digits and puts the prefix before it, so "#" and "5"
             // give "#05". Kind 0 in the row above leaves "5" as it is.
             e.SetSpeedCode("5");
             e.SetPrefix("#");
             e.SetSpeedDialKind(1);
         }),
         "PhonePrefix=# SpeedDial100=SpeedDial100 SpeedDialKey=#05"},
        {"#42", details([](CContactDetails &e) {
             // A code that already has two digits is not padded.
             e.SetSpeedCode("42");
             e.SetPrefix("#");
             e.SetSpeedDialKind(1);
         }),
         "PhonePrefix=# SpeedDial100=SpeedDial100 SpeedDialKey=#42"},
        {"*07", details([](CContactDetails &e) {
             e.SetSpeedCode("7");
             e.SetPrefix("*");
             e.SetSpeedDialKind(1);
         }),
         "PhonePrefix=* SpeedDial100=SpeedDial100 SpeedDialKey=*07"},
        {"07 without a prefix", details([](CContactDetails &e) {
             e.SetSpeedCode("7");
             e.SetSpeedDialKind(1);
         }),
         "SpeedDial100=SpeedDial100 SpeedDialKey=07"},
        {"the prefix alone", details([](CContactDetails &e) {
             // An empty code is not padded to "00": the key is then the prefix alone.
             e.SetPrefix("#");
             e.SetSpeedDialKind(1);
         }),
         "PhonePrefix=# SpeedDial100=SpeedDial100 SpeedDialKey=#"},
    };
    for (const Case &c : cases) {
        // A new directory for each case, because entries are appended to those it already holds
        // and the check below expects exactly one.
        Inspected<CQXZRIGroupDirectory> directory;
        CContactList list;
        // The list gets a clone, so the table's own entry stays intact; the first one is used
        // again after the loop.
        list.Add(c.details.Clone());
        EXPECT_EQ(directory.AddContactsFromResponse(&list), 1);
        const std::vector<CQXContact> contacts = directory.Contacts();
        // An entry without any field still becomes a contact, one with no attributes, so the count
        // is 1 for the empty case as well.
        ASSERT_EQ(contacts.size(), 1u) << c.what;
        EXPECT_EQ(Attributes(contacts[0]), c.attributes) << c.what;
    }

    // The wide fields also fill the dedicated ones, which the document and matching read.
    Inspected<CQXZRIGroupDirectory> directory;
    CContactList list;
    list.Add(cases[0].details.Clone());
    directory.AddContactsFromResponse(&list);
    // Contacts() returns a temporary vector, so the element is copied out before that vector is
    // destroyed.
    const CQXContact contact = directory.Contacts()[0];
    EXPECT_EQ(contact.GetFirstName(), u"Ann");
    EXPECT_EQ(contact.GetLastName(), u"Lee");
    EXPECT_EQ(contact.GetFullName(), u"Ann Lee");
    EXPECT_EQ(contact.GetDepartment(), u"Sales");
    EXPECT_EQ(contact.GetDescription(), u"Desk");
}

TEST_F(ServerDirectoriesTest, SpeedDialsKeepTheirPrefixAndNameTheirListInTheDocument)
{
    CQXZRISpeedDialDirectory speedDials;
    Attach(speedDials);
    // The prefix is part of the answer, so it is empty until one has been processed.
    EXPECT_EQ(speedDials.GetPrefix(), "");
    EXPECT_TRUE(IsSignalled(speedDials.PerformSearch(u"")));
    EXPECT_EQ(speedDials.GetPrefix(), "#");
    std::vector<CQXContact> results = speedDials.GetResults();
    // This contact has neither a SpeedDial8 nor a SpeedDial100 attribute. The document puts it
    // after both lists, directly under the root element.
    CQXContact plain;
    plain.SetAttribute("Message", "none");
    results.push_back(plain);
    EXPECT_EQ(
        speedDials.WriteXml(results),
        u"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<QXSpeedDial>\n"
        u"<SpeedDial8>\n<Entry>\n<DefaultPhone>5551</DefaultPhone><Description>Ann</Description>"
        u"<SpeedDial8>SpeedDial8</SpeedDial8><SpeedDialKey>2</SpeedDialKey>\n</Entry>\n</SpeedDial8>\n"
        u"<SpeedDial100>\n<Entry>\n<DefaultPhone>0449876543</DefaultPhone><Description>Garage</Description>"
        u"<PhonePrefix>#</PhonePrefix><SpeedDial100>SpeedDial100</SpeedDial100>"
        u"<SpeedDialKey>#10</SpeedDialKey>\n</Entry>\n</SpeedDial100>\n"
        u"<Entry>\n<Message>none</Message>\n</Entry>\n"
        u"</QXSpeedDial>\n");
}

TEST_F(ServerDirectoriesTest, BothSpeedDialListsFailedChangesNothing)
{
    CQXZRISpeedDialDirectory speedDials;
    Attach(speedDials);
    // With delivery off the scenario's own answer is not offered, so the event and the prefix can
    // change only through the documents made below.
    m_sender.SetDelivering(false);
    HANDLE event = speedDials.PerformSearch(u"");
    const auto failed = [](const char *request) {
        return testing_telephony::ZRIErrorCommand(request, "[Error 4000] failed");
    };
    // The prefix is "*" where the scenario's list has "#", and code 3 must come out padded as
    // "*03", so the final checks show that this list was the one taken.
    const testing_telephony::SZRICommand list100{
        "UserSpeedDial100GetListResponse17sp1", "",
        "<prefix>*</prefix><speedDialEntry><speedCode>3</speedCode><phoneNumber>0441</phoneNumber>"
        "</speedDialEntry>"};
    const auto both = m_sender.Parse(m_sender.Scenario().ZRICommandsDocument(
        {failed("UserSpeedDial8GetListRequest"), failed("UserSpeedDial100GetListRequest17sp1")}));
    // The message counts as taken, hence 1, although it leaves the event unset and the prefix
    // empty.
    EXPECT_EQ(speedDials.ProcessResponse(both.get()), 1);
    EXPECT_FALSE(IsSignalled(event));
    EXPECT_EQ(speedDials.GetPrefix(), "");

    // One list failed: the other one's entries are taken.
    const auto one = m_sender.Parse(
        m_sender.Scenario().ZRICommandsDocument({failed("UserSpeedDial8GetListRequest"), list100}));
    speedDials.ProcessResponse(one.get());
    EXPECT_TRUE(IsSignalled(event));
    EXPECT_EQ(speedDials.GetPrefix(), "*");
    ASSERT_EQ(speedDials.GetResults().size(), 1u);
    EXPECT_EQ(speedDials.GetResults()[0].GetAttribute("SpeedDialKey"), "*03");
}

TEST_F(ServerDirectoriesTest, GoldenDocuments)
{
    CQXZRIGroupDirectory group;
    CQXZRIPersonalDirectory personal;
    CQXSearchDirectory search;
    CQXZRILDAPDirectory ldap;
    CQXContact row;
    // The name is set both as the wide field and as the attribute, as it is in a contact made from
    // an answer.
    row.SetFullName(u"Ann & Bo");
    row.SetAttribute("FullName", "Ann & Bo");
    row.SetAttribute("ExtensionNumber", "51");
    row.SetAttribute("DefaultPhone", "5551");
    std::vector<CQXContact> none;
    std::vector<CQXContact> one = {row};
    std::vector<CQXContact> bare = {CQXContact()};
    const std::u16string declaration = u"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
    EXPECT_EQ(personal.WriteXml(none), declaration + u"<QXPersonalDirectory>\n</QXPersonalDirectory>\n");
    EXPECT_EQ(group.WriteXml(one),
              declaration + u"<QXGroupDirectory>\n<Entry>\n<DefaultPhone>5551</DefaultPhone>"
                            u"<ExtensionNumber>51</ExtensionNumber><FullName>Ann &amp; Bo</FullName>\n"
                            u"</Entry>\n</QXGroupDirectory>\n");
    // A contact without attributes gets no Entry element, only an empty line. An empty list, as
    // for the personal directory above, leaves no line at all.
    EXPECT_EQ(search.WriteXml(bare), declaration + u"<SearchResults>\n\n</SearchResults>\n");
    EXPECT_EQ(ldap.WriteXml(none), declaration + u"<QXLDAPDirectory>\n</QXLDAPDirectory>\n");
}

TEST_F(ServerDirectoriesTest, ServerLDAPAsksPageByPageAndEverythingIsAResult)
{
    CQXZRILDAPDirectory ldap;
    Attach(ldap);
    m_sender.SetDelivering(false);

    HANDLE event = ldap.PerformSearch(u"556"); // three rows, two a page
    EXPECT_EQ(m_sender.Sent(), std::vector<std::string>{"UserLDAPIntegrationGetDirectoryListRequest page 0"});
    ASSERT_EQ(m_sender.Held().size(), 1u);
    // The directory asks for the next page from inside ProcessResponse, so the second request is
    // already sent and its answer held when the call returns.
    ldap.ProcessResponse(m_sender.Held()[0].get()); // two rows, more to come
    EXPECT_FALSE(IsSignalled(event));
    ASSERT_EQ(m_sender.Sent().size(), 2u);
    EXPECT_EQ(m_sender.Sent()[1], "UserLDAPIntegrationGetDirectoryListRequest page 1");
    // Rows of the pages so far can be read before the search has ended.
    EXPECT_EQ(ldap.GetResults().size(), 2u);

    // The last page: no more entries, so the directory signals.
    ASSERT_EQ(m_sender.Held().size(), 2u);
    // A last page with a single row is written by hand and becomes the third held message, at
    // index 2. The scenario's own answer for page 1 stays unused at index 1.
    m_sender.Held().push_back(m_sender.Parse(m_sender.Scenario().ZRICommandsDocument(
        "<command xmlns=\"\" xsi:type=\"UserLDAPIntegrationGetDirectoryListResponse\"><ldapEntryTable>"
        "<colHeading>Name</colHeading><row><col>Zed</col></row></ldapEntryTable>"
        "<hasMoreEntries>false</hasMoreEntries></command>")));
    ldap.ProcessResponse(m_sender.Held()[2].get());
    EXPECT_TRUE(IsSignalled(event));
    EXPECT_EQ(ldap.GetResults().size(), 3u);

    // Every search asks again and starts from an empty list.
    ldap.PerformSearch(u"miller");
    EXPECT_EQ(m_sender.Sent().size(), 3u);
    EXPECT_TRUE(ldap.GetResults().empty());
    // Cancelling sets the event though no answer came, so whoever waits on it is released.
    ldap.CancelSearch();
    EXPECT_TRUE(IsSignalled(event));
}

// Answers arrive on the reader thread while the search thread reads results and the session
// thread clears the directory: every directory guards its lists (run under ThreadSanitizer).
TEST_F(ServerDirectoriesTest, AnswersRaceResultsAndClearing)
{
    CQXZRIGroupDirectory group;
    CQXZRILDAPDirectory ldap;
    Attach(group);
    Attach(ldap);
    m_sender.SetDelivering(false);
    // These two searches only serve to get one real answer for each directory.
    group.PerformSearch(u"");
    ldap.PerformSearch(u"smith");
    ASSERT_EQ(m_sender.Held().size(), 2u);
    // Nothing more is asked for here: the answers at hand are offered again and again.
    group.SetServerMsgSender(nullptr);
    ldap.SetServerMsgSender(nullptr);
    // The messages still belong to the sender's held list. With both senders taken away nothing is
    // added to that list, so these pointers stay valid while the threads run.
    std::vector<CGenericMessage *> answers;
    for (const auto &message : m_sender.Held())
        answers.push_back(message.get());

    std::atomic<bool> done{false};
    // Runs 300 rounds of two messages offered to two directories, 1200 calls in all. Each
    // directory thus also meets the answer that belongs to the other one.
    std::thread reader([&] {
        for (int i = 0; i < 300; ++i)
            for (CGenericMessage *message : answers) {
                group.ProcessResponse(message);
                ldap.ProcessResponse(message);
            }
        done = true;
    });
    std::thread session([&] {
        while (!done) {
            group.ClearResults();
            ldap.ClearResults();
        }
    });
    // How many results are seen depends on timing, so the sum is only collected to make the reads
    // happen and is not compared with anything.
    std::size_t seen = 0;
    while (!done) {
        group.PerformSearch(u"a");
        seen += group.GetResults().size() + ldap.GetResults().size();
    }
    // Both threads use the test's local variables by reference, so they must have ended before
    // those go away.
    reader.join();
    session.join();
    // The last answers may have arrived after the session thread's last clearing, so the list is
    // cleared once more before it is checked.
    group.ClearResults();
    EXPECT_TRUE(group.GetResults().empty());
    (void)seen;
}

} // namespace
