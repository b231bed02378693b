/*
 * Pins the contact records: details that clone themselves, a list that owns its entries, and a
 * contact that holds dedicated fields beside named attributes. Much of it concerns how those two
 * sides of a contact combine. An attribute's presence decides whether a name takes part in
 * matching and XML, while for some names, such as FullName, the text comes from the field. The XML
 * is built on demand, kept, and shared by copies until an attribute is set.
 */
#include "core/ContactList.h"
#include "core/QXContact.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale>
#include <memory>
#include <thread>
#include <vector>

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

    // Clone hands over a new record that the caller must delete.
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
    // The list takes over both records and deletes them, so the test keeps the pointers only for
    // comparison.
    auto *first = new CContactDetails;
    auto *second = new CContactDetails;
    list.Add(first);
    list.Add(nullptr);
    list.Add(second);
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
    // The two UTF-8 bytes C3 AB become the single UTF-16 character ë; the second call replaces the
    // value instead of adding one.
    contact.SetAttribute("Name", "Zo\xC3\xAB");
    EXPECT_EQ(contact.GetAttributeBstr("Name"), u"Zoë");
    contact.SetAttribute("Name", "Ann");
    EXPECT_EQ(contact.GetAttributeBstr("Name"), u"Ann");
    EXPECT_EQ(contact.GetAttributeBstr("Missing"), u"");
}

