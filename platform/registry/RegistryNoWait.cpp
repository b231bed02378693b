/*
 * Counts open scopes per thread, so in nested scopes waiting stays off until the outermost one
 * closes.
 */
#include "platform/registry/RegistryNoWait.h"

namespace platform::registry {
namespace {

thread_local int t_noWaitScopes = 0;

} // namespace

CRegistryNoWait::CRegistryNoWait() { ++t_noWaitScopes; }

CRegistryNoWait::~CRegistryNoWait() { --t_noWaitScopes; }

bool RegistryCallsWait() { return t_noWaitScopes == 0; }

} // namespace platform::registry
