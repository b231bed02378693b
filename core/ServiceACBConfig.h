#pragma once
// Settings of automatic callback: the on/off flag and the state letter.

#include "core/ServiceBaseConfig.h"

class CServiceACBConfig final : public TServiceSwitchConfig<CServiceACBConfig> {};
