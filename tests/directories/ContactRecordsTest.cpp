/*
 * Checks the plain contact records of the directories code: the details record, the list that
 * holds and owns such records, and the attribute-based contact. Each test builds its own objects,
 * so none depends on another or on their order. The list tests hand raw pointers to the list and
 * do not delete them, since the list does so on Clear or destruction. The contact tests keep the
 * dedicated name fields apart from the named attributes, because copying and comparing treat the
 * two differently.
 */
#include "directories/ContactList.h"
#include "directories/QXContact.h"

#include <gtest/gtest.h>

#include <memory>

TEST(ContactDetailsTest, NewRecordIsEmptyWithNoSpeedDialKind)
{
    CContactDetails details;
    EXPECT_TRUE(details.GetName().empty());
    EXPECT_TRUE(details.GetPhoneNumber().empty());
    EXPECT_TRUE(details.GetPrefix().empty());
    EXPECT_EQ(details.GetSpeedDialKind(), -1);
}

TEST(ContactDetailsTest, CloneCopiesEveryField)
{
    CContactDetails details;
    details.SetName(u"Zoë Quist");
    details.SetPhoneNumber("5551000");
    details.SetExtension("1000");
    details.SetMobile("5559999");
    details.SetEmailAddress("zoe@example.test");
    details.SetDepartment(u"Sales");
    details.SetDescription(u"Desk");
    details.SetSpeedCode("12");
    details.SetPrefix("#");
    details.SetSpeedDialKind(1);

    // Clone hands back an object the caller must delete, hence the unique_ptr.
    std::unique_ptr<CContactDetails> copy(details.Clone());
    details.SetName(u"changed"); // the clone is independent
    EXPECT_EQ(copy->GetName(), u"Zoë Quist");
    EXPECT_EQ(copy->GetPhoneNumber(), "5551000");
    EXPECT_EQ(copy->GetExtension(), "1000");
    EXPECT_EQ(copy->GetMobile(), "5559999");
    EXPECT_EQ(copy->GetEmailAddress(), "zoe@example.test");
    EXPECT_EQ(copy->GetDepartment(), u"Sales");
    EXPECT_EQ(copy->GetDescription(), u"Desk");
    EXPECT_EQ(copy->GetSpeedCode(), "12");
    EXPECT_EQ(copy->GetPrefix(), "#");
    EXPECT_EQ(copy->GetSpeedDialKind(), 1);
}

TEST(ContactListTest, AddsInOrderIgnoresNullAndIndexesSafely)
{
    CContactList list;
    auto *first = new CContactDetails;
    auto *second = new CContactDetails;
    list.Add(first);
    list.Add(nullptr);
    list.Add(second);
    // The null pointer takes no slot, so the count is 2 after three calls and second lands at
    // index 1.
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetAt(0), first);
    EXPECT_EQ(list.GetAt(1), second);
    EXPECT_EQ(list.GetAt(2), nullptr); // index equal to the count
}

TEST(ContactListTest, ClearDeletesEntriesAndListIsReusable)
{
    CContactList list;
    for (int i = 0; i < 600; ++i) // past one growth step
        list.Add(new CContactDetails);
    EXPECT_EQ(list.GetCount(), 600u);
    list.Clear(); // the sanitizer reports any record left behind
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetAt(0), nullptr);
    list.Add(new CContactDetails); // deleted by the destructor
    EXPECT_EQ(list.GetCount(), 1u);
}

TEST(QXContactTest, SetAttributeStoresUtf8AsWideAndReplaces)
{
    CQXContact contact;
    // The bytes C3 AB are the UTF-8 form of U+00EB, so four narrow bytes come back as three UTF-16
    // units.
    contact.SetAttribute("Name", "Zo\xC3\xAB");
    EXPECT_EQ(contact.GetAttributeBstr("Name"), u"Zoë");
    contact.SetAttribute("Name", "Ann");
    EXPECT_EQ(contact.GetAttributeBstr("Name"), u"Ann");
    // An absent name reads as an empty string, so this getter cannot tell it from an attribute set
    // to an empty value.
    EXPECT_EQ(contact.GetAttributeBstr("Missing"), u"");
}

TEST(QXContactTest, AttributeNamesAreInByteOrder)
{
    CQXContact contact;
    for (const char *name : {"SpeedDial8", "Department", "SpeedDial100", "DefaultPhone", "alias"})
        contact.SetAttribute(name, "x");
    // Names sort by byte value and not as numbers: '1' comes before '8', which puts SpeedDial100
    // ahead of SpeedDial8, and lower-case alias follows the capitalised names.
    EXPECT_EQ(contact.GetAttributeNames(), (std::vector<std::string>{"DefaultPhone", "Department",
                                                                     "SpeedDial100", "SpeedDial8", "alias"}));
}

TEST(QXContactTest, EqualityComparesOnlyAttributes)
{
    CQXContact empty;
    CQXContact named;
    named.SetFullName(u"Ann Lee");
    EXPECT_TRUE(named == empty); // dedicated fields do not count

    CQXContact withValue;
    withValue.SetAttribute("Name", "");
    EXPECT_FALSE(withValue == empty); // a name with an empty value is still an attribute
    CQXContact other;
    other.SetAttribute("Name", "");
    EXPECT_TRUE(withValue == other);
    other.SetAttribute("Name", "B");
    EXPECT_FALSE(withValue == other);
}

TEST(QXContactTest, CopyKeepsFirstAndLastNamesOfTheTarget)
{
    CQXContact source;
    source.SetFirstName(u"Ann");
    source.SetLastName(u"Lee");
    source.SetFullName(u"Ann Lee");
    source.SetAttribute("FirstName", "Ann");

    CQXContact copy(source);
    EXPECT_TRUE(copy.GetFirstName().empty());
    EXPECT_TRUE(copy.GetLastName().empty());
    EXPECT_EQ(copy.GetFullName(), u"Ann Lee");
    EXPECT_EQ(copy.GetAttributeBstr("FirstName"), u"Ann");

    CQXContact target;
    target.SetFirstName(u"Bo");
    // Assignment leaves the target's own first name in place, and the comparison below still holds
    // because it looks at attributes alone.
    target = source;
    EXPECT_EQ(target.GetFirstName(), u"Bo");
    EXPECT_TRUE(target == source);
}
