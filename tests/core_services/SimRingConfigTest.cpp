/*
 * Checks how the simultaneous-ring list keeps unsaved edits beside the stored numbers, and what a
 * commit makes of them. Each life-cycle case loads entries, edits them through
 * SetPhoneNumberEntry, and compares the list and the commands derived from it; then it commits and
 * compares again. An entry carries a stored and a current number, and the difference between them,
 * with the pending and check-state marks, decides what is sent. The remaining tests cover a single
 * entry and the record's validity, equality and reset.
 */
#include "core/ServiceSRConfig.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// An entry as "stored|current|check|marks": a = number to add, d = stored number to delete,
// c = check state alone changed.
std::string Summary(const SSimRingPhoneNumber &entry)
{
    // The marks are added in a fixed order, so a renamed stored entry always reads "ad": its new
    // number is to be added and its stored one deleted.
    std::string marks;
    if (entry.IsPhoneNumberChanged())
        marks += 'a';
    if (entry.IsPending())
        marks += 'd';
    if (entry.IsOnlyCheckStateChanged())
        marks += 'c';
    return entry.GetStoredPhoneNumber() + "|" + entry.GetPhoneNumber() + "|" +
           std::to_string(entry.GetCheckState()) + "|" + marks;
}

std::vector<std::string> Entries(const CServiceSRConfig &record)
{
    std::vector<std::string> entries;
    for (const auto &entry : record.GetPhoneNumberList())
        entries.push_back(Summary(entry));
    return entries;
}

// What the next save sends for the list, in the order of the save: check-state modifies, adds,
// then deletes.
std::vector<std::string> Commands(const CServiceSRConfig &record)
{
    // Three lists are filled in one pass, since a single renamed entry yields both an add and a
    // delete. They keep the groups in order wherever the entry stands in the list.
    std::vector<std::string> modifies, adds, deletes;
    for (const auto &entry : record.GetPhoneNumberList()) {
        // Only 1 counts as on, so an entry whose check state is still -1 would be described as
        // off.
        const std::string confirm = entry.GetCheckState() == 1 ? "=on" : "=off";
        // An add names the current number, while a delete or a modify names the stored one. For
        // "100|150|1|ad" that gives "add 150=on" and "delete 100".
        if (entry.IsPhoneNumberChanged())
            adds.push_back("add " + entry.GetPhoneNumber() + confirm);
        if (entry.IsPending())
            deletes.push_back("delete " + entry.GetStoredPhoneNumber());
        if (entry.IsOnlyCheckStateChanged())
            modifies.push_back("modify " + entry.GetStoredPhoneNumber() + confirm);
    }
    modifies.insert(modifies.end(), adds.begin(), adds.end());
    modifies.insert(modifies.end(), deletes.begin(), deletes.end());
    return modifies;
}

// Stands for an entry read from the server: stored and current number are the same and there are
// no marks, as in "100|100|1|".
void Load(CServiceSRConfig &record, const std::string &number, bool confirmation)
{
    record.SetPhoneNumberEntry("", number, confirmation, false);
}

// The two numbers select the kind of edit: an empty old one adds an entry, an empty new one
// deletes, equal ones change only the check state, and different ones rename.
void PageEdit(CServiceSRConfig &record, const std::string &oldNumber, const std::string &newNumber,
              bool confirmation)
{
    record.SetPhoneNumberEntry(oldNumber, newNumber, confirmation, true);
}

// An edit of the page's row that names which entry the row is.
void RowEdit(CServiceSRConfig &record, const std::string &oldNumber, const std::string &newNumber,
             bool confirmation, CServiceSRConfig::EEntry entry)
{
    // Needed when two entries answer to the same number, for example a deleted "100" and a newly
    // added "100"; the number alone could not say which is meant.
    record.SetPhoneNumberEntry(oldNumber, newNumber, confirmation, true, entry);
}

// The steps start from an empty record. The entries and commands are the expectation before the
// commit, and committed is the list after it.
struct LifeCycleCase {
    const char *name;
    std::function<void(CServiceSRConfig &)> steps;
    std::vector<std::string> entries;
    std::vector<std::string> commands;
    std::vector<std::string> committed;
};

void PrintTo(const LifeCycleCase &c, std::ostream *out)
{
    *out << c.name;
}

