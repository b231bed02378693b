/*
 * Keeps one process-wide factory in an atomic pointer, so setting it and making scans may overlap
 * across threads.
 */
#include "mapi_loader/ContactScan.h"

#include <atomic>

namespace {

std::atomic<ContactScanFactory> g_factory{nullptr};

} // namespace

void SetContactScanFactory(ContactScanFactory factory) { g_factory = factory; }

std::unique_ptr<IContactScan> MakeContactScan()
{
    const ContactScanFactory factory = g_factory;
    return factory ? factory() : nullptr;
}
