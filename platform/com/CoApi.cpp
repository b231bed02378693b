#include "platform/com/CoApi.h"

#include "platform/com/Apartment.h"
#include "platform/registry/Registry.h"

#include "platform/win/TextConversion.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <mutex>
#include <set>
#include <vector>

IGlobalInterfaceTable *GlobalInterfaceTable();

namespace {

struct SRegisteredClass {
    DWORD cookie;
    CLSID clsid;
    CComPtr<IUnknown> factory;
    DWORD context;
    DWORD flags;
    HMODULE module;
};

struct SRunTime {
    std::mutex lock;
    std::vector<SRegisteredClass> classes;
    DWORD nextCookie = 0;
    // The InprocServer32 libraries loaded here, by path. Loading one and asking it for a class
    // object, or asking whether it can unload and unloading it, happen under `librariesLock`, so
    // no creation falls between a library's "can unload" and its unloading. Recursive: a library
    // may create objects of another while it is asked or unloaded.
    std::recursive_mutex librariesLock;
    std::unordered_map<std::string, HMODULE> libraries;
    // Installed by every client as it starts, while other threads may use them.
    std::atomic<LocalServerActivator> activator{nullptr};
    std::atomic<decltype(SLocalServerHooks::announce)> announce{nullptr};
    std::atomic<decltype(SLocalServerHooks::withdraw)> withdraw{nullptr};
    std::atomic<ULONG> serverReferences{0};
    std::atomic<void (*)()> serverIdle{nullptr};
};

SRunTime &RunTime()
{
    static SRunTime *const runTime = new SRunTime(); // outlives every thread's and library's end
    return *runTime;
}

// Takes the class registered under `cookie` out of the table; its factory is released by the
// caller, outside the lock (releasing it runs the module's code).
bool TakeRegisteredClass(DWORD cookie, SRegisteredClass &taken)
{
    std::lock_guard lock(RunTime().lock);
    auto &classes = RunTime().classes;
    auto found = std::find_if(classes.begin(), classes.end(), [&](const auto &c) { return c.cookie == cookie; });
    if (found == classes.end())
        return false;
    taken = std::move(*found);
    classes.erase(found);
    return true;
}

// Tells the bus that a class registered for other processes is gone.
void WithdrawLocalServerClass(const SRegisteredClass &revoked)
{
    const auto withdraw = RunTime().withdraw.load();
    if ((revoked.context & CLSCTX_LOCAL_SERVER) && withdraw)
        withdraw(revoked.clsid);
}

std::string QueryDefault(const std::string &keyPath)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    char buffer[4096];
    DWORD size = sizeof buffer;
    DWORD type = 0;
    const LSTATUS status = RegQueryValueEx(key, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0)
        return {};
    return std::string(buffer, strnlen(buffer, size));
}

using DllGetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void **);
using DllCanUnloadNowFunction = HRESULT (*)();

HRESULT GetInprocClassObject(REFCLSID clsid, REFIID riid, void **object)
{
    const std::string path = QueryDefault("CLSID\\" + GuidToString(clsid) + "\\InprocServer32");
    if (path.empty())
        return REGDB_E_CLASSNOTREG;
    std::lock_guard lock(RunTime().librariesLock);
    auto &libraries = RunTime().libraries;
    HMODULE library = nullptr;
    if (const auto found = libraries.find(path); found != libraries.end()) {
        library = found->second;
    } else {
        // The library's initialisation may create objects of other libraries: no reference into
        // the table is held across it.
        library = LoadLibraryA(path.c_str());
        if (!library)
            return CO_E_DLLNOTFOUND;
        libraries.emplace(path, library);
    }
    auto getClassObject = GetProcAddressAs<DllGetClassObjectFunction>(library, "DllGetClassObject");
    if (!getClassObject)
        return CO_E_ERRORINDLL;
    return getClassObject(clsid, riid, object);
}

} // namespace

HRESULT CoInitialize(void *reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(void *, DWORD flags) { return CApartment::Enter(flags); }

void CoUninitialize() { CApartment::Leave(); }

IUnknown *FindRegisteredClassObject(REFCLSID clsid, DWORD context)
{
    std::lock_guard lock(RunTime().lock);
    for (const auto &entry : RunTime().classes)
        if (entry.clsid == clsid && (entry.context & context) && !(entry.flags & REGCLS_SUSPENDED)) {
            entry.factory->AddRef();
            return entry.factory;
        }
    return nullptr;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void *, REFIID riid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!CApartment::Current())
        return CO_E_NOTINITIALIZED;
    if (CComPtr<IUnknown> registered = [&] {
            CComPtr<IUnknown> found;
            found.Attach(FindRegisteredClassObject(clsid, context | CLSCTX_LOCAL_SERVER));
            return found;
        }())
        return registered->QueryInterface(riid, object);
    HRESULT hr = REGDB_E_CLASSNOTREG;
    if (context & CLSCTX_INPROC_SERVER) {
        hr = GetInprocClassObject(clsid, riid, object);
        if (SUCCEEDED(hr) || hr != REGDB_E_CLASSNOTREG)
            return hr;
    }
    return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown *outer, DWORD context, REFIID riid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (clsid == CLSID_StdGlobalInterfaceTable)
        return GlobalInterfaceTable()->QueryInterface(riid, object);
    CComPtr<IClassFactory> factory;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IClassFactory::Iid, reinterpret_cast<void **>(&factory));
    if (SUCCEEDED(hr))
        return factory->CreateInstance(outer, riid, object);
    // A class served by another process: its server creates the object.
    const LocalServerActivator activator = RunTime().activator;
    if (hr == REGDB_E_CLASSNOTREG && (context & CLSCTX_LOCAL_SERVER) && activator)
        return outer ? CLASS_E_NOAGGREGATION : activator(clsid, riid, object);
    return hr;
}