const LifeCycleCase kLifeCycle[] = {
    {"Load", [](auto &r) { Load(r, "100", true); }, {"100|100|1|"}, {}, {"100|100|1|"}},
    {"CheckBoxOnly",
     [](auto &r) {
         Load(r, "100", true);
         PageEdit(r, "100", "100", false);
     },
     {"100|100|0|c"},
     {"modify 100=off"},
     {"100|100|0|"}},
    {"EditThenCommit",
     [](auto &r) {
         Load(r, "100", true);
         Load(r, "200", false);
         // The stored number stays 100 until the commit, which is how the delete still knows what
         // to name.
         PageEdit(r, "100", "150", true);
     },
     {"100|150|1|ad", "200|200|0|"},
     {"add 150=on", "delete 100"},
     {"150|150|1|", "200|200|0|"}},
    {"DeleteThenCommit",
     [](auto &r) {
         Load(r, "100", true);
         Load(r, "200", false);
         // A deletion only marks the entry. It stays in the list with its old check state, so the
         // false passed here has no effect, and the commit removes it.
         PageEdit(r, "100", "", false);
     },
     {"100|100|1|d", "200|200|0|"},
     {"delete 100"},
     {"200|200|0|"}},
    {"AddThenCommit",
     [](auto &r) {
         Load(r, "100", true);
         PageEdit(r, "", "300", false);
     },
     {"100|100|1|", "|300|0|a"},
     {"add 300=off"},
     {"100|100|1|", "300|300|0|"}},
    // An addition not yet sent and then edited goes out once, with the edited number only.
    {"AddThenEdit",
     [](auto &r) {
         PageEdit(r, "", "300", false);
         // The new entry has no stored number yet, so it is found by its current one, 300.
         PageEdit(r, "300", "301", true);
     },
     {"|301|1|a"},
     {"add 301=on"},
     {"301|301|1|"}},
    // An addition not yet sent and then deleted sends nothing at all.
    {"AddThenDelete",
     [](auto &r) {
         Load(r, "100", true);
         PageEdit(r, "", "300", false);
         // With no stored number there is nothing to delete later, so the entry leaves the list at
         // once instead of getting a d mark.
         PageEdit(r, "300", "", false);
     },
     {"100|100|1|"},
     {},
     {"100|100|1|"}},
    {"AddThenCheckBox",
     [](auto &r) {
         PageEdit(r, "", "300", false);
         // The mark stays a and does not become c: the new check state travels with the add, and
         // no separate modify is sent.
         PageEdit(r, "300", "300", true);
     },
     {"|300|1|a"},
     {"add 300=on"},
     {"300|300|1|"}},
    {"DeleteThenAddAgain",
     [](auto &r) {
         Load(r, "100", true);
         PageEdit(r, "100", "", false);
         // The deleted entry is not revived; a second one is added beside it. The commit drops the
         // first and stores the second, leaving 100 with check state 0.
         PageEdit(r, "", "100", false);
     },
     {"100|100|1|d", "|100|0|a"},
     {"add 100=off", "delete 100"},
     {"100|100|0|"}},
    {"EditTwiceBeforeSave",
     [](auto &r) {
         Load(r, "100", false);
         PageEdit(r, "100", "150", false);
         // The page still names the stored number 100 although the current one is already 150. The
         // new number replaces 150, which is never sent.
         PageEdit(r, "100", "160", false);
     },
     {"100|160|0|ad"},
     {"add 160=off", "delete 100"},
     {"160|160|0|"}},
    // A new row whose number a deleted entry had stays an addition, whichever entry comes first.
    {"AdditionOfADeletedNumberEditedLater",
     [](auto &r) {
         Load(r, "100", true);
         PageEdit(r, "100", "", false);
         PageEdit(r, "", "100", false);
         // Both entries have 100 as their current number, and the deleted one comes first. Added
         // leads the edit to the second, so the first keeps its check state and its d mark.
         RowEdit(r, "100", "100", true, CServiceSRConfig::EEntry::Added);
         RowEdit(r, "100", "101", true, CServiceSRConfig::EEntry::Added);
     },
     {"100|100|1|d", "|101|1|a"},
     {"add 101=on", "delete 100"},
     {"101|101|1|"}},
    // Deleting an addition takes only it, not the renamed entry whose stored number it has.
    {"AdditionDeletedBesideARenamedEntry",
     [](auto &r) {
         Load(r, "100", true);
         RowEdit(r, "100", "150", true, CServiceSRConfig::EEntry::Stored);
         // Number 100 can be added again because the first entry now shows 150, yet that entry
         // still has 100 as its stored number.
         PageEdit(r, "", "100", false);
         RowEdit(r, "100", "", false, CServiceSRConfig::EEntry::Added);
     },
     {"100|150|1|ad"},
     {"add 150=on", "delete 100"},
     {"150|150|1|"}},
    // An entry marked for deletion is found by no edit.
    {"ADeletedEntryTakesNoEdit",
     [](auto &r) {
         Load(r, "100", true);
         PageEdit(r, "100", "", false);
         PageEdit(r, "100", "100", false);
         RowEdit(r, "100", "120", false, CServiceSRConfig::EEntry::Stored);
     },
     {"100|100|1|d"},
     {"delete 100"},
     {}},
    {"UnknownNumbersAreIgnored",
     [](auto &r) {
         Load(r, "100", true);
         // Deleting, renaming and ticking a number that no entry has all leave the list as it is.
         // Only an empty old number creates an entry.
         PageEdit(r, "999", "", false);
         PageEdit(r, "999", "998", false);
         PageEdit(r, "999", "999", false);
     },
     {"100|100|1|"},
     {},
     {"100|100|1|"}},
};

