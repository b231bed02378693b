#pragma once
// Settings of external calling line ID delivery: the on/off flag and the state letter.

#include "core/ServiceBaseConfig.h"

class CServiceECLIDConfig final : public TServiceSwitchConfig<CServiceECLIDConfig> {};
