/*
 * Exercises CServiceConfig, the object that gathers the service records, a mask of modified
 * services and the service flags. Most tests build a configuration of their own; the first and the
 * last use the shared instance from GetInstance, whose state outlives a test. Edits go straight
 * into the records through the getters, while the mask has to be set separately with SetModified.
 * The last test runs the whole round of storing, editing, marking, committing and clearing with
 * two threads at once.
 */
#include "core/ServiceConfig.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

TEST(ServiceConfigTest, OneInstanceEvenWhenFirstAskedFromTwoThreads)
{
    // Neither thread gets past the latch before both have arrived, which brings the two
    // GetInstance calls as close together as possible.
    std::latch start(2);
    CServiceConfig *seen[2] = {nullptr, nullptr};
    // Each thread writes only its own slot, and the joins come before the reads, so the array
    // needs no lock.
    auto ask = [&](int slot) {
        start.arrive_and_wait();
        seen[slot] = CServiceConfig::GetInstance();
    };
    std::thread first(ask, 0);
    std::thread second(ask, 1);
    first.join();
    second.join();
    // Stops here on null, since two null pointers would pass the comparison that follows.
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(CServiceConfig::GetInstance(), seen[0]);
}

TEST(ServiceConfigTest, IsModifiedRequiresEveryBit)
{
    // The answer is true only if every requested bit is in the mask. A mask with SR alone fails a
    // question about SR and SR_LIST, while a mask with TPX and TPX_BUSY passes one about TPX_BUSY,
    // so extra bits do no harm. Asking for no bits is true for any mask, even an empty one.
    struct {
        std::uint32_t mask;
        std::uint32_t bits;
        bool modified;
    } const cases[] = {
        {SERVICE_MODIFIED_SR, SERVICE_MODIFIED_SR | SERVICE_MODIFIED_SR_LIST, false},
        {SERVICE_MODIFIED_SR_LIST, SERVICE_MODIFIED_SR | SERVICE_MODIFIED_SR_LIST, false},
        {SERVICE_MODIFIED_SR | SERVICE_MODIFIED_SR_LIST, SERVICE_MODIFIED_SR | SERVICE_MODIFIED_SR_LIST,
         true},
        {SERVICE_MODIFIED_TPX | SERVICE_MODIFIED_TPX_BUSY, SERVICE_MODIFIED_TPX_BUSY, true},
        {SERVICE_MODIFIED_DND, SERVICE_MODIFIED_CFA, false},
        {0, 0, true},
        {SERVICE_MODIFIED_VY, 0, true},
    };
    for (const auto &c : cases) {
        CServiceConfig config;
        config.SetModifiedMask(c.mask);
        EXPECT_EQ(config.IsModified(c.bits), c.modified) << std::hex << c.mask << " / " << c.bits;
    }
}

TEST(ServiceConfigTest, MaskAndServiceFlags)
{
    CServiceConfig config;
    EXPECT_EQ(config.GetModifiedMask(), 0u);
    // SetModified adds to the mask, so both bits are there after the second call. SetModifiedMask
    // below replaces the mask, and the two earlier bits are gone.
    config.SetModified(SERVICE_MODIFIED_CFA);
    config.SetModified(SERVICE_MODIFIED_VM_GREETING_ONLY);
    EXPECT_EQ(config.GetModifiedMask(), SERVICE_MODIFIED_CFA | SERVICE_MODIFIED_VM_GREETING_ONLY);
    config.SetModifiedMask(SERVICE_MODIFIED_RO);
    EXPECT_EQ(config.GetModifiedMask(), SERVICE_MODIFIED_RO);

    EXPECT_EQ(config.GetServiceFlags().Count(), 0u);
    SServiceFlags flags;
    flags[SERVICE_INDEX_SR] = true;
    flags.errorSummary = "rejected";
    config.SetServiceFlags(flags);
    // Changed after the flags were handed over: the local object now has two flags set, while the
    // stored one must still count one.
    flags[SERVICE_INDEX_CFA] = true;
    const SServiceFlags stored = config.GetServiceFlags();
    EXPECT_EQ(stored.Count(), 1u) << "the configuration keeps its own copy";
    EXPECT_TRUE(stored[SERVICE_INDEX_SR]);
    EXPECT_EQ(stored.errorSummary, "rejected");
}

