#pragma once
// A value a MAPI library hands out, as text.

#include "platform/mapi/MapiInterfaces.h"

#include <string>

namespace testing_mapi {

// A value as text: texts as they are (UTF-8), binaries in upper-case hexadecimal, booleans as
// "true" or "false", a PT_ERROR value as "-".
std::string ValueText(const SPropValue &value);

} // namespace testing_mapi
