/*
 * Checks the two histories that CApplicationDataController keeps, dialled numbers and search
 * texts: newest first, no repeats, ten entries at the most. Each test builds a CInstalledStore,
 * which prepares a fresh state root and initialises a controller on it, then feeds entries in and
 * compares the whole returned list. Later tests go beyond one object: a second controller on the
 * same state root must see the entries, and a forked process writes to the same store at the same
 * moment. CProcessBarrier keeps those two processes in step, so the stored lists are read while
 * neither of them is writing.
 */
#include "control/ApplicationDataController.h"

#include "core/AppDataModelUpdated.h"
#include "core/Folders.h"
#include "platform/win/TextConversion.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"

#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The last part of this key is the same text that Initialize gets as its first argument; the two
// must be changed together.
constexpr const char *kProductKey = "SOFTWARE\\QuorVel\\QX Vistrel";

// Both ends are included and the order is the order of dialling, so Numbers(1, 3) gives 0301,
// 0302, 0303 and a history filled from it reads 0303, 0302, 0301. The tenth number is 03010, as
// the count is appended without padding.
std::vector<std::string> Numbers(int first, int last)
{
    std::vector<std::string> numbers;
    for (int n = first; n <= last; ++n)
        numbers.push_back("030" + std::to_string(n));
    return numbers;
}

class CTypeObserver : public IObserver {
public:
    void Update(int, IStateChangedEvent *event) override
    {
        // The cast is unchecked, so this observer may be attached only to a subject whose events
        // are CAppDataModelUpdated.
        types.push_back(static_cast<CAppDataModelUpdated *>(event)->GetUpdateType());
    }
    std::vector<int> types;
};

// A fresh state root with the product installed, and a controller initialised on it.
class CInstalledStore {
public:
    CInstalledStore()
    {
        // The base directory and the registry value have to be in place before Initialize runs, so
        // that the controller starts on the prepared state and not on whatever was set before.
        SetBaseDirectory(m_root.Path() + "/install");
        testing_support::SeedRegistry(std::string("[HKLM\\") + kProductKey + "]\n\"version\"=\"20.0.29\"\n");
        controller.Initialize("QX Vistrel", "QX_Vistrel_SP.exe");
    }
    // Dials from the first element to the last, so the last one ends up at the front of the
    // history.
    void DialAll(const std::vector<std::string> &numbers)
    {
        for (const std::string &number : numbers)
            controller.AddDialedNumber(number);
    }

private:
    // Declared before the controller because members are destroyed in reverse order: the state
    // root is still there while the controller is being destroyed.
    testing_support::ScopedStateRoot m_root;

public:
    CApplicationDataController controller;
};

TEST(ApplicationDataControllerTest, DialledNumbersKeepTheNewestTenWithoutRepeats)
{
    struct SCase {
        const char *name;
        std::vector<std::string> before; // dialled in this order
        std::string number;
        std::vector<std::string> after; // newest first
    };
    // In the second row 0301 to 0305 are stored as 0305, 0304, 0303, 0302, 0301; dialling 0303
    // again takes it out of the middle and puts it in front. In the fourth row ten entries are
    // present, so 03011 pushes out 0301. In the fifth 0301 is itself the repeat, so the list stays
    // at ten and nothing else may be dropped.
    const std::vector<SCase> cases = {
        {"first number", {}, "0301", {"0301"}},
        {"the third entry moves to the front", Numbers(1, 5), "0303", {"0303", "0305", "0304", "0302", "0301"}},
        {"the newest again changes nothing", Numbers(1, 3), "0303", {"0303", "0302", "0301"}},
        {"the eleventh drops the oldest", Numbers(1, 10), "03011",
         {"03011", "03010", "0309", "0308", "0307", "0306", "0305", "0304", "0303", "0302"}},
        {"the oldest of a full history moves without loss", Numbers(1, 10), "0301",
         {"0301", "03010", "0309", "0308", "0307", "0306", "0305", "0304", "0303", "0302"}},
        {"an empty number changes nothing", Numbers(1, 2), "", {"0302", "0301"}},
        {"only an exact match is a repeat", {"+49 301"}, "+49301", {"+49301", "+49 301"}},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each row keeps the numbers of one row out of the next.
        CInstalledStore store;
        store.DialAll(c.before);
        store.controller.AddDialedNumber(c.number);
        EXPECT_EQ(store.controller.GetDialedNumbers(), c.after);
    }
}

