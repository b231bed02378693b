/*
 * Serves a module's classes from its table. GetClassObject makes a class's factory on first use
 * and keeps it until Term, and the factory makes objects through the table entry's creator.
 * RegisterServer and UnregisterServer put the same table through the registrar, while
 * RegisterClassObjects offers the same factories to the process-wide class table and keeps the
 * cookies that RevokeClassObjects needs.
 */
#include "platform/com/ClassFactory.h"

#include "platform/com/CoApi.h"
#include "platform/com/Registrar.h"

#include <dlfcn.h>

namespace {

class CClassFactory final : public CComObjectRoot<IClassFactory> {
public:
    // The factory itself stays out of the module's lock count: the module holds its factories
    // until Term, so counting them would keep CanUnloadNow at S_FALSE once a class had been asked
    // for.
    CClassFactory(ObjectCreator creator, bool singleton, SModuleLockState &module)
        : CComObjectRoot(SNoModuleLock{}), m_creator(creator), m_singleton(singleton), m_module(module)
    {
    }
    ~CClassFactory() override
    {
        if (m_instance)
            m_instance->Release();
    }

    HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        if (!m_singleton)
            return m_creator(riid, object);
        // Held while the creator runs, so that two threads asking at once share one object. The
        // creator's reference stays in m_instance until the factory goes; each caller gets its own
        // through QueryInterface.
        std::lock_guard lock(m_lock);
        if (!m_instance) {
            const HRESULT hr = m_creator(IID_IUnknown, reinterpret_cast<void **>(&m_instance));
            if (FAILED(hr))
                return hr;
        }
        return m_instance->QueryInterface(riid, object);
    }
    HRESULT LockServer(BOOL lock) override
    {
        if (lock)
            m_module.Lock();
        else
            m_module.Unlock();
        return S_OK;
    }

private:
    ObjectCreator m_creator;
    bool m_singleton;
    SModuleLockState &m_module;
    std::mutex m_lock;
    IUnknown *m_instance = nullptr;
};

} // namespace

IClassFactory *CreateClassFactory(ObjectCreator creator, bool singleton, SModuleLockState &module)
{
    return new CClassFactory(creator, singleton, module);
}

CComModule::~CComModule() { Term(); }

HRESULT CComModule::GetClassObject(REFCLSID clsid, REFIID riid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    for (std::size_t i = 0; i < m_classes.size(); ++i) {
        if (m_classes[i].clsid != clsid)
            continue;
        // Keeps two threads from making two factories for one class. The map owns one reference
        // and the caller gets another, so a caller's Release does not end the factory.
        std::lock_guard lock(m_lock);
        IClassFactory *&factory = m_factories[i];
        if (!factory)
            factory = CreateClassFactory(m_classes[i].creator, m_classes[i].singleton, m_moduleLock);
        return factory->QueryInterface(riid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CComModule::CanUnloadNow() const { return m_moduleLock.count == 0 ? S_OK : S_FALSE; }

HRESULT CComModule::RegisterServer(const std::string &modulePath, std::map<std::string, std::string> replacements,
                                   bool perUser)
{
    // Takes the place of a MODULE entry passed in by the caller.
    replacements["MODULE"] = modulePath;
    for (const auto &entry : m_classes) {
        if (!entry.registrarScript)
            continue;
        const HRESULT hr = RegistrarRun(entry.registrarScript, replacements, true, perUser);
        if (FAILED(hr))
            return hr;
    }
    return m_typeLibrary ? RegisterTypeLibInRegistry(*m_typeLibrary, modulePath) : S_OK;
}

HRESULT CComModule::UnregisterServer(const std::string &modulePath, std::map<std::string, std::string> replacements,
                                     bool perUser)
{
    replacements["MODULE"] = modulePath;
    HRESULT result = S_OK;
    const auto note = [&result](HRESULT hr) {
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    };
    for (const auto &entry : m_classes) {
        if (entry.registrarScript)
            note(RegistrarRun(entry.registrarScript, replacements, false, perUser));
    }
    if (m_typeLibrary)
        note(UnRegisterTypeLibInRegistry(*m_typeLibrary));
    return result;
}

HRESULT CComModule::RegisterClassObjects(DWORD context, DWORD flags)
{
    for (const auto &entry : m_classes) {
        CComPtr<IUnknown> factory;
        HRESULT hr = GetClassObject(entry.clsid, IID_IUnknown, reinterpret_cast<void **>(&factory));
        DWORD cookie = 0;
        if (SUCCEEDED(hr))
            hr = CoRegisterModuleClassObject(m_module, entry.clsid, factory, context, flags, &cookie);
        // The cookies of the classes registered before the failure stay in m_registrations, so
        // RevokeClassObjects can still withdraw them.
        if (FAILED(hr))
            return hr;
        m_registrations.push_back(cookie);
    }
    return S_OK;
}

HRESULT CComModule::RevokeClassObjects()
{
    HRESULT result = S_OK;
    for (DWORD cookie : m_registrations) {
        const HRESULT hr = CoRevokeClassObject(cookie);
        if (FAILED(hr)) {
            result = hr;
            break;
        }
    }
    m_registrations.clear();
    return result;
}

void CComModule::Term()
{
    // The factories are moved out under the lock and released after it. Releasing one can destroy
    // a singleton and so run its class's code, which would deadlock on m_lock if it came back to
    // GetClassObject.
    std::map<std::size_t, IClassFactory *> factories;
    {
        std::lock_guard lock(m_lock);
        factories.swap(m_factories);
    }
    for (auto &[index, factory] : factories)
        factory->Release();
}

std::string ModulePathOf(const void *address)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname)
        return {};
    // realpath needs room for PATH_MAX bytes, 4096 on Linux. If it fails, the name the loader
    // recorded is returned unresolved.
    char resolved[4096];
    return realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
}
