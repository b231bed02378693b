#pragma once
// The service configuration is the process's own, kept from one login to the next: a test that
// logs in starts from no voice messaging, whatever an earlier test's server announced.

#include "core/ServiceConfig.h"

namespace testing_application {

inline void ResetVoiceMessaging()
{
    CServiceConfig *config = CServiceConfig::GetInstance();
    CSingleLock lock(&config->GetLock());
    config->GetTelephonyConfig().SetVoiceMessagingEnabled(false);
}

} // namespace testing_application