TEST(ApplicationDataControllerTest, SearchTextsCompareByCaseAndKeepTheNewestTen)
{
    struct SCase {
        const char *name;
        std::vector<std::u16string> before;
        std::u16string text;
        std::vector<std::u16string> after;
        // Whether adding the text must be told to observers as a saved history.
        bool saved;
    };
    std::vector<std::u16string> ten;
    // Yields "a" to "j", one letter per entry and "a" the oldest.
    for (char16_t c = u'a'; c < u'a' + 10; ++c)
        ten.push_back(std::u16string(1, c));
    std::vector<std::u16string> tenAfterK = {u"k"};
    // Going from rbegin() to rend() - 1 copies "j" down to "b" and leaves out "a", the oldest
    // entry. With "k" in front that makes ten again.
    tenAfterK.insert(tenAfterK.end(), ten.rbegin(), ten.rend() - 1);
    const std::vector<SCase> cases = {
        {"different case makes two entries", {u"ABC"}, u"abc", {u"abc", u"ABC"}, true},
        {"a repeat moves to the front", {u"Müller", u"x", u"y"}, u"Müller", {u"Müller", u"y", u"x"}, true},
        {"the eleventh drops the oldest", ten, u"k", tenAfterK, true},
        {"an empty text changes nothing and tells nobody", {u"x"}, u"", {u"x"}, false},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        CInstalledStore store;
        for (const std::u16string &text : c.before)
            store.controller.AddSearchKey(text);
        // Attached only after the earlier texts are in, so the events it records come from the one
        // call under test.
        CTypeObserver observer;
        store.controller.AttachObserver(&observer);
        store.controller.AddSearchKey(c.text);
        store.controller.DetachObserver(&observer);
        EXPECT_EQ(store.controller.GetSearchKeys(), c.after);
        // Compares the whole list of events: one saved event when the text was taken, and none at
        // all for the empty text.
        EXPECT_EQ(observer.types, c.saved ? std::vector<int>{CApplicationDataModel::kSearchHistorySaved}
                                          : std::vector<int>{});
    }
}

// The first controller is still alive and was never told to save, so the second one can find the
// entries only if each add stored them at once. The stored 0303, 0302, 0301 becomes 0302, 0303,
// 0301 when 0302 is dialled again. The emoji takes two UTF-16 units, which must come back
// unbroken.
TEST(ApplicationDataControllerTest, HistoriesOutliveTheController)
{
    CInstalledStore store;
    store.DialAll(Numbers(1, 3));
    store.controller.AddSearchKey(u"a 😀");

    CApplicationDataController next;
    next.Initialize("QX Vistrel", "QX_Vistrel_SP.exe");
    next.AddDialedNumber("0302");
    EXPECT_EQ(next.GetDialedNumbers(), (std::vector<std::string>{"0302", "0303", "0301"}));
    EXPECT_EQ(next.GetSearchKeys(), std::vector<std::u16string>{u"a 😀"});
}

// Two processes of the user (two desktop sessions' server programs) meeting at a line: each
// waits there until the other has come too, so what both do next starts at the same instant.
class CProcessBarrier {
public:
    // The counter lives in a shared anonymous mapping because a plain member would be copied by
    // fork, and each process would then count alone. The barrier must therefore be constructed
    // before the fork.
    CProcessBarrier()
        : m_arrived(static_cast<std::atomic<int> *>(
              ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0)))
    {
        new (m_arrived) std::atomic<int>(0);
    }
    ~CProcessBarrier() { ::munmap(m_arrived, sizeof(std::atomic<int>)); }
    // A copy would unmap the same memory a second time.
    CProcessBarrier(const CProcessBarrier &) = delete;
    CProcessBarrier &operator=(const CProcessBarrier &) = delete;

    // The `line`th meeting (from 1): false when the other process did not come in time.
    bool Meet(int line)
    {
        ++*m_arrived;
        const auto deadline = std::chrono::steady_clock::now() + testing_support::Prompt();
        // Tests for less than, not for unequal, because the other process may already have arrived
        // at the next line before this one looks again.
        while (m_arrived->load() < 2 * line)
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            else
                std::this_thread::yield();
        return true;
    }

