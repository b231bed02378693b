/*
 * Brackets registry writes in one hive scope, which is ended exactly once.
 */
#include "platform/registry/RegistryTransaction.h"

namespace platform::registry {

CRegistryTransaction::CRegistryTransaction(CRegistryStore &hive) : m_hive(hive) { m_hive.BeginScope(); }

CRegistryTransaction::~CRegistryTransaction()
{
    if (m_open)
        m_hive.EndScope(false);
}

bool CRegistryTransaction::Commit()
{
    if (!m_open)
        return false;
    // Cleared before the commit's result is known, so that after a failure the destructor does not
    // end the scope again.
    m_open = false;
    return m_hive.EndScope(true);
}

} // namespace platform::registry
