#pragma once
// Settings of calling line ID delivery blocking: the on/off flag and the state letter.

#include "core/ServiceBaseConfig.h"

class CServiceCLIDBConfig final : public TServiceSwitchConfig<CServiceCLIDBConfig> {};