TEST(ServiceConfigTest, ResetKeepsWhatIsNotASetting)
{
    CServiceConfig config;
    // The records are reached through their common base, and the same pointers are read again
    // after Reset, which therefore has to reset the records in place.
    CServiceBaseConfig *records[] = {&config.GetCFAConfig(),         &config.GetCFNAConfig(),
                                     &config.GetCFBConfig(),         &config.GetDNDConfig(),
                                     &config.GetACBConfig(),         &config.GetACRConfig(),
                                     &config.GetCallWaitingConfig(), &config.GetVYConfig(),
                                     &config.GetCLIDBConfig(),       &config.GetECLIDConfig(),
                                     &config.GetICLIDConfig(),       &config.GetSRConfig(),
                                     &config.GetROConfig(),          &config.GetVMConfig(),
                                     &config.GetTPXConfig(),         &config.GetVMGreetingOnlyConfig()};
    // E differs from the state expected after Reset for every record, D or H, so a record that
    // Reset left out would show up.
    for (auto *record : records) {
        record->SetAvailability('E');
        record->SetState('E');
        record->SetActive(true);
    }
    config.GetCFAConfig().SetForwardToPhoneNumber("100");
    // An empty old number with false as the last argument loads the entry as already stored, not
    // as a pending edit.
    config.GetSRConfig().SetPhoneNumberEntry("", "200", true, false);
    config.GetVYConfig().AddLocation("300", SVYLocation("300", "desk", true, false, false, false, ""));
    config.GetVYConfig().AddPortal("Main", "5000", "10", "English");
    config.GetTPXConfig().SetSelectedProfile(CServiceTPXConfig::PROFILE_BUSY);
    config.GetVMConfig().SetMailServerSelection(true);
    // The speed dial states start from D because Reset is expected to bring them to E, the
    // opposite of what the records do.
    config.GetSpeedDialConfig().SetFirstState('D');
    config.GetSpeedDialConfig().SetSecondState('D');
    config.GetTelephonyConfig().SetCallLogsEnabled(true);
    config.GetTelephonyConfig().SetHasVoiceMessages(true);
    SServiceFlags flags;
    flags[SERVICE_INDEX_VY] = true;
    config.SetServiceFlags(flags);
    config.SetModified(SERVICE_MODIFIED_SR | SERVICE_MODIFIED_CFA);

    config.Reset();

    EXPECT_EQ(config.GetModifiedMask(), 0u);
    for (const auto *record : records) {
        // Voice mail is the one record whose state goes back to H; the others go to D.
        const char expected = record == &config.GetVMConfig() ? 'H' : 'D';
        EXPECT_EQ(record->GetState(), expected);
        EXPECT_EQ(record->GetAvailability(), 'E');
        // The active flag is not checked for these two records. For TPX, the active profile is
        // checked below instead and must be 0.
        if (record != &config.GetTPXConfig() && record != &config.GetVMGreetingOnlyConfig()) {
            EXPECT_FALSE(record->IsActive());
        }
    }
    EXPECT_EQ(config.GetCFAConfig().GetForwardToPhoneNumber(), "");
    EXPECT_EQ(config.GetTPXConfig().GetActiveProfile(), 0);
    // Lists survive a reset, as do the mail server selection, the telephony values and the service
    // flags. Only the forwarding number, the active profile and the speed dial states return to
    // fixed values.
    EXPECT_EQ(config.GetSRConfig().GetPhoneNumberList().size(), 1u);
    EXPECT_EQ(config.GetVYConfig().GetLocations().size(), 1u);
    EXPECT_EQ(config.GetVYConfig().GetPortals().size(), 1u);
    EXPECT_TRUE(config.GetVMConfig().GetMailServerSelection());
    EXPECT_EQ(config.GetSpeedDialConfig().GetFirstState(), 'E');
    EXPECT_EQ(config.GetSpeedDialConfig().GetSecondState(), 'E');
    EXPECT_TRUE(config.GetTelephonyConfig().IsCallLogsEnabled());
    EXPECT_TRUE(config.GetTelephonyConfig().HasVoiceMessages());
    EXPECT_TRUE(config.GetServiceFlags()[SERVICE_INDEX_VY]);
}

