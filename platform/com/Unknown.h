#pragma once
// IUnknown, the interface identity of a C++ interface type (IidOf<T>, in place of __uuidof), the
// owning interface pointer CComPtr and CComObjectRoot, the reference counting and QueryInterface
// of the layer's own objects. Every live object of CComObjectRoot holds the module lock, so a
// library or server knows when none of its objects is left (DllCanUnloadNow, server exit).

#include "platform/com/ComTypes.h"

#include <atomic>
#include <tuple>
#include <utility>

struct IUnknown {
    static constexpr IID Iid = MakeGuid("00000000-0000-0000-C000-000000000046");
    virtual HRESULT QueryInterface(REFIID riid, void **object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
inline constexpr IID IID_IUnknown = IUnknown::Iid;

template <class T> constexpr const IID &IidOf() { return T::Iid; }

// The module's count of live objects and server locks (ATL's module lock). platform/ is shared by
// the whole process, but each module (the program, each library it loads) keeps its own count:
// these functions are hidden, so every module that calls them holds its own copy.
struct SModuleLockState {
    std::atomic<LONG> count{0};
    // Called, with no lock held, each time the count drops to 0 (a local server ends its loop there).
    std::atomic<void (*)()> idleCallback{nullptr};

    LONG Lock() { return ++count; }
    LONG Unlock()
    {
        const LONG left = --count;
        if (left == 0)
            if (auto callback = idleCallback.load())
                callback();
        return left;
    }
};
[[gnu::visibility("hidden")]] inline SModuleLockState &ComModuleLockState()
{
    static SModuleLockState state;
    return state;
}
[[gnu::visibility("hidden")]] inline LONG ComModuleLock() { return ComModuleLockState().Lock(); }
[[gnu::visibility("hidden")]] inline LONG ComModuleUnlock() { return ComModuleLockState().Unlock(); }
[[gnu::visibility("hidden")]] inline LONG ComModuleLockCount() { return ComModuleLockState().count; }
[[gnu::visibility("hidden")]] inline void SetComModuleIdleCallback(void (*callback)())
{
    ComModuleLockState().idleCallback = callback;
}

template <class T> class CComPtr {
public:
    CComPtr() = default;
    CComPtr(std::nullptr_t) {}
    CComPtr(T *pointer) : m_p(pointer)
    {
        if (m_p)
            m_p->AddRef();
    }
    CComPtr(const CComPtr &other) : CComPtr(other.m_p) {}
    CComPtr(CComPtr &&other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~CComPtr() { Release(); }
    CComPtr &operator=(const CComPtr &other)
    {
        CComPtr(other).Swap(*this);
        return *this;
    }
    CComPtr &operator=(CComPtr &&other) noexcept
    {
        CComPtr(std::move(other)).Swap(*this);
        return *this;
    }
    CComPtr &operator=(T *pointer)
    {
        CComPtr(pointer).Swap(*this);
        return *this;
    }

    T *operator->() const { return m_p; }
    operator T *() const { return m_p; }
    // For out parameters: what the pointer held is released first.
    T **operator&()
    {
        Release();
        return &m_p;
    }
    T *p() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    void Release()
    {
        if (T *old = std::exchange(m_p, nullptr))
            old->Release();
    }
    void Attach(T *pointer)
    {
        Release();
        m_p = pointer;
    }
    T *Detach() { return std::exchange(m_p, nullptr); }
    void Swap(CComPtr &other) noexcept { std::swap(m_p, other.m_p); }
    HRESULT CopyTo(T **out) const
    {
        if (!out)
            return E_POINTER;
        *out = m_p;
        if (m_p)
            m_p->AddRef();
        return S_OK;
    }
    template <class Q> HRESULT QueryInterface(Q **out) const
    {
        if (!m_p)
            return E_POINTER;
        return m_p->QueryInterface(IidOf<Q>(), reinterpret_cast<void **>(out));
    }

private:
    T *m_p = nullptr;
};

// Base of the layer's objects: `Interfaces` are the interfaces the object implements; each is
// answered by QueryInterface, as is every base interface that an interface names in its
// `using Bases = ...` (IDispatch for a dual interface). Derived classes answer more through
// FindInterface. Objects are created with `new` and hold one reference from the start.
template <class... Interfaces> class CComObjectRoot : public Interfaces... {
public:
    CComObjectRoot() { ComModuleLock(); }
    // For objects that must not keep the module alive (class factories).
    struct SNoModuleLock {};
    explicit CComObjectRoot(SNoModuleLock) : m_holdsModuleLock(false) {}
    virtual ~CComObjectRoot()
    {
        if (m_holdsModuleLock)
            ComModuleUnlock();
    }
    CComObjectRoot(const CComObjectRoot &) = delete;
    CComObjectRoot &operator=(const CComObjectRoot &) = delete;

    HRESULT QueryInterface(REFIID riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        *object = FindInterface(riid);
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual void *FindInterface(REFIID riid)
    {
        void *found = nullptr;
        ((found = found ? found : Match<Interfaces>(riid)), ...);
        if (!found && riid == IID_IUnknown)
            found = FirstInterface<Interfaces...>();
        return found;
    }
    IUnknown *GetUnknown() { return static_cast<IUnknown *>(FirstInterface<Interfaces...>()); }

private:
    template <class I> void *Match(REFIID riid)
    {
        if (riid == IidOf<I>())
            return static_cast<I *>(this);
        if constexpr (requires { typename I::Bases; })
            return MatchBases<I>(riid, static_cast<typename I::Bases *>(nullptr));
        return nullptr;
    }
    template <class I, class... B> void *MatchBases(REFIID riid, std::tuple<B...> *)
    {
        void *found = nullptr;
        ((found = found ? found
                        : (riid == IidOf<B>() ? static_cast<B *>(static_cast<I *>(this)) : nullptr)),
         ...);
        return found;
    }
    template <class First, class...> void *FirstInterface()
    {
        return static_cast<IUnknown *>(static_cast<First *>(this));
    }

    std::atomic<ULONG> m_references{1};
    bool m_holdsModuleLock = true;
};
