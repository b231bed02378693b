#pragma once
// The base of every directory: all the contacts it holds and the results of its last search.

#include "core/QXContact.h"

#include <string>
#include <vector>

class CQXContactContainer {
public:
    CQXContactContainer() = default;
    CQXContactContainer(const CQXContactContainer &) = delete;
    CQXContactContainer &operator=(const CQXContactContainer &) = delete;
    virtual ~CQXContactContainer() = default;

    // The results become a copy of every contact that matches the text, in the contacts' order.
    virtual void Filter(const std::u16string &text);
    // Empties the contacts and the results.
    void ClearAll();

protected:
    std::vector<CQXContact> m_contacts;
    std::vector<CQXContact> m_results;
};
