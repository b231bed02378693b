#pragma once
// Settings of anonymous call rejection: the on/off flag and the state letter.

#include "core/ServiceBaseConfig.h"

class CServiceACRConfig final : public TServiceSwitchConfig<CServiceACRConfig> {};
