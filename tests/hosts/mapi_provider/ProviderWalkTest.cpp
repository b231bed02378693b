// The stand-in MAPI library walked through its five functions as a loader walks it: what the
// user's contacts and the layout beside them become, and the accounting once all is given back.

#include "tests/hosts/mapi_provider/ProviderFixture.h"

namespace mapi_provider_tests {
namespace {

// What the walk yields for store 00AA after its own "store" line. The store belongs to two
// profiles of the layout, so the expected walk holds this block twice, unchanged. An item line
// gives the three names and then five number fields, of which the second is the business number;
// "-" marks an empty one.
const Lines kMailboxWalk = {
    "inbox 00AA02 contacts=0A03",
    "subtree 00AA01",
    "folder 00AA02 Inbox IPF.Note type=3",
    "folder 0A03 Contacts IPF.Contact type=3",
    "item 01 00AA Ann Archer;Ann;Archer;-;5550001 x12;-;-;-",
    "item 02 00AA Eve East;Eve;East;5550002;-;-;-;-", // no business number
};

// Appends the parts in order with nothing between them, so a block that recurs can stand among
// single lines in one expected walk.
Lines Joined(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

using ProviderWalkTest = ProviderTest;

TEST_F(ProviderWalkTest, WithoutALayoutTheContactsAreInOneStoreTheDefaultOnesInTheFolderTheInboxNames)
{
    // The numbers go to the first four number fields in the order given here. Dan's extension 12
    // joins his business number as "5550004 x12", and the `false` on Cyd puts that contact in
    // "Suggested Contacts" and not in the folder the inbox line names.
    WriteContacts({Contact("Ann Archer", "01", {"", "+1 (555) 200-0001"}),
                   Contact("Bob Baker", "02", {"5550002", "", "", "0791234567"}),
                   Contact("Cyd Cole", "03", {"", "", "5550003"}, false),
                   WithExtension(Contact("Dan Dale", "04", {"", "5550004"}), "12")});
    EXPECT_EQ(Walk(), (Lines{
                          "profile Outlook default",
                          "store 00AA Store 00AA default",
                          "inbox 00AA02 contacts=00AA03",
                          "subtree 00AA01",
                          "folder 00AA02 Inbox IPF.Note type=3",
                          "folder 00AA03 Contacts IPF.Contact type=3",
                          "item 01 00AA Ann Archer;Ann;Archer;-;+1 (555) 200-0001;-;-;-",
                          "item 02 00AA Bob Baker;Bob;Baker;5550002;-;-;0791234567;-",
                          "item 04 00AA Dan Dale;Dan;Dale;-;5550004 x12;-;-;-",
                          "folder 00AA04 Suggested Contacts IPF.Contact type=3",
                          "item 03 00AA Cyd Cole;Cyd;Cole;-;-;5550003;-;-",
                      }));
    // Read after the walk, so that it covers what the walk acquired and gave back. One profile
    // means one logon.
    const mapi_provider::SMapiAccounting accounting = Accounting();
    EXPECT_TRUE(accounting.Balanced()) << mapi_provider::FormatMapiAccounting(accounting);
    EXPECT_EQ(accounting.logons, 1);
    EXPECT_EQ(accounting.freeErrors, 0);
}

TEST_F(ProviderWalkTest, WithoutALayoutEachStoreIdIsAStoreInTheOrderOfTheContacts)
{
    // 00BB comes first although 00AA sorts before it, and Cyd returns to 00BB after Bob. The
    // stores must therefore follow their first contact, with Cyd's item joining Ann's, and the
    // first store is the default.
    WriteContacts({Contact("Ann Archer", "01", {}, true, "00BB"), Contact("Bob Baker", "02", {}, true, "00AA"),
                   Contact("Cyd Cole", "03", {}, true, "00BB")});
    Lines stores;
    // `rfind` with position 0 can match only at the start of the line, so this keeps the store and
    // item lines and drops profiles, inboxes, subtrees and folders.
    for (const std::string &line : Walk())
        if (line.rfind("store ", 0) == 0 || line.rfind("item ", 0) == 0)
            stores.push_back(line);
    EXPECT_EQ(stores, (Lines{"store 00BB Store 00BB default", "item 01 00BB Ann Archer;Ann;Archer;-;-;-;-;-",
                             "item 03 00BB Cyd Cole;Cyd;Cole;-;-;-;-;-", "store 00AA Store 00AA",
                             "item 02 00AA Bob Baker;Bob;Baker;-;-;-;-;-"}));
}

TEST_F(ProviderWalkTest, ALayoutGivesItsProfilesStoresAndFoldersAndAStoreOfTwoProfilesIsOneStore)
{
    WriteTwoProfiles();
    // Both profiles are listed before the first store, and 00AA then appears with the same ids and
    // items each time. The archive has no inbox but still has a subtree, and its folders show as
    // paths below it.
    EXPECT_EQ(Walk(), Joined({{"profile Outlook default", "profile Travel", "store 00AA Mailbox - Ann default"},
                              kMailboxWalk,
                              {"store 00BB Archive", "inbox -", "subtree 00BB01", "folder 0B01 Mail IPF.Note type=3",
                               "folder 0B02 Mail/Clients IPF.Contact.MOC type=3",
                               "item 12 00BB Gus Grey;Gus;Grey;-;5550013;-;-;-",
                               "item 11 00BB Team;-;-;-;-;-;-;-", // a list has no names or numbers
                               "folder 0B03 Mail/Clients/Old - type=3", "store 00AA Mailbox - Ann default"},
                              kMailboxWalk}));
    const mapi_provider::SMapiAccounting accounting = Accounting();
    EXPECT_TRUE(accounting.Balanced()) << mapi_provider::FormatMapiAccounting(accounting);
    // One logon for each of the two profiles, even though they share a store.
    EXPECT_EQ(accounting.logons, 2);
}

TEST_F(ProviderWalkTest, ALayoutMayListTheInboxAndAStoreWithoutSubtreeShowsNone)
{
    // Fields are separated by tabs. The listed Inbox gives the inbox line its id 0C01, and
    // Contacts gives the id that the inbox names, 0C02. With no subtree to walk from, neither
    // folder gets a line of its own.
    WriteLayout({"profile\tOutlook", "store\tPublic\t00CC\tno-subtree", "folder\t00CC\tInbox\tIPF.Note.Custom\t0C01",
                 "folder\t00CC\tContacts\tIPF.Contact\t0C02"});
    EXPECT_EQ(Walk(), (Lines{"profile Outlook", "store 00CC Public default", "inbox 0C01 contacts=0C02", "subtree -"}));
}

} // namespace
} // namespace mapi_provider_tests
