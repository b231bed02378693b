#pragma once
// The voice messaging commands of a service settings change: the voice management settings and
// the greeting-only settings.
//
// `processing` is "Unified Voice and Email Messaging" for unified messaging, else "Deliver To
// Email Address Only" for delivery to e-mail only, else left out. The greeting-only action is
// "Disconnect" for 1, "Forward" for 2, else left out; the forward destination only when set.

class CServiceVMConfig;
class CServiceVMGreetingOnlyConfig;
class CZRIModifyServices;

class CZRIVoiceMessagingCommands {
public:
    static constexpr const char *kManagementRequest = "UserVoiceMessagingUserModifyVoiceManagementRequest";
    static constexpr const char *kGreetingRequest = "UserVoiceMessagingUserModifyGreetingRequest16";

    explicit CZRIVoiceMessagingCommands(CZRIModifyServices &message) : m_message(message) {}

    void CreateVMModifyRequest(const CServiceVMConfig &record);
    void CreateVMGreetingModifyRequest(const CServiceVMGreetingOnlyConfig &record);

private:
    CZRIModifyServices &m_message;
};
