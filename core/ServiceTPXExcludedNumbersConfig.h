#pragma once
// The part that the "busy" and "unavailable" express profiles share: send calls to voice mail
// except those of up to three excluded numbers, which are forwarded to another number.

#include <string>

class CServiceTPXExcludedNumbersConfig {
public:
    virtual ~CServiceTPXExcludedNumbersConfig() = default;

    bool GetSendCallsToVoiceMailExceptExcludedNumbers() const
    {
        return sendCallsToVoiceMailExceptExcludedNumbers;
    }
    void SetSendCallsToVoiceMailExceptExcludedNumbers(bool send)
    {
        sendCallsToVoiceMailExceptExcludedNumbers = send;
    }
    const std::string &GetExcludedPhoneNumber01() const { return excludedPhoneNumber01; }
    void SetExcludedPhoneNumber01(const std::string &number) { excludedPhoneNumber01 = number; }
    const std::string &GetExcludedPhoneNumber02() const { return excludedPhoneNumber02; }
    void SetExcludedPhoneNumber02(const std::string &number) { excludedPhoneNumber02 = number; }
    const std::string &GetExcludedPhoneNumber03() const { return excludedPhoneNumber03; }
    void SetExcludedPhoneNumber03(const std::string &number) { excludedPhoneNumber03 = number; }
    const std::string &GetForwardExcludedNumbersTo() const { return forwardExcludedNumbersTo; }
    void SetForwardExcludedNumbersTo(const std::string &number) { forwardExcludedNumbersTo = number; }

protected:
    CServiceTPXExcludedNumbersConfig() = default;
    CServiceTPXExcludedNumbersConfig(const CServiceTPXExcludedNumbersConfig &) = default;
    CServiceTPXExcludedNumbersConfig &operator=(const CServiceTPXExcludedNumbersConfig &) = default;

    bool ExcludedNumbersEqual(const CServiceTPXExcludedNumbersConfig &other) const;
    // False when the exception is on without an excluded number or without a number to forward to.
    bool ExcludedNumbersValid() const;

private:
    bool sendCallsToVoiceMailExceptExcludedNumbers = false;
    std::string excludedPhoneNumber01;
    std::string excludedPhoneNumber02;
    std::string excludedPhoneNumber03;
    std::string forwardExcludedNumbersTo;
};
