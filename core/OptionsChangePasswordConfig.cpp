#include "core/OptionsChangePasswordConfig.h"

// Out of line, so that the library that exports them has them to export.
COptionsChangePasswordConfig::COptionsChangePasswordConfig() = default;
COptionsChangePasswordConfig::~COptionsChangePasswordConfig() = default;
