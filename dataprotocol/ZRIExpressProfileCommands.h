#pragma once
// The express profile command of a service settings change, "UserTarvexExpressModifyRequest":
// the selected profile, then the group of every profile whose own bit is set in the
// modified-services mask, always in the order available in office, available out of office,
// busy, unavailable.
//
// Texts: profile 0 is an empty `profile` with xsi:nil="true", 1 to 4 "Available In Office",
// "Available Out Of Office", "Busy", "Unavailable", other values no element; an action 0
// "Transfer To Voice Mail", 1 "Forward", other values no element; a voice mail greeting 0
// "No Answer", 1 "Unavailable", other values no element.

#include <string>

class CServiceConfig;
class CServiceTPXBusyConfig;
class CServiceTPXExcludedNumbersConfig;
class CServiceTPXInOfficeConfig;
class CServiceTPXOutOfOfficeConfig;
class CServiceTPXUnavailableConfig;
class CZRIModifyServices;
class XmlNode;

class CZRIExpressProfileCommands {
public:
    static constexpr const char *kRequest = "UserTarvexExpressModifyRequest";

    explicit CZRIExpressProfileCommands(CZRIModifyServices &message) : m_message(message) {}

    // The command, from the express record and the profile bits of `config` (held locked).
    void CreateTPXModifyRequest(CServiceConfig &config);
    // Each appends its profile's group as the last child of the command.
    void AddTPXInOfficeProfile(const XmlNode &command, const CServiceTPXInOfficeConfig &profile);
    void AddTPXOutOfOfficeProfile(const XmlNode &command, const CServiceTPXOutOfOfficeConfig &profile);
    void AddTPXBusyProfile(const XmlNode &command, const CServiceTPXBusyConfig &profile);
    void AddTPXUnavailableProfile(const XmlNode &command, const CServiceTPXUnavailableConfig &profile);

private:
    // `action` and `forwardingPhoneNumber` under a new group `name`.
    void AddCallHandling(const XmlNode &parent, const char *name, int action, const std::string &number);
    // The `incomingCalls` group of the busy and unavailable profiles.
    void AddExcludedNumbers(const XmlNode &parent, const CServiceTPXExcludedNumbersConfig &profile);
    // `sendEmail` and `emailAddress` under a new group `name`.
    void AddEmailNotify(const XmlNode &parent, const char *name, bool sendEmail, const std::string &address);

    CZRIModifyServices &m_message;
};
