/*
 * Checks that the credentials controller gathers four texts and tells its observers when a setter
 * is called with true as its second argument. A recorder attached as an observer copies the texts
 * out of each event, and the tests compare those copies with what was set. They read the recorder
 * straight after the setter without waiting, so delivery has to finish before the setter returns.
 */
#include "control/CredentialsController.h"
#include "core/CredentialsModelUpdated.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SReceived {
    int subjectId;
    std::vector<std::string> texts; // user id, password, extra credential, application id
};

class CCredentialsRecorder : public IObserver {
public:
    void Update(int subjectId, IStateChangedEvent *event) override
    {
        // A failed assertion returns from Update at once, so an event of another type fails the
        // test without the null pointer being used.
        auto *credentials = dynamic_cast<CCredentialsModelUpdated *>(event);
        ASSERT_NE(credentials, nullptr);
        received.push_back({subjectId,
                            {credentials->GetUserId(), credentials->GetPassword(),
                             credentials->GetExtraCredential(), credentials->GetApplicationId()}});
    }

    std::vector<SReceived> received;
};

using Setter = void (CCredentialsController::*)(const std::string &, bool);

class CredentialsControllerTest : public ::testing::Test {
protected:
    void SetUp() override { controller.AttachObserver(&recorder); }

    CCredentialsController controller;
    CCredentialsRecorder recorder;
};

} // namespace

TEST_F(CredentialsControllerTest, OneNotificationCarriesAllFourTexts)
{
    controller.SetUserName("alice", false);
    controller.SetPassword("secret", false);
    controller.SetExtraCredential("extra", false);
    EXPECT_TRUE(recorder.received.empty());

    // The first three calls pass false and stay silent; this one delivers their stored texts too,
    // its own arriving as the application id.
    controller.SetAuxiliaryCredential("app-id", true);
    ASSERT_EQ(recorder.received.size(), 1u);
    EXPECT_EQ(recorder.received[0].subjectId, 10);
    EXPECT_EQ(recorder.received[0].texts, (std::vector<std::string>{"alice", "secret", "extra", "app-id"}));
}

TEST_F(CredentialsControllerTest, EverySetterStoresItsTextAndNotifiesEvenWhenUnchanged)
{
    const struct {
        Setter setter;
        size_t position;
    } setters[] = {
        {&CCredentialsController::SetUserName, 0},
        {&CCredentialsController::SetPassword, 1},
        {&CCredentialsController::SetExtraCredential, 2},
        {&CCredentialsController::SetAuxiliaryCredential, 3},
    };
    for (const auto &s : setters) {
        // A new controller for each setter keeps the other three texts empty: SetPassword, at
        // position 1, must give {"", "value", "", ""} both times.
        CCredentialsController fresh;
        CCredentialsRecorder recorder;
        fresh.AttachObserver(&recorder);
        (fresh.*s.setter)("value", true);
        (fresh.*s.setter)("value", true);
        ASSERT_EQ(recorder.received.size(), 2u) << s.position;
        std::vector<std::string> expected(4);
        expected[s.position] = "value";
        EXPECT_EQ(recorder.received[0].texts, expected);
        EXPECT_EQ(recorder.received[1].texts, expected);
    }
}

TEST_F(CredentialsControllerTest, NullObserversAreIgnoredAndDetachStopsDelivery)
{
    controller.AttachObserver(nullptr);
    controller.DetachObserver(nullptr);
    controller.SetUserName("alice", true);
    EXPECT_EQ(recorder.received.size(), 1u);

    // The count stays at 1 after this, although the next call asks for a notification.
    controller.DetachObserver(&recorder);
    controller.SetUserName("bob", true);
    EXPECT_EQ(recorder.received.size(), 1u);
}
