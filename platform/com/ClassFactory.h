#pragma once
// Class factories and the module of a deliverable (a .so or a server program): its table of
// classes, the class objects made from it on first use, DllGetClassObject / DllCanUnloadNow /
// DllRegisterServer / DllUnregisterServer plumbing, and the class-object registration of a local
// server. A class is either multiple-instance (each CreateInstance makes a new object) or a
// singleton (the first CreateInstance makes the object, every later one hands out the same).

#include "platform/com/TypeLib.h"

#include <map>
#include <mutex>
#include <string>

struct IClassFactory : IUnknown {
    static constexpr IID Iid = MakeGuid("00000001-0000-0000-C000-000000000046");
    virtual HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;
};

// Makes a new object and asks it for `riid`.
using ObjectCreator = HRESULT (*)(REFIID riid, void **object);

// A new object of `T` (made with `new`, holding one reference) asked for `riid`.
template <class T> HRESULT CreateObject(REFIID riid, void **object)
{
    if (!object)
        return E_POINTER;
    T *created = new T();
    const HRESULT hr = created->QueryInterface(riid, object);
    created->Release();
    return hr;
}

// A class factory; a singleton one keeps its object until the factory goes. Its server locks count
// in `module` (the lock of the module that made it).
IClassFactory *CreateClassFactory(ObjectCreator creator, bool singleton,
                                  SModuleLockState &module = ComModuleLockState());

struct SClassEntry {
    CLSID clsid;
    ObjectCreator creator;
    bool singleton;
    // The class's registrar script (Registrar.h), run by RegisterServer; may be null.
    const char *registrarScript;
};

class CComModule {
public:
    // The default lock is evaluated in the module that builds the object: its own. So is the
    // constructor, which registers the type library as that module's.
    CComModule(std::vector<SClassEntry> classes, const STypeLibrary *typeLibrary = nullptr,
               SModuleLockState &lock = ComModuleLockState())
        : m_classes(std::move(classes)), m_typeLibrary(typeLibrary), m_moduleLock(lock), m_module(RegisteringModule())
    {
        if (m_typeLibrary)
            RegisterTypeLibrary(m_typeLibrary);
    }
    ~CComModule();
    CComModule(const CComModule &) = delete;
    CComModule &operator=(const CComModule &) = delete;

    // DllGetClassObject: E_POINTER for a null out pointer, CLASS_E_CLASSNOTAVAILABLE for a class
    // the table lacks.
    HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void **object);
    // DllCanUnloadNow: S_OK when no object of the module and no server lock is left.
    HRESULT CanUnloadNow() const;
    // Runs every class's script with the replacements (MODULE is added from `modulePath`),
    // stopping at the first failure, then registers the type library.
    HRESULT RegisterServer(const std::string &modulePath, std::map<std::string, std::string> replacements = {},
                           bool perUser = false);
    // Removes every class's entries and the type library's, each going on past what the registry
    // refuses; the first failure is the result.
    HRESULT UnregisterServer(const std::string &modulePath, std::map<std::string, std::string> replacements = {},
                             bool perUser = false);
    // CoRegisterClassObject for every class (local servers), as the module's, and the revocation.
    HRESULT RegisterClassObjects(DWORD context, DWORD flags);
    HRESULT RevokeClassObjects();
    // Releases the class objects made so far (a library's end).
    void Term();
    const STypeLibrary *TypeLibrary() const { return m_typeLibrary; }

private:
    std::vector<SClassEntry> m_classes;
    const STypeLibrary *m_typeLibrary;
    SModuleLockState &m_moduleLock;
    const HMODULE m_module;
    std::mutex m_lock;
    std::map<std::size_t, IClassFactory *> m_factories;
    std::vector<DWORD> m_registrations;
};

// The full path of the program or library that holds `address` (a function of that module).
std::string ModulePathOf(const void *address);

// The four exports of an in-process server library over its CComModule (`module`: an expression
// that gives it). DllRegisterServer and DllUnregisterServer call `registerServer` and
// `unregisterServer` (callables taking the library's path) for the registration's own steps.
#define QX_INPROC_SERVER_EXPORTS_WITH(module, registerServer, unregisterServer)                          \
    extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, \
                                                                                void **object)            \
    {                                                                                                  \
        return (module).GetClassObject(clsid, riid, object);                                           \
    }                                                                                                  \
    extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return (module).CanUnloadNow(); } \
    extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()                      \
    {                                                                                                  \
        return (registerServer)(ModulePathOf(reinterpret_cast<const void *>(&DllGetClassObject)));     \
    }                                                                                                  \
    extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer()                    \
    {                                                                                                  \
        return (unregisterServer)(ModulePathOf(reinterpret_cast<const void *>(&DllGetClassObject)));   \
    }

// The four exports over the module's own registration; `perUser` registers the classes under HKCU
// instead of the machine.
#define QX_INPROC_SERVER_EXPORTS(module, perUser)                                                      \
    QX_INPROC_SERVER_EXPORTS_WITH(                                                                     \
        module, [](const std::string &path) { return (module).RegisterServer(path, {}, perUser); },   \
        [](const std::string &path) { return (module).UnregisterServer(path, {}, perUser); })
