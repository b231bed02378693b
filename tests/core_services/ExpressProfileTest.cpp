/*
 * Checks the rules of a record that holds four profiles and a selection: when a profile counts as
 * complete, when two records are equal and what a reset clears. Validity is driven by a table in
 * which each row prepares a fresh profile and states the expected verdict; one parameterised test
 * runs them all. Equality and reset are tested on whole records, apart from the rule for an action
 * without a choice, which is tested on single profiles.
 */
#include "core/ServiceTPXConfig.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The callable hides which profile type a row uses, so rows for four different classes fit in one
// array.
struct ValidityCase {
    const char *name;
    std::function<bool()> isValid;
    bool valid;
};

void PrintTo(const ValidityCase &c, std::ostream *out)
{
    *out << c.name;
}

// Turns a setup step into a check that builds its profile anew on each call, so no row sees what
// another one set. The setup is captured by value because it has to outlive this call: the table
// is filled at start-up and the checks run later. Profile must be named by the caller, as it
// cannot be deduced from a lambda.
template <class Profile> std::function<bool()> Valid(std::function<void(Profile &)> setup)
{
    return [setup] {
        Profile profile;
        setup(profile);
        return profile.IsValid();
    };
}

using InOffice = CServiceTPXInOfficeConfig;
using OutOfOffice = CServiceTPXOutOfOfficeConfig;
using Busy = CServiceTPXBusyConfig;
using Unavailable = CServiceTPXUnavailableConfig;

// The exception to voice mail with one excluded number (in any of the three places) and a target.
template <class Profile> void Excluding(Profile &p, int slot)
{
    // Makes a complete exception, so a row can take one part away again and be invalid for that
    // reason alone. Any slot other than 1 or 2 fills the third number.
    p.SetSendCallsToVoiceMailExceptExcludedNumbers(true);
    (slot == 1   ? p.SetExcludedPhoneNumber01("100")
     : slot == 2 ? p.SetExcludedPhoneNumber02("100")
                 : p.SetExcludedPhoneNumber03("100"));
    p.SetForwardExcludedNumbersTo("200");
}

// An option needs its data only while it is switched on: a forward needs a number, an e-mail needs
// an address, and the voice mail exception needs at least one excluded number as well as a target.
// Numbers stored without their option do no harm, as in "BusyNumbersWithoutException".
const ValidityCase kValidity[] = {
    {"InOfficeDefaults", Valid<InOffice>([](auto &) {}), true},
    {"InOfficeVoiceMailWithoutNumber", Valid<InOffice>([](auto &p) { p.SetBusySettingAction(0); }), true},
    {"InOfficeBusyForwardWithoutNumber", Valid<InOffice>([](auto &p) { p.SetBusySettingAction(1); }), false},
    {"InOfficeBusyForwardWithNumber", Valid<InOffice>([](auto &p) {
         p.SetBusySettingAction(1);
         p.SetBusyForwardingPhoneNumber("100");
     }),
     true},
    {"InOfficeNoAnswerForwardWithoutNumber", Valid<InOffice>([](auto &p) {
         p.SetNoAnswerSettingAction(1);
         // Fills the number of the busy forward, not of the no-answer one; each forward needs its
         // own, so the profile stays invalid.
         p.SetBusyForwardingPhoneNumber("100");
     }),
     false},
    {"OutOfOfficeForwardWithoutNumber", Valid<OutOfOffice>([](auto &p) { p.SetIncomingCallsAction(1); }),
     false},
    {"OutOfOfficeMailWithoutAddress", Valid<OutOfOffice>([](auto &p) { p.SetSendEmail(true); }), false},
    {"OutOfOfficeComplete", Valid<OutOfOffice>([](auto &p) {
         p.SetIncomingCallsAction(1);
         p.SetIncomingCallsForwardingPhoneNumber("100");
         p.SetSendEmail(true);
         p.SetEmailAddress("me@example.org");
     }),
     true},
    {"BusyOneExcludedNumber", Valid<Busy>([](auto &p) { Excluding(p, 1); }), true},
    {"BusyThirdExcludedNumber", Valid<Busy>([](auto &p) { Excluding(p, 3); }), true},
    {"BusyNoExcludedNumber", Valid<Busy>([](auto &p) {
         p.SetSendCallsToVoiceMailExceptExcludedNumbers(true);
         p.SetForwardExcludedNumbersTo("200");
     }),
     false},
    {"BusyNoForwardTarget", Valid<Busy>([](auto &p) {
         Excluding(p, 2);
         // Empties the target that Excluding has just set, leaving the excluded number as the only
         // part in place.
         p.SetForwardExcludedNumbersTo("");
     }),
     false},
    {"BusyNumbersWithoutException", Valid<Busy>([](auto &p) { p.SetExcludedPhoneNumber01("100"); }), true},
    {"BusyMailWithoutAddress", Valid<Busy>([](auto &p) {
         Excluding(p, 1);
         p.SetSendEmail(true);
     }),
     false},
    {"UnavailableOneExcludedNumber", Valid<Unavailable>([](auto &p) { Excluding(p, 2); }), true},
    {"UnavailableNoExcludedNumber",
     Valid<Unavailable>([](auto &p) { p.SetSendCallsToVoiceMailExceptExcludedNumbers(true); }), false},
};

