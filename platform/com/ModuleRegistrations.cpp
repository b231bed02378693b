#include "platform/com/ModuleRegistrations.h"

#include "platform/com/CoApi.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {

struct SRegistrations {
    std::mutex lock;
    std::vector<IModuleRegistrations *> registries;
    std::atomic<bool> exiting{false};
};

// Never destroyed: modules may be unloaded while the process exits.
SRegistrations &Registrations()
{
    static auto *registrations = new SRegistrations;
    return *registrations;
}

void MarkProcessExiting() { Registrations().exiting = true; }

} // namespace

void AddModuleRegistrations(IModuleRegistrations *registrations)
{
    std::lock_guard lock(Registrations().lock);
    Registrations().registries.push_back(registrations);
}

void WithdrawModuleRegistrations(HMODULE module)
{
    if (!module || Registrations().exiting)
        return;
    WithdrawClassObjectsOf(module);
    std::vector<IModuleRegistrations *> registries;
    {
        std::lock_guard lock(Registrations().lock);
        registries = Registrations().registries;
    }
    for (auto *registry : registries)
        registry->Withdraw(module);
}

void NoteModuleWithdrawalArmed()
{
    // Registered after the module's withdrawal, so the exit runs it first (latest first).
    std::atexit(&MarkProcessExiting);
}
