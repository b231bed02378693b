/*
 * Walks a list of COM objects with a position that Next and Skip advance, Reset returns to the
 * start and Clone copies. Each call is refused on the wrong thread before its arguments are looked
 * at.
 */
#include "hosts/browser/EnumUnknownStandIn.h"

#include <algorithm>

namespace browser_host {

HRESULT CEnumUnknownStandIn::Next(ULONG count, IUnknown **objects, ULONG *fetched)
{
    if (m_check.WrongThread("Next"))
        return RPC_E_WRONG_THREAD;
    // The caller may leave out the count only when asking for at most one object, where the result
    // code alone tells whether it came.
    if (!objects || (count > 1 && !fetched))
        return E_POINTER;
    ULONG given = 0;
    for (; given < count && m_next < m_objects.size(); ++given, ++m_next) {
        objects[given] = m_objects[m_next].p();
        objects[given]->AddRef();
    }
    if (fetched)
        *fetched = given;
    return given == count ? S_OK : S_FALSE;
}

HRESULT CEnumUnknownStandIn::Skip(ULONG count)
{
    if (m_check.WrongThread("Skip"))
        return RPC_E_WRONG_THREAD;
    // With three objects and the position at 2, Skip(5) moves to 3 and returns S_FALSE.
    const std::size_t left = m_objects.size() - m_next;
    m_next += std::min<std::size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
}

HRESULT CEnumUnknownStandIn::Reset()
{
    if (m_check.WrongThread("Reset"))
        return RPC_E_WRONG_THREAD;
    m_next = 0;
    return S_OK;
}

HRESULT CEnumUnknownStandIn::Clone(IEnumUnknown **copy)
{
    if (m_check.WrongThread("Clone"))
        return RPC_E_WRONG_THREAD;
    if (!copy)
        return E_POINTER;
    *copy = new CEnumUnknownStandIn(m_check, m_objects, m_next);
    return S_OK;
}

} // namespace browser_host
