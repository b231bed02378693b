#pragma once
// Settings of call waiting: the on/off flag and the state letter.

#include "core/ServiceBaseConfig.h"

class CServiceCallWaitingConfig final : public TServiceSwitchConfig<CServiceCallWaitingConfig> {};
