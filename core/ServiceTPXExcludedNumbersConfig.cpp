/*
 * Compares and checks the excluded-number settings for the derived profile classes, which build
 * their own IsEqual and IsValid on the results.
 */
#include "core/ServiceTPXExcludedNumbersConfig.h"

bool CServiceTPXExcludedNumbersConfig::ExcludedNumbersEqual(
    const CServiceTPXExcludedNumbersConfig &other) const
{
    // Numbers are compared slot by slot, so the same numbers in other slots are unequal.
    return sendCallsToVoiceMailExceptExcludedNumbers == other.sendCallsToVoiceMailExceptExcludedNumbers &&
           excludedPhoneNumber01 == other.excludedPhoneNumber01 &&
           excludedPhoneNumber02 == other.excludedPhoneNumber02 &&
           excludedPhoneNumber03 == other.excludedPhoneNumber03 &&
           forwardExcludedNumbersTo == other.forwardExcludedNumbersTo;
}

bool CServiceTPXExcludedNumbersConfig::ExcludedNumbersValid() const
{
    if (!sendCallsToVoiceMailExceptExcludedNumbers)
        return true;
    // One filled slot is enough: with only the second number set and a number to forward to, the
    // result is true.
    const bool noExcludedNumber =
        excludedPhoneNumber01.empty() && excludedPhoneNumber02.empty() && excludedPhoneNumber03.empty();
    return !noExcludedNumber && !forwardExcludedNumbersTo.empty();
}
