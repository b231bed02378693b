/*
 * Tests values shared by the whole process: fixed character sets, texts that their owners may
 * change, popup button rectangles and the ids of registered window messages.
 */
#include "core/ProcessGlobals.h"

#include "core/Utils.h"
#include "platform/ui/RegisteredMessages.h"

#include <gtest/gtest.h>

#include <set>

TEST(ProcessGlobalsTest, CharacterSetsHoldExactlyTheirCharacters)
{
    EXPECT_EQ(PhoneSeparators().size(), 11u);
    EXPECT_NE(PhoneSeparators().find('\\'), std::string::npos);
    EXPECT_NE(PhoneSeparators().find('\t'), std::string::npos);
    EXPECT_EQ(PhoneSeparators(), std::string("(/") + '\\' + ".,-_: )" + '\t');
    EXPECT_EQ(AddressSeparators(), "() ");
    EXPECT_EQ(DialableCharacters(), "1234567890-");
    EXPECT_EQ(EmailCharacters().size(), 81u);
    // A set drops duplicates, so a count that is still 81 shows that no character is listed twice.
    EXPECT_EQ(std::set<char>(EmailCharacters().begin(), EmailCharacters().end()).size(), 81u);
    EXPECT_EQ(LogLevelNames()[4].size(), LogLevelNames()[3].size() + 1) << "CRITICAL is one wider";
}

TEST(ProcessGlobalsTest, StringsStartEmptyAndKeepWhatTheirOwnersWrite)
{
    MakeProcessGlobals();
    EXPECT_EQ(CipherList(), "") << "OpenSSL's default list";
    EXPECT_TRUE(LanguagePageEntry().IsEmpty());
    LanguagePageEntry() = "Klingon";
    EXPECT_EQ(LanguagePageEntry(), "Klingon");
    // The entry outlives this test, so it is emptied again for any test that expects it empty at
    // the start.
    LanguagePageEntry().Empty();
    EXPECT_EQ(PopupButtonRects()[4].left, 230);
    EXPECT_EQ(PopupButtonRects()[4].right, 246);
    EXPECT_EQ(PopupButtonRects()[1].bottom, 23);
}

TEST(ProcessGlobalsTest, RegisteredMessagesAreDistinctAndStable)
{
    MakeProcessGlobals();
    const std::set<UINT> ids = {
        FireEventMessage(),       ShowOptionsDialogMessage(), FireErrorMessage(),
        CuiUpdateMessage(),       LcEditKillFocusMessage(),   LcEditVkEscapeMessage(),
        LcEditDestroyedMessage(), ListItemSelectMessage(),    ListItemChangedMessage()};
    // Nine distinct ids mean that no two messages share one. The set is sorted, so its first
    // element is the smallest id.
    EXPECT_EQ(ids.size(), 9u);
    EXPECT_GE(*ids.begin(), kFirstRegisteredMessage);
    // Registering a name again must return the id it already has.
    EXPECT_EQ(RegisterWindowMessage("sm_uiFireEventMessage"), FireEventMessage());
    EXPECT_EQ(RegisterWindowMessage("wm_fire_error_message"), FireErrorMessage());
}