class SimRingLifeCycleTest : public testing::TestWithParam<LifeCycleCase> {};

} // namespace

TEST_P(SimRingLifeCycleTest, PendingChangesAndCommit)
{
    const LifeCycleCase &expected = GetParam();
    CServiceSRConfig record;
    expected.steps(record);
    EXPECT_EQ(Entries(record), expected.entries);
    EXPECT_EQ(Commands(record), expected.commands);
    // The commit turns current numbers into stored ones and drops deleted entries, so no commands
    // may be left afterwards.
    record.CommitRingListChanges();
    EXPECT_EQ(Entries(record), expected.committed);
    EXPECT_TRUE(Commands(record).empty());
}

INSTANTIATE_TEST_SUITE_P(Entries, SimRingLifeCycleTest, testing::ValuesIn(kLifeCycle),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SimRingPhoneNumberTest, GuardsAgainstMisuse)
{
    SSimRingPhoneNumber entry;
    // A check state of -1 means that none has been set, and both numbers are empty, so the entry
    // has no marks.
    EXPECT_EQ(Summary(entry), "||-1|");
    entry.SetInitialPhoneNumber("100");
    try {
        entry.SetInitialPhoneNumber("200");
        FAIL() << "no exception";
    } catch (const std::exception &error) {
        EXPECT_STREQ(error.what(), "Phone number already set");
    }
    try {
        entry.SetCheckState(-1);
        FAIL() << "no exception";
    } catch (const std::exception &error) {
        EXPECT_STREQ(error.what(), "Invalid Check State");
    }
    // The refused calls changed nothing: the number is still 100 and the check state still unset.
    EXPECT_EQ(Summary(entry), "100|100|-1|");
}

TEST(SimRingPhoneNumberTest, FirstCheckStateBecomesTheStoredOne)
{
    SSimRingPhoneNumber entry;
    // The first value set becomes the stored one and does not count as a change. Later values are
    // compared with it, so 1 is a change and a return to 0 is not.
    entry.SetCheckState(0);
    EXPECT_EQ(entry.storedCheckState, 0);
    EXPECT_FALSE(entry.checkStateChanged);
    entry.SetCheckState(1);
    EXPECT_TRUE(entry.checkStateChanged);
    EXPECT_EQ(entry.previousCheckState, 0);
    entry.SetCheckState(0);
    EXPECT_FALSE(entry.checkStateChanged) << "back to the stored state";
}

TEST(SimRingPhoneNumberTest, DiscardKeepsTheCheckState)
{
    SSimRingPhoneNumber entry;
    entry.SetCheckState(1);
    entry.SetInitialPhoneNumber("100");
    entry.EditPhoneNumber("150");
    entry.SetCheckState(0);
    // The number goes back to 100, but the check state stays at 0, although 1 was the stored one.
    // The changed flag is cleared as well, otherwise the summary would show a c.
    entry.DiscardChanges();
    EXPECT_EQ(Summary(entry), "100|100|0|");
    EXPECT_TRUE(entry.previousPhoneNumber.empty());
    EXPECT_FALSE(entry.checkStateChanged);
}

TEST(ServiceSRConfigTest, ValidityResetAndEquality)
{
    CServiceSRConfig record;
    EXPECT_EQ(record.GetState(), 'H');
    EXPECT_FALSE(record.IsValid()) << "empty list";
    Load(record, "100", true);
    EXPECT_TRUE(record.IsValid());

    record.SetActive(true);
    record.SetIncomingCallsMode(true);
    record.SetState('E');
    record.SetAvailability('E');
    CServiceSRConfig copy = record;
    EXPECT_EQ(copy.GetAvailability(), 'E');
    EXPECT_EQ(copy.GetState(), 'E');
    EXPECT_TRUE(copy.IsEqual(record));

    copy.SetState('D');
    EXPECT_TRUE(copy.IsEqual(record)) << "letters are not compared";
    PageEdit(copy, "100", "100", false);
    EXPECT_FALSE(copy.IsEqual(record)) << "check state";
    // Copying the record again before each step keeps the differences apart, so every comparison
    // fails for one reason only.
    copy = record;
    PageEdit(copy, "100", "", false);
    // Deleting leaves the numbers and the check state as they were, so the pending mark alone must
    // make the two unequal.
    EXPECT_FALSE(copy.IsEqual(record)) << "pending";
    copy = record;
    copy.SetIncomingCallsMode(false);
    EXPECT_FALSE(copy.IsEqual(record)) << "incoming calls";
    copy = record;
    Load(copy, "200", false);
    EXPECT_FALSE(copy.IsEqual(record)) << "entry count";

    record.Reset();
    EXPECT_FALSE(record.IsActive());
    EXPECT_FALSE(record.GetIncomingCallsMode());
    EXPECT_EQ(record.GetState(), 'D');
    EXPECT_EQ(record.GetAvailability(), 'E');
    EXPECT_EQ(Entries(record), std::vector<std::string>{"100|100|1|"}) << "reset keeps the list";
}
