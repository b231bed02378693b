#pragma once
// The simultaneous ring commands of a service settings change: the settings command and one
// command per changed number of the ring list. The numbers reach the server before a settings
// command that switches the service on, and after one that switches it off. Within the list,
// check-box changes come first, then the numbers to add, then the numbers to delete, each in
// list order; an edited number is added under its new number before its old one is deleted.
//
// An empty ring list writes nothing: there is no change of the list to send, and the settings
// command stays as it is.

#include "core/ServiceSRConfig.h"

class CZRIModifyServices;

class CZRISimRingCommands {
public:
    static constexpr const char *kSettingsRequest = "UserSimultaneousRingPersonalModifyRequest14sp4";
    static constexpr const char *kAddRequest = "UserSimultaneousRingPersonalAddPhoneNumberRequest";
    static constexpr const char *kModifyRequest = "UserSimultaneousRingPersonalModifyPhoneNumberRequest";
    static constexpr const char *kDeleteRequest = "UserSimultaneousRingPersonalDeletePhoneNumberRequest";

    explicit CZRISimRingCommands(CZRIModifyServices &message) : m_message(message) {}

    // The list commands around the settings command; the settings command only when
    // `settingsModified` (SERVICE_MODIFIED_SR is set, not just SERVICE_MODIFIED_SR_LIST).
    void CreateSRModifyRequest(const CServiceSRConfig &record, bool settingsModified);
    // The list commands.
    void CreateSRPhoneNumberRequests(const CServiceSRConfig &record);
    // One command per entry: the stored number with the current check state.
    void CreateSRModifyPhoneNumberRequests(const CServiceSRConfig::PhoneNumberList &entries);
    // One command per entry: the current number with the current check state.
    void CreateSRAddPhoneNumberRequests(const CServiceSRConfig::PhoneNumberList &entries);
    // One command per entry: the stored number.
    void CreateSRDeletePhoneNumberRequests(const CServiceSRConfig::PhoneNumberList &entries);

private:
    CZRIModifyServices &m_message;
};