private:
    std::atomic<int> *m_arrived;
};

// Each round, this process and another one of the same user search and dial at the same
// instant; once both are done, the stored lists hold both entries of the round at their front,
// the earlier entries after them, and nothing twice.
TEST(ApplicationDataControllerTest, TwoProcessesSearchingAndDiallingAtOnceLoseAndDoubleNothing)
{
    constexpr int kRounds = 30;
    CInstalledStore store;
    CProcessBarrier barrier;
    // The leading digit tells the processes apart: round 3 gives "13" here and "23" in the other
    // process, so no entry of the run equals another.
    const auto number = [](const char *who, int round) { return std::string(who) + std::to_string(round); };
    const auto text = [&](const char *who, int round) { return Utf8ToUtf16("text " + number(who, round)); };
    const pid_t other = ::fork();
    // The child works on its inherited copies of the controller and the barrier. It reports
    // through its exit status and leaves by _exit, so it neither runs the destructor that belongs
    // to the state root nor carries on with the remaining tests.
    if (other == 0) {
        bool met = true;
        for (int round = 0; met && round < kRounds; ++round) {
            met = barrier.Meet(2 * round + 1);
            store.controller.AddSearchKey(text("2", round));
            store.controller.AddDialedNumber(number("2", round));
            met = met && barrier.Meet(2 * round + 2);
        }
        ::_exit(met ? 0 : 1);
    }
    std::vector<std::string> dialled, searched; // the entries as they must be stored, newest first
    // Puts the round's older entry in first and the newer one before it. If the stored front is
    // "13", then "23" goes in and "13" on top of it. A front that is neither entry still gives a
    // list with both, which then differs from the stored one.
    const auto expect = [](std::vector<std::string> &list, const std::string &mine, const std::string &theirs,
                           const std::string &front) {
        // Either entry of the round may be the newer one.
        list.insert(list.begin(), front == mine ? theirs : mine);
        list.insert(list.begin(), front == mine ? mine : theirs);
        // Taking the smaller size means the list is only ever cut; a plain resize would fill a
        // short list with empty strings.
        list.resize(std::min<std::size_t>(list.size(), CApplicationDataController::kHistoryLength));
    };
    // Counts rounds rather than stopping at the first bad one, so the final message shows how
    // often the processes got in each other's way.
    int faultyRounds = 0;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(barrier.Meet(2 * round + 1));
        store.controller.AddSearchKey(text("1", round));
        store.controller.AddDialedNumber(number("1", round));
        // After this meeting both have finished writing, and the other process is held at the next
        // round's first line until this one gets there. The two reads below therefore see a store
        // at rest.
        ASSERT_TRUE(barrier.Meet(2 * round + 2));
        std::vector<std::string> storedTexts;
        for (const std::u16string &key : store.controller.GetSearchKeys())
            storedTexts.push_back(Utf16ToUtf8(key));
        const std::vector<std::string> storedNumbers = store.controller.GetDialedNumbers();
        expect(searched, Utf16ToUtf8(text("1", round)), Utf16ToUtf8(text("2", round)),
               storedTexts.empty() ? "" : storedTexts.front());
        expect(dialled, number("1", round), number("2", round), storedNumbers.empty() ? "" : storedNumbers.front());
        if (storedTexts != searched || storedNumbers != dialled) {
            ++faultyRounds;
            ADD_FAILURE() << "round " << round << ": searches " << testing::PrintToString(storedTexts)
                          << ", numbers " << testing::PrintToString(storedNumbers);
            searched = storedTexts; // the next round starts from what is stored
            dialled = storedNumbers;
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    // The exit status has a meaning only after a normal exit, so that is tested first; a child
    // ended by a signal fails here as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process missed a round";
    EXPECT_EQ(faultyRounds, 0) << "of " << kRounds << " rounds";
}

} // namespace
