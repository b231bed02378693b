/*
 * Maps timer ids to add-in objects under one lock, which covers the id counter too.
 */
#include "outlook_addin/AddinTimerTable.h"

#include <map>
#include <mutex>

namespace {

std::mutex g_lock;
std::map<UINT_PTR, CkiRoOLAddin *> g_addins;
UINT_PTR g_lastId = 0;

} // namespace

UINT_PTR AddinTimerTable::Add(CkiRoOLAddin *addin)
{
    std::lock_guard guard(g_lock);
    // Incremented before use, so the first id is 1 and 0 is never a live timer's id.
    g_addins[++g_lastId] = addin;
    return g_lastId;
}

void AddinTimerTable::Remove(UINT_PTR id)
{
    std::lock_guard guard(g_lock);
    g_addins.erase(id);
}

CkiRoOLAddin *AddinTimerTable::Find(UINT_PTR id)
{
    std::lock_guard guard(g_lock);
    const auto found = g_addins.find(id);
    return found == g_addins.end() ? nullptr : found->second;
}
