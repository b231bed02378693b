#pragma once
// Express profile "available in office". Actions: 0 "Transfer To Voice Mail", 1 "Forward";
// -1 is a page's working copy with no choice made, and matches any action in IsEqual.

#include <string>

class CServiceTPXInOfficeConfig {
public:
    virtual ~CServiceTPXInOfficeConfig() = default;

    const std::string &GetAdditionalPhoneNumberToRing() const { return additionalPhoneNumberToRing; }
    void SetAdditionalPhoneNumberToRing(const std::string &number) { additionalPhoneNumberToRing = number; }
    int GetBusySettingAction() const { return busySettingAction; }
    void SetBusySettingAction(int action) { busySettingAction = action; }
    const std::string &GetBusyForwardingPhoneNumber() const { return busySettingForwardingPhoneNumber; }
    void SetBusyForwardingPhoneNumber(const std::string &number)
    {
        busySettingForwardingPhoneNumber = number;
    }
    int GetNoAnswerSettingAction() const { return noAnswerSettingAction; }
    void SetNoAnswerSettingAction(int action) { noAnswerSettingAction = action; }
    const std::string &GetNoAnswerForwardingPhoneNumber() const
    {
        return noAnswerSettingForwardingPhoneNumber;
    }
    void SetNoAnswerForwardingPhoneNumber(const std::string &number)
    {
        noAnswerSettingForwardingPhoneNumber = number;
    }

    void Reset() { *this = CServiceTPXInOfficeConfig(); }
    bool IsEqual(const CServiceTPXInOfficeConfig &other) const;
    // False when a forwarding action lacks its number.
    bool IsValid() const;

private:
    std::string additionalPhoneNumberToRing;
    int busySettingAction = 0;
    std::string busySettingForwardingPhoneNumber;
    int noAnswerSettingAction = 0;
    std::string noAnswerSettingForwardingPhoneNumber;
};
