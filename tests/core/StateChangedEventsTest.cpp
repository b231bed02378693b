/*
 * Stores values in two kinds of update event and reads them back through the getters; no subject
 * or observer takes part. One event carries an update type and a copy of an options object, the
 * other takes five service flags in one positional call.
 */
#include "core/AppDataModelUpdated.h"
#include "core/CallUpdateEvent.h"
#include "core/TelephonyModelUpdated.h"

#include <gtest/gtest.h>

TEST(AppDataModelUpdatedTest, CarriesACopyOfTheOptions)
{
    COptionsConfig options;
    options.GetAccountsConfig().SetUsername("alice");
    options.GetLDAPConfig().AddAttributeMapping("cn", "name");

    CAppDataModelUpdated event;
    event.SetUpdateType(11);
    event.SetOptionsConfig(options);
    // Edits the source after the hand-over; the read below still has to give "alice", so the event
    // may not merely refer to the caller's object.
    options.GetAccountsConfig().SetUsername("changed after sending");

    COptionsConfig received;
    event.GetOptionsConfig(received);
    EXPECT_EQ(event.GetUpdateType(), 11);
    EXPECT_EQ(received.GetAccountsConfig().GetUsername(), "alice");
    EXPECT_EQ(received.GetLDAPConfig().GetAttributes(), "cn|name");
    EXPECT_EQ(event.GetResponse(), nullptr);

    EXPECT_TRUE(event.ResetUpdateType());
    EXPECT_EQ(event.GetUpdateType(), 0);
}

TEST(TelephonyModelUpdatedTest, ServiceIndicationsKeepTheirOrder)
{
    const struct {
        int position;
        bool (CTelephonyModelUpdated::*getter)() const;
    } indications[] = {
        {0, &CTelephonyModelUpdated::IsCallForwardingAlways}, {1, &CTelephonyModelUpdated::IsExpressProfile},
        {2, &CTelephonyModelUpdated::IsDoNotDisturb},         {3, &CTelephonyModelUpdated::IsRemoteOffice},
        {4, &CTelephonyModelUpdated::IsSimultaneousRing},
    };
    for (int set = 0; set < 5; ++set) {
        CTelephonyModelUpdated event;
        // One flag is true per pass, so with set == 2 just the getter at position 2 may answer
        // true; two swapped arguments would show up here.
        event.SetServiceIndications(set == 0, set == 1, set == 2, set == 3, set == 4);
        for (const auto &indication : indications)
            EXPECT_EQ((event.*indication.getter)(), indication.position == set)
                << set << " " << indication.position;
        EXPECT_FALSE(event.HasVoiceMessages());
        EXPECT_FALSE(event.IsVoiceMessagingEnabled());
        EXPECT_EQ(event.GetUpdateType(), -1);
    }
}