// The socket reader thread stores records read from the server while the user-interface thread
// compares, edits and saves them; both hold the configuration's lock while they touch a record.
TEST(ServiceConfigTest, ReaderAndUserInterfaceThreadsShareTheConfiguration)
{
    CServiceConfig &config = *CServiceConfig::GetInstance();
    constexpr int kRounds = 300;

    std::thread reader([&config] {
        for (int round = 0; round < kRounds; ++round) {
            // The answer is put together in local records first, so the shared ones are touched
            // only by the short assignments at the end of the round.
            CServiceCFNAConfig answered;
            answered.SetForwardToPhoneNumber(std::to_string(round));
            answered.SetState('E');
            CServiceSRConfig ring;
            ring.SetPhoneNumberEntry("", std::to_string(round), round % 2 == 0, false);
            SServiceFlags flags;
            flags[SERVICE_INDEX_CFNA] = true;
            flags[SERVICE_INDEX_SR] = true;

            config.SetServiceFlags(flags);
            CSingleLock lock(&config.GetLock());
            config.GetCFNAConfig() = answered;
            config.GetCFNAConfig().SetMaxNumberOfRings("20");
            config.GetSRConfig() = ring;
        }
    });

    int saves = 0;
    for (int round = 0; round < kRounds; ++round) {
        {
            CSingleLock lock(&config.GetLock());
            CServiceCFNAConfig working = config.GetCFNAConfig();
            // Flipping the flag makes the copy differ from the record it was just taken from,
            // whatever the reader stored before. IsEqual is then false and the CFNA bit gets set
            // in every round.
            working.SetActive(!working.IsActive());
            if (!working.IsEqual(config.GetCFNAConfig())) {
                config.GetCFNAConfig() = working;
                config.SetModified(SERVICE_MODIFIED_CFNA);
            }
            CServiceSRConfig ring = config.GetSRConfig();
            // Each entry is renamed by adding a zero, so a loaded "17" becomes a pending "170",
            // and the commit below makes that the stored number unless the reader has replaced the
            // list in between. Once the reader is done, the number grows by one zero a round.
            for (const auto &entry : ring.GetPhoneNumberList())
                ring.SetPhoneNumberEntry(entry.GetStoredPhoneNumber(), entry.GetStoredPhoneNumber() + "0",
                                         true, true);
            config.GetSRConfig() = ring;
        }
        if (config.IsModified(SERVICE_MODIFIED_CFNA)) {
            CSingleLock lock(&config.GetLock());
            config.GetSRConfig().CommitRingListChanges();
            // Clearing the mask after the commit means that the next round counts as a save only
            // if it sets the bit again.
            config.SetModifiedMask(0);
            ++saves;
        }
        // Happens at rounds 0, 50 and so on up to 250. It has to follow the save step, because
        // Reset clears the mask and an earlier call would lose a mark not yet counted.
        if (round % 50 == 0)
            config.Reset();
        (void)config.GetServiceFlags();
    }
    // The reader sets the SR flag in each of its rounds, so after the join the flag is certain to
    // have been stored.
    reader.join();
    EXPECT_EQ(saves, kRounds);
    EXPECT_TRUE(config.GetServiceFlags()[SERVICE_INDEX_SR]) << "a reset keeps the service flags";
}
