/*
 * Checks how loading a string cuts the text to the buffer's size, in bytes and in UTF-16 units,
 * and how a module's strings depend on its handle. One constant table of texts is attached to a
 * registered module, through the registration's constructor or SetModuleStrings, and then read by
 * handle and id. The table is at namespace scope, so it outlives each registration given its
 * address.
 */
#include "platform/resources/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>

namespace {

class CStrings : public IModuleStrings {
public:
    explicit CStrings(std::map<UINT, std::string> strings) : m_strings(std::move(strings)) {}
    const std::string *FindString(UINT id) const override
    {
        const auto it = m_strings.find(id);
        // An id whose text is empty, such as 121, gives a pointer to that text; null means only
        // that the id is absent.
        return it == m_strings.end() ? nullptr : &it->second;
    }

private:
    std::map<UINT, std::string> m_strings;
};

// "Répondre" is 9 bytes and 8 UTF-16 units; the clef is one character of 4 bytes and 2 units.
const CStrings kLanguageFile({{106, "Répondre"}, {117, "\xF0\x9D\x84\x9E!"}, {121, ""}});

} // namespace

TEST(StringResourcesTest, TextsAreCopiedWholeCharactersAtATime)
{
    const CResourceModuleRegistration language(nullptr, &kLanguageFile);
    struct SCase {
        UINT id;
        int size;
        const char *narrow;
        const char16_t *wide;
    };
    const SCase cases[] = {
        {106, 64, "Répondre", u"Répondre"},
        {106, 3, "R", u"Ré"},               // "é" does not fit in the narrow buffer's two bytes
        {117, 4, "", u"\U0001D11E!"},       // 4 bytes of the clef do not fit in 3; its 2 units and "!" do
        {117, 2, "", u""},                  // nor does its pair in one unit
        {121, 8, "", u""},
        {999, 8, "", u""},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.size));
        char narrow[64];
        // The filler makes a missing terminator show: a buffer left unwritten would not compare
        // equal to the empty text.
        std::memset(narrow, 'x', sizeof narrow);
        EXPECT_EQ(LoadStringA(language.Handle(), c.id, narrow, c.size), static_cast<int>(std::strlen(c.narrow)));
        EXPECT_STREQ(narrow, c.narrow);
        WCHAR wide[64];
        std::fill(std::begin(wide), std::end(wide), u'x');
        // Here the size and the result count UTF-16 units, the result without the terminator: id
        // 117 with size 4 gives 3, against 0 bytes above.
        EXPECT_EQ(LoadStringW(language.Handle(), c.id, wide, c.size), static_cast<int>(std::u16string(c.wide).size()));
        EXPECT_EQ(std::u16string(wide), c.wide);
    }
    char untouched = 'x';
    EXPECT_EQ(LoadStringA(language.Handle(), 106, &untouched, 0), 0);
    EXPECT_EQ(untouched, 'x') << "a size of 0 writes nothing";
    EXPECT_EQ(LoadStringA(language.Handle(), 106, nullptr, 10), 0);
    EXPECT_EQ(LoadModuleString(language.Handle(), 106), "Répondre");
}

TEST(StringResourcesTest, AModulesStringsComeAndGoWithItsHandle)
{
    HINSTANCE gone;
    {
        const CResourceModuleRegistration module(nullptr);
        gone = module.Handle();
        EXPECT_EQ(LoadModuleString(gone, 106), "") << "a module without strings";
        EXPECT_TRUE(SetModuleStrings(gone, &kLanguageFile));
        EXPECT_EQ(LoadModuleString(gone, 106), "Répondre");
        EXPECT_TRUE(SetModuleStrings(gone, nullptr));
        EXPECT_EQ(LoadModuleString(gone, 106), "");
        // Attached again so that the lookups after this block fail because the registration ended,
        // not because the strings were detached.
        EXPECT_TRUE(SetModuleStrings(gone, &kLanguageFile));
    }
    char text[16];
    EXPECT_EQ(LoadStringA(gone, 106, text, sizeof text), 0) << "a stale handle finds nothing";
    // The array starts uninitialised, so this holds only if the failed load still wrote a
    // terminator.
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(SetModuleStrings(gone, &kLanguageFile));
    EXPECT_EQ(LoadModuleString(nullptr, 106), "");
}
