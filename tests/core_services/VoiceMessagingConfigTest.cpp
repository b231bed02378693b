/*
 * Checks how the two voice messaging records store their settings, compare with one another and
 * reset. The tests drive the records directly through their setters and read the result back, with
 * no model or storage involved. IsEqual passes over some fields, the state letter among them, so
 * two of the tests first change ignored fields and then compared ones. Reset is partial: the
 * availability letter outlives it in both records.
 */
#include "core/ServiceVMConfig.h"
#include "core/ServiceVMGreetingOnlyConfig.h"

#include <gtest/gtest.h>

TEST(VoiceMessagingConfigTest, ProcessingSettersKeepTheTwoChoicesOpposite)
{
    CServiceVMConfig record;
    // A fresh record has neither choice set, so the two are opposite only once one of the setters
    // has run.
    EXPECT_FALSE(record.GetUnifiedMessaging());
    EXPECT_FALSE(record.GetDeliverToEmailOnly());
    // setter, value -> unified, email only
    struct {
        bool emailOnlySetter;
        bool value;
        bool unified;
        bool emailOnly;
    } const cases[] = {{true, true, false, true},
                       {true, false, true, false},
                       {false, true, true, false},
                       {false, false, false, true}};
    // One record passes through all four rows, so a row starts from what the previous one left:
    // after the second row unified is on and email only is off, whichever setter comes next.
    for (const auto &c : cases) {
        if (c.emailOnlySetter)
            record.SetDeliverToEmailOnly(c.value);
        else
            record.SetUnifiedMessaging(c.value);
        EXPECT_EQ(record.GetUnifiedMessaging(), c.unified) << c.emailOnlySetter << c.value;
        EXPECT_EQ(record.GetDeliverToEmailOnly(), c.emailOnly) << c.emailOnlySetter << c.value;
    }
}

TEST(VoiceMessagingConfigTest, LettersAndReset)
{
    CServiceVMConfig record;
    EXPECT_EQ(record.GetState(), 'D');
    EXPECT_EQ(record.GetAvailability(), 'H');
    record.SetAvailability('E');
    record.SetState('E');
    record.SetActive(true);
    record.SetDeliverToEmailOnly(true);
    record.SetVoiceMessageDeliveryEmailAddress("me@example.org");
    record.SetTransferPhoneNumber("100");
    record.SetNoAnswerRedirectToVoiceMail(true);
    record.SetMailServerSelection(true);

    const CServiceVMConfig copy = record;
    EXPECT_EQ(copy.GetState(), 'E');
    EXPECT_EQ(copy.GetAvailability(), 'E');
    EXPECT_TRUE(copy.GetMailServerSelection());

    record.Reset();
    // Reset gives 'H', not the 'D' of a fresh record, yet the two still compare equal below
    // because IsEqual leaves out the letters and the mail server setting.
    EXPECT_EQ(record.GetState(), 'H');
    EXPECT_EQ(record.GetAvailability(), 'E');
    EXPECT_TRUE(record.GetMailServerSelection()) << "reset keeps the mail server setting";
    EXPECT_FALSE(record.IsActive());
    EXPECT_FALSE(record.GetDeliverToEmailOnly());
    EXPECT_FALSE(record.GetUnifiedMessaging());
    EXPECT_EQ(record.GetVoiceMessageDeliveryEmailAddress(), "");
    EXPECT_FALSE(record.GetNoAnswerRedirectToVoiceMail());
    CServiceVMConfig fresh;
    EXPECT_TRUE(record.IsEqual(fresh));
}

TEST(VoiceMessagingConfigTest, EqualityIgnoresLetterCaseLettersAndMailServer)
{
    CServiceVMConfig stored;
    stored.SetVoiceMessageDeliveryEmailAddress("Me@Example.org");
    stored.SetVoiceMessageNotifyEmailAddress("notify@example.org");
    CServiceVMConfig working = stored;
    working.SetVoiceMessageDeliveryEmailAddress("me@example.ORG");
    working.SetVoiceMessageNotifyEmailAddress("NOTIFY@example.org");
    working.SetState('E');
    working.SetMailServerSelection(true);
    EXPECT_TRUE(working.IsEqual(stored));

    working.SetVoiceMessageCarbonCopyEmailAddress("cc@example.org");
    EXPECT_FALSE(working.IsEqual(stored));
    // Assigning the stored record back undoes the previous difference, so that the next comparison
    // fails because of the one field set after it.
    working = stored;
    working.SetBusyRedirectToVoiceMail(true);
    EXPECT_FALSE(working.IsEqual(stored));
    working = stored;
    working.SetUsePhoneMessageWaitingIndicator(true);
    EXPECT_FALSE(working.IsEqual(stored));
    working = stored;
    working.SetUnifiedMessaging(true);
    EXPECT_FALSE(working.IsEqual(stored));
}

TEST(VoiceMessagingConfigTest, GreetingOnly)
{
    CServiceVMGreetingOnlyConfig record;
    EXPECT_EQ(record.GetState(), 'D');
    EXPECT_EQ(record.GetDisableMessageDepositAction(), 0);
    record.SetAvailability('E');
    record.SetState('E');
    record.SetDisableMessageDeposit(true);
    record.SetDisableMessageDepositAction(CServiceVMGreetingOnlyConfig::ACTION_FORWARD);
    record.SetForwardDestination("sip:Desk");

    CServiceVMGreetingOnlyConfig working = record;
    EXPECT_EQ(working.GetAvailability(), 'E');
    // The destination is compared without regard to letter case, so sip:Desk and SIP:DESK count as
    // the same.
    working.SetForwardDestination("SIP:DESK");
    working.SetState('D');
    EXPECT_TRUE(working.IsEqual(record));
    working.SetDisableMessageDepositAction(CServiceVMGreetingOnlyConfig::ACTION_DISCONNECT);
    EXPECT_FALSE(working.IsEqual(record));
    working = record;
    working.SetDisableMessageDeposit(false);
    EXPECT_FALSE(working.IsEqual(record));

    // Unlike CServiceVMConfig, this record goes back to 'D' on reset, while availability keeps the
    // 'E' set earlier.
    record.Reset();
    EXPECT_EQ(record.GetState(), 'D');
    EXPECT_EQ(record.GetAvailability(), 'E');
    EXPECT_FALSE(record.GetDisableMessageDeposit());
    EXPECT_EQ(record.GetDisableMessageDepositAction(), 0);
    EXPECT_EQ(record.GetForwardDestination(), "");
}
