/*
 * Folds removal statuses into one, where the first real failure sticks.
 */
#include "platform/registry/RegistryRemoval.h"

namespace platform::registry {

void CRegistryRemoval::Note(LSTATUS status)
{
    if (m_status == ERROR_SUCCESS)
        m_status = Counted(status);
}

} // namespace platform::registry
