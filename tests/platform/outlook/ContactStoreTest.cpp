// The user's contact store: the lines of older files read as before, and the optional folder and
// kind of each contact.

#include "platform/outlook/OutlookContactStore.h"

#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::outlook;

class ContactStoreTest : public testing_support::StateRootTest {
protected:
    // Puts raw text in place of the store, so the reader can be given lines that WriteContactStore
    // would not produce, such as comments and unknown kinds.
    static void Write(const std::string &text)
    {
        WriteContactStore({}); // makes the folder
        testing_support::WriteFileText(ContactStorePath(), text);
    }
    // Sets just the name and the two ids, leaving folder, kind and mark at their defaults; the
    // expected lines below show that the default mark is D.
    static SStoredContact Named(const std::string &name)
    {
        SStoredContact contact;
        contact.values[keDisplayName] = name;
        contact.values[keEntryId] = "01";
        contact.values[keStoreEntryId] = "00AA";
        return contact;
    }
};

TEST_F(ContactStoreTest, ALineWithoutFolderOrKindIsAContactOfItsMarksFolder)
{
    Write("# contacts\nD\tAnn Archer\tAnn\tArcher\t\t5550001\t12\t\t\t01\t00AA\n-\tBob\n");
    std::string error;
    const std::vector<SStoredContact> contacts = ReadContactStore(ContactStorePath(), &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_TRUE(contacts[0].defaultFolder);
    EXPECT_EQ(contacts[0].values[keExtension], "12");
    EXPECT_EQ(contacts[0].values[keStoreEntryId], "00AA");
    EXPECT_EQ(contacts[0].folder, "");
    EXPECT_EQ(contacts[0].kind, EContactKind::Contact);
    EXPECT_EQ(contacts[0].line, 2u);
    EXPECT_FALSE(contacts[1].defaultFolder);
    EXPECT_EQ(contacts[1].values[keDisplayName], "Bob");
    EXPECT_EQ(contacts[1].line, 3u);
}

TEST_F(ContactStoreTest, FolderAndKindAreWrittenOnlyWhenTheySayMoreAndReadBack)
{
    SStoredContact inFolder = Named("Ann"), list = Named("Team"), plain = Named("Bob");
    inFolder.folder = "Mail/Clients";
    list.kind = EContactKind::DistributionList;
    ASSERT_TRUE(WriteContactStore({inFolder, list, plain}));
    // Columns are positional. Ann's line ends with her folder because her kind is the default;
    // Team has no folder, but its empty column is kept so that "list" lands in the kind column;
    // Bob's line ends at the store id.
    EXPECT_EQ(testing_support::ReadFileText(ContactStorePath()),
              "D\tAnn\t\t\t\t\t\t\t\t01\t00AA\tMail/Clients\n"
              "D\tTeam\t\t\t\t\t\t\t\t01\t00AA\t\tlist\n"
              "D\tBob\t\t\t\t\t\t\t\t01\t00AA\n");
    const std::vector<SStoredContact> contacts = ReadContactStore();
    ASSERT_EQ(contacts.size(), 3u);
    EXPECT_EQ(contacts[0].folder, "Mail/Clients");
    EXPECT_EQ(contacts[0].kind, EContactKind::Contact);
    EXPECT_EQ(contacts[1].folder, "");
    EXPECT_EQ(contacts[1].kind, EContactKind::DistributionList);
    EXPECT_EQ(contacts[2].kind, EContactKind::Contact);
}

TEST_F(ContactStoreTest, ALineOfAnUnknownKindIsLeftOutAndTheFirstIsTold)
{
    Write("D\tAnn\t\t\t\t\t\t\t\t01\t00AA\t\tgroup\nD\tBob\t\t\t\t\t\t\t\t02\t00AA\t\tcontact\n"
          "D\tCyd\t\t\t\t\t\t\t\t03\t00AA\t\tpeople\n");
    std::string error;
    const std::vector<SStoredContact> contacts = ReadContactStore(ContactStorePath(), &error);
    EXPECT_EQ(error, "line 1: unknown kind \"group\"");
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].values[keDisplayName], "Bob");
    EXPECT_EQ(ReadContactStore().size(), 1u); // without asking for the error too
}

} // namespace
