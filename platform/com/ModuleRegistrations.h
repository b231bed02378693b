#pragma once
// Per-module registrations. What the layer's registries by GUID hold (interface tables, type
// libraries, record descriptions, proxy classes) and the class objects registered in the process
// live in the module that registered them: the program, or a library it loaded. Each registration
// therefore records its module, and before a module is unloaded (by CoFreeUnusedLibraries,
// FreeLibrary or a host's own dlclose) everything it registered is withdrawn:
//  - several modules may declare one GUID identically (two libraries that carry the same
//    interface): the declarations are counted, the first module's serves, and when that module
//    goes, the next one's serves on;
//  - a declaration that differs from the one registered is refused and logged: the first stays.
//
// A registration names the module whose code calls the registering function (RegisteringModule
// below is compiled into each module), and arms the withdrawal for that module's unload there:
// the C library runs the functions that a library's code registered with atexit when the
// library is unloaded, latest first and before its static objects are destroyed, so a
// withdrawal armed with each registration runs before anything the registration points at goes.
// The program's own registrations, and every registration at the process's exit, stay.
// An ITypeInfo or IRecordInfo handed out points into the tables of the module that declared
// them: none may be kept past that module's unload.

#include "platform/win/Library.h"

#include <cstdlib>

// A registry that keeps registrations by module.
class IModuleRegistrations {
public:
    virtual void Withdraw(HMODULE module) = 0;

protected:
    ~IModuleRegistrations() = default;
};

// Makes a registry (immortal) part of every withdrawal.
void AddModuleRegistrations(IModuleRegistrations *registrations);
// Withdraws everything `module` registered: its class objects first, then its declarations.
void WithdrawModuleRegistrations(HMODULE module);
// Called each time a module arms its withdrawal: the process's exit then withdraws nothing (its
// threads may still be calling).
void NoteModuleWithdrawalArmed();

[[gnu::visibility("hidden")]] inline void WithdrawThisModulesRegistrations()
{
    WithdrawModuleRegistrations(ThisModuleHandle());
}

// The calling module, for a registration that it makes now; arms the withdrawal at its unload.
[[gnu::visibility("hidden")]] inline HMODULE RegisteringModule()
{
    const HMODULE module = ThisModuleHandle();
    if (module != GetModuleHandleA(nullptr)) {
        std::atexit(&WithdrawThisModulesRegistrations);
        NoteModuleWithdrawalArmed();
    }
    return module;
}
