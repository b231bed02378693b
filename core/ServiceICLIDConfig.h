#pragma once
// Settings of internal calling line ID delivery: the on/off flag and the state letter.

#include "core/ServiceBaseConfig.h"

class CServiceICLIDConfig final : public TServiceSwitchConfig<CServiceICLIDConfig> {};