TEST(QXContactTest, AttributeNamesAreInByteOrder)
{
    CQXContact contact;
    for (const char *name : {"SpeedDial8", "Department", "SpeedDial100", "DefaultPhone", "alias"})
        contact.SetAttribute(name, "x");
    // Bytes are compared, not numbers or letters without case: '1' sorts before '8', so
    // SpeedDial100 precedes SpeedDial8, and lower-case alias comes last.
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

// Matching reads the first and last names from their fields, so a copy (a search result) must
// carry them, or it would no longer be found by either name.
TEST(QXContactTest, CopyCarriesEveryFieldAndStillMatchesByName)
{
    CQXContact source;
    source.SetFirstName(u"Ann");
    source.SetLastName(u"Lee");
    source.SetFullName(u"Dr. A. L.");
    // The attributes hold "x", so a match on "ann" or "LEE" can only come from the fields, while
    // their presence is what lets the names be searched at all.
    source.SetAttribute("FirstName", "x");
    source.SetAttribute("LastName", "x");
    source.SetAttribute("FullName", "x");

    CQXContact copy(source);
    EXPECT_EQ(copy.GetFirstName(), u"Ann");
    EXPECT_EQ(copy.GetLastName(), u"Lee");
    EXPECT_EQ(copy.GetFullName(), u"Dr. A. L.");
    EXPECT_TRUE(copy.Matches(u"ann"));
    EXPECT_TRUE(copy.Matches(u"LEE"));
    EXPECT_EQ(copy.WriteXml(), source.WriteXml());

    // Assignment over a contact that already has a first name must replace it.
    CQXContact target;
    target.SetFirstName(u"Bo");
    target = source;
    EXPECT_EQ(target.GetFirstName(), u"Ann");
    EXPECT_TRUE(target.Matches(u"ann"));
    EXPECT_TRUE(target == source);
}

TEST(QXContactTest, GetAttributeGivesUtf8AndEmptyForMissingNames)
{
    CQXContact contact;
    contact.SetAttributeBstr("FullName", u"Zoë");
    EXPECT_EQ(contact.GetAttribute("FullName"), "Zo\xC3\xAB");
    EXPECT_EQ(contact.GetAttribute("Missing"), "");
}

namespace {

// A contact as a group directory fills it: dedicated fields and attributes side by side.
CQXContact Person(const std::u16string &fullName, const std::u16string &first = u"",
                  const std::u16string &last = u"")
{
    CQXContact contact;
    contact.SetFullName(fullName);
    contact.SetFirstName(first);
    contact.SetLastName(last);
    // Only FullName, DefaultPhone and Department get attributes; a first or last name passed here
    // is searched only after the test adds the matching attribute, as firstField does.
    contact.SetAttributeBstr("FullName", fullName);
    contact.SetAttribute("DefaultPhone", "5551");
    contact.SetAttributeBstr("Department", u"Sales & Support");
    return contact;
}

} // namespace

// An empty search text matches even a contact without attributes. Otherwise the text must occur,
// without regard to case, inside one candidate: a field such as FullName or FirstName whose
// attribute exists, or the value of another attribute. So "n l" is found in "Ann Lee" and "& sup"
// in "Sales & Support".
TEST(QXContactTest, MatchesCases)
{
    CQXContact bare;
    bare.SetFullName(u"Ann Lee"); // dedicated field only, no attributes
    CQXContact fieldEmpty;
    fieldEmpty.SetAttribute("FullName", "Ann Lee"); // the attribute alone is not the display name
    CQXContact firstAttributeOnly = Person(u"");
    firstAttributeOnly.SetAttribute("FirstName", "Ann"); // its FirstName field is empty
    // The attribute's "x" only opens the name; "mari" is found in the field's "Maria".
    CQXContact firstField = Person(u"X", u"Maria");
    firstField.SetAttribute("FirstName", "x");
    CQXContact emptyValue;
    emptyValue.SetAttribute("Mail", "");
    struct Case {
        const char *what;
        CQXContact contact;
        std::u16string text;
        bool matches;
    };
    const Case cases[] = {
        {"empty text, no attributes", CQXContact(), u"", true},
        {"no attributes, FullName field holds the text", bare, u"Ann", false},
        {"FullName attribute without the field", fieldEmpty, u"Ann", false},
        {"last name in capitals", Person(u"Ann Lee"), u"LEE", true},
        {"across the space between the names", Person(u"Ann Lee"), u"n l", true},
        {"other attribute value", Person(u"Ann Lee"), u"555", true},
        {"department through its attribute", Person(u"Ann Lee"), u"& sup", true},
        {"no such text", Person(u"Ann Lee"), u"Bob", false},
        {"first name from the field", firstField, u"mari", true},
        {"FirstName attribute value is not read", firstAttributeOnly, u"Ann", false},
        {"an empty candidate never matches", emptyValue, u"x", false},
        {"non-ASCII upper-cased", Person(u"Müller"), u"MÜL", true},
        {"non-ASCII lower search", Person(u"ÉLODIE"), u"élo", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.contact.Matches(c.text), c.matches) << c.what;
}

// Matching uses the user's locale without making it the process's: other threads format
// numbers with the global locale, and changing it under them is a data race.
TEST(QXContactTest, MatchingLeavesTheGlobalLocaleAlone)
{
    // Gives the environment a UTF-8 locale for the match below; it is removed at the end so that
    // later tests do not inherit it.
    setenv("LC_ALL", "C.UTF-8", 1);
    const std::string before = std::locale().name();
    // A null locale only asks for the current name. The text is copied, because later setlocale
    // calls may reuse the buffer.
    const std::string cBefore = setlocale(LC_ALL, nullptr);
    EXPECT_TRUE(Person(u"Müller").Matches(u"MÜL"));
    EXPECT_EQ(std::locale().name(), before);
    EXPECT_EQ(setlocale(LC_ALL, nullptr), cBefore);
    unsetenv("LC_ALL");
}

// One element is written per attribute, sorted by name, with names and values escaped; without
// attributes the result is empty, with no Entry element. Department and FullName are written from
// their fields: ordered gets "D", not the attribute's "v".
TEST(QXContactTest, WriteXmlCases)
{
    CQXContact escaped;
    escaped.SetAttribute("Note", "a & <b>");
    CQXContact ordered;
    for (const char *name : {"alias", "SpeedDial8", "SpeedDial100", "Department", "DefaultPhone"})
        ordered.SetAttribute(name, "v");
    ordered.SetDepartment(u"D");
    CQXContact fields;
    fields.SetAttribute("FullName", "attribute");
    fields.SetAttribute("BusinessPhone", "5550");
    fields.SetFullName(u"Ann <Lee>");
    CQXContact badName;
    badName.SetAttribute("a<b", "v");
    CQXContact wide; // characters of two, three and four bytes in UTF-8, beside an escape
    // The é takes two bytes, 中 three and the last character four; in UTF-16 that last one is a
    // surrogate pair, which must become one sequence.
    wide.SetAttributeBstr("Note", u"Caf\u00e9 \u4e2d & \U0001F600");
    struct Case {
        const char *what;
        CQXContact contact;
        std::string xml;
    };
    const Case cases[] = {
        {"no attributes", CQXContact(), ""},
        {"value escaped", escaped, "<Entry>\n<Note>a &amp; &lt;b&gt;</Note>\n</Entry>"},
        {"names in byte order; Department from its field", ordered,
         "<Entry>\n<DefaultPhone>v</DefaultPhone><Department>D</Department><SpeedDial100>v</SpeedDial100>"
         "<SpeedDial8>v</SpeedDial8><alias>v</alias>\n</Entry>"},
        {"FullName from its field", fields,
         "<Entry>\n<BusinessPhone>5550</BusinessPhone><FullName>Ann &lt;Lee&gt;</FullName>\n</Entry>"},
        {"element name escaped", badName, "<Entry>\n<a&lt;b>v</a&lt;b>\n</Entry>"},
        {"value in UTF-8", wide, "<Entry>\n<Note>Caf\xC3\xA9 \xE4\xB8\xAD &amp; \xF0\x9F\x98\x80</Note>\n</Entry>"},
    };
    for (const Case &c : cases) {
        CQXContact contact = c.contact;
        EXPECT_EQ(contact.WriteXml(), c.xml) << c.what;
    }
}

// The kept text is dropped when an attribute is set, not when a field is. A changed field
// therefore shows up with the next attribute change: "Bo" appears only after DefaultPhone is set.
TEST(QXContactTest, WriteXmlIsCachedUntilAnAttributeChanges)
{
    CQXContact contact;
    contact.SetFullName(u"Ann");
    contact.SetAttribute("FullName", "Ann");
    EXPECT_EQ(contact.WriteXml(), "<Entry>\n<FullName>Ann</FullName>\n</Entry>");

    contact.SetFullName(u"Bo"); // a dedicated field alone keeps the cached text
    EXPECT_EQ(contact.WriteXml(), "<Entry>\n<FullName>Ann</FullName>\n</Entry>");

    contact.SetAttribute("DefaultPhone", "1");
    EXPECT_EQ(contact.WriteXml(),
              "<Entry>\n<DefaultPhone>1</DefaultPhone><FullName>Bo</FullName>\n</Entry>");
    contact.SetFullName(u"Cy");
    // The wide setter must drop the kept text as well.
    contact.SetAttributeBstr("DefaultPhone", u"2");
    EXPECT_EQ(contact.WriteXml(),
              "<Entry>\n<DefaultPhone>2</DefaultPhone><FullName>Cy</FullName>\n</Entry>");
}

// A directory's contacts and the results copied from them share one record; the text is built
// when a page first needs it, by whichever copy asks first, on any thread.
TEST(QXContactTest, CopiesShareTheXmlBuiltByTheFirstToAskAndAChangedCopyBuildsItsOwn)
{
    CQXContact source;
    source.SetFullName(u"Ann");
    source.SetAttribute("FullName", "Ann");
    source.SetAttribute("DefaultPhone", "5550");
    const std::string expected = "<Entry>\n<DefaultPhone>5550</DefaultPhone><FullName>Ann</FullName>\n</Entry>";

    // The copies are made before any text exists, so what they share has to be filled in by
    // whichever thread comes first.
    std::vector<CQXContact> copies(4, source);
    std::vector<const std::string *> built(copies.size());
    std::vector<std::thread> threads;
    // Each thread stores the address of the text it was given in its own element, so no lock is
    // needed; the joins come before the elements are read.
    for (std::size_t i = 0; i < copies.size(); ++i)
        threads.emplace_back([&, i] { built[i] = &copies[i].WriteXml(); });
    for (std::thread &thread : threads)
        thread.join();
    for (const std::string *text : built) {
        EXPECT_EQ(*text, expected);
        // Compares addresses: equal contents in separate buffers would fail.
        EXPECT_EQ(text, built.front()); // one text for all
    }
    EXPECT_EQ(&source.WriteXml(), built.front());

    // This copy starts with the built text; setting its attribute must separate it, so 5551
    // appears here while source and copies[0] keep 5550.
    CQXContact changed = copies[0];
    changed.SetAttribute("DefaultPhone", "5551");
    EXPECT_EQ(changed.WriteXml(), "<Entry>\n<DefaultPhone>5551</DefaultPhone><FullName>Ann</FullName>\n</Entry>");
    EXPECT_EQ(source.WriteXml(), expected);
    EXPECT_EQ(copies[0].WriteXml(), expected);
}
