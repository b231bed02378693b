#pragma once
// The Anywhere commands of a service settings change: the settings command (the alert flag),
// always, then one command per changed location in the order of the location table (ascending
// phone number), whatever the kind of change: added locations are added, modified ones modified
// and deleted ones deleted. A location is sent under the number it is filed by, the number the
// server knows; a modified location's new number goes in `newPhoneNumber`.

#include "core/ServiceVYConfig.h"

class CZRIModifyServices;

class CZRIAnywhereCommands {
public:
    static constexpr const char *kSettingsRequest = "UserCalVoraAnywhereModifyRequest";
    static constexpr const char *kAddRequest = "UserCalVoraAnywhereAddPhoneNumberRequest";
    static constexpr const char *kModifyRequest = "UserCalVoraAnywhereModifyPhoneNumberRequest";
    static constexpr const char *kDeleteRequest = "UserCalVoraAnywhereDeletePhoneNumberRequest";

    explicit CZRIAnywhereCommands(CZRIModifyServices &message) : m_message(message) {}

    // The settings command and the location commands. Entries filed under an empty number are
    // skipped.
    void CreateVYModifyRequest(const CServiceVYConfig &record);
    void CreateVYAddPhoneNumberRequest(const SVYLocation &location);
    void CreateVYModifyPhoneNumberRequest(const SVYLocation &location);
    void CreateVYDeletePhoneNumberRequest(const SVYLocation &location);

private:
    // An add or modify command: the numbers (the new one only `withNewNumber`), then the
    // description, the active flag, the outbound alternate number and the call-handling flags.
    void WriteLocationCommand(const char *request, const SVYLocation &location, bool withNewNumber);

    CZRIModifyServices &m_message;
};
