/*
 * Declares an enumerator that owns its list of references, so later changes to the source list
 * don't reach it. Clones get their own list and position.
 */
#pragma once
// The objects a document embeds (its frames), handed out one reference each.

#include "hosts/browser/ThreadCheck.h"

#include "platform/browser/HtmlSelection.h"

#include <cstddef>
#include <vector>

namespace browser_host {

class CEnumUnknownStandIn final : public CComObjectRoot<IEnumUnknown> {
public:
    CEnumUnknownStandIn(CThreadCheck check, std::vector<CComPtr<IUnknown>> objects, std::size_t next = 0)
        : m_check(std::move(check)), m_objects(std::move(objects)), m_next(next)
    {
    }

    HRESULT Next(ULONG count, IUnknown **objects, ULONG *fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumUnknown **copy) override;

private:
    CThreadCheck m_check;
    std::vector<CComPtr<IUnknown>> m_objects;
    // Index of the next object to hand out; equal to the list's size once all are given.
    std::size_t m_next;
};

} // namespace browser_host