class ExpressProfileValidityTest : public testing::TestWithParam<ValidityCase> {};

} // namespace

TEST_P(ExpressProfileValidityTest, IsValid)
{
    EXPECT_EQ(GetParam().isValid(), GetParam().valid);
}

// The row names become part of the test names, so they must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Profiles, ExpressProfileValidityTest, testing::ValuesIn(kValidity),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ExpressProfileTest, NoChoiceInTheWorkingCopyMatchesAnyAction)
{
    // Both stored actions are tried, since a match with just one of them could also mean that -1
    // is treated as that value.
    for (const int stored : {0, 1}) {
        InOffice storedProfile;
        storedProfile.SetBusySettingAction(stored);
        storedProfile.SetNoAnswerSettingAction(stored);
        InOffice working;
        working.SetBusySettingAction(-1);
        working.SetNoAnswerSettingAction(-1);
        EXPECT_TRUE(working.IsEqual(storedProfile)) << "stored action " << stored;
        EXPECT_FALSE(storedProfile.IsEqual(working)) << "the wildcard counts only in the comparing record";

        OutOfOffice outStored;
        outStored.SetIncomingCallsAction(stored);
        OutOfOffice outWorking;
        outWorking.SetIncomingCallsAction(-1);
        EXPECT_TRUE(outWorking.IsEqual(outStored)) << "stored action " << stored;
    }
    // Only the busy action is without a choice here; the forwarding numbers differ, empty against
    // "100", and that alone must make the profiles unequal.
    InOffice working;
    working.SetBusySettingAction(-1);
    InOffice storedProfile;
    storedProfile.SetBusyForwardingPhoneNumber("100");
    EXPECT_FALSE(working.IsEqual(storedProfile)) << "the numbers still count";
}

TEST(ExpressProfileTest, EqualityComparesTheSelectionAndEveryProfileExactly)
{
    // Starts with an address in place, so that the comparison below can differ in nothing but the
    // case of one letter.
    CServiceTPXConfig stored;
    stored.GetBusyConfig().SetEmailAddress("me@example.org");
    CServiceTPXConfig working = stored;
    EXPECT_TRUE(working.IsEqual(stored));
    working.SetEnabledState('E');
    working.SetAvailability('E');
    EXPECT_TRUE(working.IsEqual(stored)) << "letters are not compared";

    working.GetBusyConfig().SetEmailAddress("Me@example.org");
    EXPECT_FALSE(working.IsEqual(stored)) << "texts compare case-sensitively";
    // Going back to the stored record before each change leaves a single difference per check, so
    // every profile and the selection are proved to count on their own.
    working = stored;
    working.SetSelectedProfile(CServiceTPXConfig::PROFILE_BUSY);
    EXPECT_FALSE(working.IsEqual(stored));
    working = stored;
    working.GetUnavailableConfig().SetVoiceMailGreeting(1);
    EXPECT_FALSE(working.IsEqual(stored));
    working = stored;
    working.GetInOfficeConfig().SetAdditionalPhoneNumberToRing("300");
    EXPECT_FALSE(working.IsEqual(stored));
    working = stored;
    working.GetOutOfOfficeConfig().SetSendEmail(true);
    EXPECT_FALSE(working.IsEqual(stored));
}

TEST(ExpressProfileTest, ResetClearsTheProfilesAndSelection)
{
    // A new record has the enabled state 'H', whereas a reset one has 'D', so the two are not
    // interchangeable in that respect.
    CServiceTPXConfig record;
    EXPECT_EQ(record.GetEnabledState(), 'H');
    EXPECT_EQ(record.GetActiveProfile(), 0);
    record.SetAvailability('E');
    record.SetEnabledState('E');
    record.SetSelectedProfile(CServiceTPXConfig::PROFILE_UNAVAILABLE);
    // Each of the four profiles gets a value that differs from its default, so one that the reset
    // passed over would fail the comparison with the fresh record.
    Excluding(record.GetBusyConfig(), 1);
    record.GetInOfficeConfig().SetBusySettingAction(1);
    record.GetOutOfOfficeConfig().SetEmailAddress("me@example.org");
    record.GetUnavailableConfig().SetVoiceMailGreeting(1);

    record.Reset();
    EXPECT_EQ(record.GetActiveProfile(), 0);
    EXPECT_EQ(record.GetEnabledState(), 'D');
    EXPECT_EQ(record.GetAvailability(), 'E');
    CServiceTPXConfig fresh;
    fresh.SetEnabledState('D');
    EXPECT_TRUE(record.IsEqual(fresh));
    // Read directly, so that these two fields are checked without relying on what IsEqual
    // compares.
    EXPECT_FALSE(record.GetBusyConfig().GetSendCallsToVoiceMailExceptExcludedNumbers());
    EXPECT_EQ(record.GetBusyConfig().GetExcludedPhoneNumber01(), "");
}
