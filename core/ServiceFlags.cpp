/*
 * Counts the set service flags; errorSummary plays no part in the number.
 */
#include "core/ServiceFlags.h"

#include <algorithm>

std::size_t SServiceFlags::Count() const
{
    return static_cast<std::size_t>(std::ranges::count(flags, true));
}
