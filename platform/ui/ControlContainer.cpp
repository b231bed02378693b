/*
 * Keeps one process-wide container pointer in an atomic, null until SetControlContainer stores
 * one; nothing here deletes it.
 */
#include "platform/ui/ControlContainer.h"

#include <atomic>

namespace {

std::atomic<IControlContainer *> &Installed()
{
    static std::atomic<IControlContainer *> container{nullptr};
    return container;
}

} // namespace

void SetControlContainer(IControlContainer *container) { Installed() = container; }

IControlContainer *GetControlContainer() { return Installed(); }
