#include "core/Subject.h"
#include "testing/support/Deadline.h"
#include "testing/support/TaskState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// True when the thread of this process is asleep (blocked in the kernel, as on a lock).
bool ThreadSleeps(pid_t thread)
{
    return testing_support::TaskState("/proc/self/task/" + std::to_string(thread) + "/stat") == 'S';
}

constexpr int kSubjectId = 7;

class CTestEvent : public IStateChangedEvent {
public:
    explicit CTestEvent(int value = 0) : m_value(value) {}
    int Value() const { return m_value; }

private:
    int m_value;
};

// Records the events it receives (as their values, into a log shared by the observers of one
// test, tagged with its name) and runs an optional action from inside Update.
class CRecordingObserver : public IObserver {
public:
    CRecordingObserver(std::string name, std::vector<std::string> &log) : m_name(std::move(name)), m_log(log)
    {
    }

    void Update(int subjectId, IStateChangedEvent *event) override
    {
        EXPECT_EQ(subjectId, kSubjectId);
        auto *testEvent = dynamic_cast<CTestEvent *>(event);
        ASSERT_NE(testEvent, nullptr);
        m_log.push_back(m_name + ":" + std::to_string(testEvent->Value()));
        if (action)
            action(*testEvent);
    }

    std::function<void(const CTestEvent &)> action;

private:
    std::string m_name;
    std::vector<std::string> &m_log;
};

class SubjectTest : public ::testing::Test {
protected:
    std::unique_ptr<CRecordingObserver> MakeObserver(const std::string &name)
    {
        return std::make_unique<CRecordingObserver>(name, log);
    }
    void Notify(int value)
    {
        CTestEvent event(value);
        subject.Notify(&event);
    }

    CSubject subject{kSubjectId};
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(SubjectTest, DeliversInAttachOrderAndStepsOverNullEntries)
{
    Notify(0); // nobody attached: nothing happens
    auto a = MakeObserver("a");
    auto b = MakeObserver("b");
    subject.Attach(a.get());
    subject.Attach(nullptr);
    subject.Attach(b.get());
    Notify(1);
    EXPECT_EQ(log, (Log{"a:1", "b:1"}));
}

TEST_F(SubjectTest, DoubleAttachCallsTwiceAndOneDetachRemovesBoth)
{
    auto a = MakeObserver("a");
    auto b = MakeObserver("b");
    subject.Attach(a.get());
    subject.Attach(b.get());
    subject.Attach(a.get());
    Notify(1);
    subject.Detach(a.get());
    subject.Detach(a.get()); // no longer attached: ignored
    Notify(2);
    EXPECT_EQ(log, (Log{"a:1", "b:1", "a:1", "b:2"}));
}

TEST_F(SubjectTest, ObserverExceptionStopsDeliveryAndReleasesTheLock)
{
    auto first = MakeObserver("1");
    auto second = MakeObserver("2");
    auto third = MakeObserver("3");
    second->action = [](const CTestEvent &) { throw std::runtime_error("observer failed"); };
    for (auto *observer : {first.get(), second.get(), third.get()})
        subject.Attach(observer);

    EXPECT_THROW(
        {
            try {
                Notify(1);
            } catch (const std::runtime_error &error) {
                EXPECT_STREQ(error.what(), "observer failed");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(log, (Log{"1:1", "2:1"}));

    // Another thread can take the lock (it would block for good if the lock were still held).
    second->action = nullptr;
    auto late = MakeObserver("late");
    std::thread other([&] {
        subject.Attach(late.get());
        Notify(2);
    });
    other.join();
    EXPECT_EQ(log, (Log{"1:1", "2:1", "1:2", "2:2", "3:2", "late:2"}));
}

TEST_F(SubjectTest, ObserversMayAttachAndNotifyFromInsideUpdate)
{
    auto a = MakeObserver("a");
    auto b = MakeObserver("b");
    auto late = MakeObserver("late");
    a->action = [&](const CTestEvent &event) {
        if (event.Value() != 1)
            return;
        subject.Attach(late.get()); // does not receive event 1
        Notify(2);                  // re-entrant: reaches everyone attached now
    };
    subject.Attach(a.get());
    subject.Attach(b.get());
    Notify(1);
    EXPECT_EQ(log, (Log{"a:1", "a:2", "b:2", "late:2", "b:1"}));

    log.clear();
    Notify(3);
    EXPECT_EQ(log, (Log{"a:3", "b:3", "late:3"}));
}

// An observer that detaches and destroys another one from inside Update: the destroyed
// observer must not be called any more (AddressSanitizer reports it otherwise), and detaching
// must not make the walk skip or repeat anybody.
TEST_F(SubjectTest, DetachingDuringNotificationIsSafe)
{
    auto self = MakeObserver("self");
    auto killer = MakeObserver("killer");
    auto victim = MakeObserver("victim");
    auto last = MakeObserver("last");
    self->action = [&](const CTestEvent &) { subject.Detach(self.get()); };
    killer->action = [&](const CTestEvent &event) {
        if (!victim)
            return;
        subject.Detach(victim.get());
        victim.reset();
        Notify(event.Value() + 10); // nested notification sees the marked entries too
    };
    for (auto *observer : {self.get(), killer.get(), victim.get(), last.get()})
        subject.Attach(observer);

    Notify(1);
    EXPECT_EQ(log, (Log{"self:1", "killer:1", "killer:11", "last:11", "last:1"}));

    log.clear();
    Notify(2);
    EXPECT_EQ(log, (Log{"killer:2", "last:2"}));
}

TEST_F(SubjectTest, OtherThreadsWaitUntilTheNotificationEnds)
{
    auto a = MakeObserver("a");
    auto late = MakeObserver("late");
    std::atomic<bool> attached{false};
    std::thread other;
    std::atomic<pid_t> otherThread{0};
    a->action = [&](const CTestEvent &event) {
        if (event.Value() != 1)
            return;
        other = std::thread([&] {
            otherThread = static_cast<pid_t>(::syscall(SYS_gettid));
            subject.Attach(late.get());
            attached = true;
        });
        // The other thread goes to sleep in Attach, waiting for the lock; an Attach that did not
        // wait would have ended the thread instead.
        ASSERT_TRUE(testing_support::Eventually([&] {
            return attached.load() || (otherThread.load() != 0 && ThreadSleeps(otherThread.load()));
        }));
        EXPECT_FALSE(attached.load());
    };
    subject.Attach(a.get());
    Notify(1);
    other.join();
    EXPECT_TRUE(attached.load());
    Notify(2);
    EXPECT_EQ(log, (Log{"a:1", "a:2", "late:2"}));
}
