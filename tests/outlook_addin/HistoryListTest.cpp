// The server's histories as the add-in's combo boxes list them: cut to an item, never inside a
// character, and ended by an element that is no text.
#include "outlook_addin/HistoryList.h"

#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"
#include "platform/win/Bstr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace history_test {

TEST(HistoryListTest, AnEntryIsCutToItsUnitsButNeverInsideACharacter)
{
    const std::u16string smile = u"\U0001F600"; // two UTF-16 units
    struct SCase {
        const char *name;
        std::u16string text;
        std::size_t units;
        std::u16string cut;
    };
    const std::vector<SCase> cases{
        {"shorter", u"12345", 255, u"12345"},
        {"exactly the size", std::u16string(255, u'5'), 255, std::u16string(255, u'5')},
        {"longer", std::u16string(300, u'5'), 255, std::u16string(255, u'5')},
        {"a character across the cut", std::u16string(254, u'a') + smile + u"b", 255,
         std::u16string(254, u'a')},
        {"a character just before the cut", std::u16string(253, u'a') + smile + u"b", 255,
         std::u16string(253, u'a') + smile},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CutToUnits(c.text, c.units), c.cut);
    }
}

TEST(HistoryListTest, EveryElementFromTheLowerToTheUpperBoundUntilOneIsNoText)
{
    // Texts from a lower bound of 3, cut to an item.
    SAFEARRAY *texts = SafeArrayCreateVector(VT_BSTR, 3, 2);
    const std::vector<std::string> values{std::string(300, '7'), "bob"};
    for (LONG i = 0; i < 2; ++i) {
        BSTR text = Utf8ToBstr(values[i]);
        LONG index = 3 + i;
        SafeArrayPutElement(texts, &index, text);
        SysFreeString(text);
    }
    EXPECT_EQ(HistoryEntries(texts), (std::vector<std::u16string>{std::u16string(255, u'7'), u"bob"}));
    SafeArrayDestroy(texts);

    // VARIANTs: a number becomes its text; an object is no text and ends the list.
    SAFEARRAY *variants = SafeArrayCreateVector(VT_VARIANT, 0, 4);
    CComVariant elements[] = {CComVariant("first"), CComVariant(LONG(42)),
                              CComVariant(static_cast<IUnknown *>(nullptr)), CComVariant("after")};
    for (LONG i = 0; i < 4; ++i)
        SafeArrayPutElement(variants, &i, &elements[i]);
    EXPECT_EQ(HistoryEntries(variants), (std::vector<std::u16string>{u"first", u"42"}));
    SafeArrayDestroy(variants);

    // No array, or an array of another kind: nothing.
    EXPECT_TRUE(HistoryEntries(nullptr).empty());
    SAFEARRAY *numbers = SafeArrayCreateVector(VT_I4, 0, 1);
    EXPECT_TRUE(HistoryEntries(numbers).empty());
    SafeArrayDestroy(numbers);
}

} // namespace history_test
