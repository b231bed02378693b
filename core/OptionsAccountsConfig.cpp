#include "core/OptionsAccountsConfig.h"

// Out of line, so that the library that exports them has them to export.
COptionsAccountsConfig::COptionsAccountsConfig() = default;
COptionsAccountsConfig::~COptionsAccountsConfig() = default;