void CoFreeUnusedLibraries()
{
    std::lock_guard lock(RunTime().librariesLock);
    auto &libraries = RunTime().libraries;
    std::set<HMODULE> inUse;
    // One library at a time: its unload runs its code, which may load or free libraries itself.
    for (;;) {
        HMODULE unused = nullptr;
        for (auto it = libraries.begin(); it != libraries.end(); ++it) {
            if (inUse.count(it->second))
                continue;
            auto canUnloadNow =
                GetProcAddressAs<DllCanUnloadNowFunction>(it->second, "DllCanUnloadNow");
            if (canUnloadNow && canUnloadNow() == S_OK) {
                unused = it->second;
                libraries.erase(it);
                break;
            }
            inUse.insert(it->second);
        }
        if (!unused)
            return;
        FreeLibrary(unused); // its unload withdraws its registrations first
    }
}

HRESULT CoRegisterModuleClassObject(HMODULE module, REFCLSID clsid, IUnknown *factory, DWORD context, DWORD flags,
                                    DWORD *cookie)
{
    if (!factory || !cookie)
        return E_INVALIDARG;
    if (!CApartment::Current())
        return CO_E_NOTINITIALIZED;
    DWORD registered = 0;
    {
        std::lock_guard lock(RunTime().lock);
        registered = ++RunTime().nextCookie;
        RunTime().classes.push_back({registered, clsid, factory, context, flags, module});
    }
    // Announced once it is in the table: another process may ask for an object as soon as the bus
    // names the class, and is served (while announcing, this thread may already serve that request).
    const auto announce = RunTime().announce.load();
    if ((context & CLSCTX_LOCAL_SERVER) && announce) {
        const HRESULT hr = announce(clsid, factory, flags);
        if (FAILED(hr)) {
            SRegisteredClass unannounced;
            TakeRegisteredClass(registered, unannounced);
            return hr;
        }
    }
    *cookie = registered;
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie)
{
    SRegisteredClass revoked;
    if (!TakeRegisteredClass(cookie, revoked))
        return E_INVALIDARG;
    WithdrawLocalServerClass(revoked);
    return S_OK;
}

void WithdrawClassObjectsOf(HMODULE module)
{
    std::vector<SRegisteredClass> revoked;
    {
        std::lock_guard lock(RunTime().lock);
        auto &classes = RunTime().classes;
        for (auto it = classes.begin(); it != classes.end();) {
            if (it->module != module) {
                ++it;
                continue;
            }
            revoked.push_back(std::move(*it));
            it = classes.erase(it);
        }
    }
    // Without the lock: the bus withdraws local-server classes, and releasing a factory runs
    // the module's code.
    for (auto &entry : revoked)
        WithdrawLocalServerClass(entry);
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID *clsid)
{
    if (!progId || !clsid)
        return E_INVALIDARG;
    const std::string text = QueryDefault(Utf16ToUtf8(progId) + "\\CLSID");
    const auto guid = GuidFromString(text);
    if (!guid)
        return CO_E_CLASSSTRING;
    *clsid = *guid;
    return S_OK;
}

void *CoTaskMemAlloc(std::size_t size) { return std::malloc(size ? size : 1); }

void CoTaskMemFree(void *memory) { std::free(memory); }

void SetLocalServerActivator(LocalServerActivator activator) { RunTime().activator = activator; }

void SetLocalServerHooks(SLocalServerHooks hooks)
{
    RunTime().announce = hooks.announce;
    RunTime().withdraw = hooks.withdraw;
}

ULONG CoAddRefServerProcess() { return ++RunTime().serverReferences; }

ULONG CoReleaseServerProcess()
{
    const ULONG left = --RunTime().serverReferences;
    if (left == 0)
        if (auto idle = RunTime().serverIdle.load())
            idle();
    return left;
}

void SetServerProcessIdleCallback(void (*callback)()) { RunTime().serverIdle = callback; }

void CoServerProcessUnreachable()
{
    if (auto idle = RunTime().serverIdle.load())
        idle();
}
