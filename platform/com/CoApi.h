#pragma once
// The COM run-time calls: thread initialisation, object creation (a class registered in this
// process, a library's InprocServer32 loaded with dlopen, or a local server reached over the
// session bus), class-object registration, the Global Interface Table and the marshalling of an
// interface pointer to another thread.

#include "platform/com/ClassFactory.h"
#include "platform/com/Proxy.h"
#include "platform/com/Stream.h"
#include "platform/sync/Waitable.h"

#include <string>

HRESULT CoInitialize(void *reserved);
HRESULT CoInitializeEx(void *reserved, DWORD flags);
void CoUninitialize();

// Finds the class object: classes registered in this process first (CoRegisterClassObject),
// then, as `context` allows, the registry's InprocServer32 library (its DllGetClassObject), which
// is loaded on first use and stays until CoFreeUnusedLibraries finds it unused.
// REGDB_E_CLASSNOTREG when none serves the class.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void *serverInfo, REFIID riid, void **object);
// Unloads each InprocServer32 library loaded here whose DllCanUnloadNow answers S_OK and forgets
// it, so that a later creation loads it again; the library's registrations are withdrawn first
// (ModuleRegistrations.h).
void CoFreeUnusedLibraries();
// Creates the object through the class object, or, for a class served by another process, has
// the LocalServer32 program create it (see LocalServer.h).
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown *outer, DWORD context, REFIID riid, void **object);
// Class objects are registered as `module`'s (ModuleRegistrations.h): its withdrawal revokes them.
HRESULT CoRegisterModuleClassObject(HMODULE module, REFCLSID clsid, IUnknown *factory, DWORD context, DWORD flags,
                                    DWORD *cookie);
[[gnu::visibility("hidden")]] inline HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown *factory, DWORD context,
                                                                   DWORD flags, DWORD *cookie)
{
    return CoRegisterModuleClassObject(RegisteringModule(), clsid, factory, context, flags, cookie);
}
HRESULT CoRevokeClassObject(DWORD cookie);
// Revokes every class object that `module` registered (part of its withdrawal).
void WithdrawClassObjectsOf(HMODULE module);
// The class id of a ProgID from HKEY_CLASSES_ROOT\<ProgID>\CLSID.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID *clsid);

void *CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void *memory);

// The hook through which local-server activation is reached (installed by the bus transport).
using LocalServerActivator = HRESULT (*)(REFCLSID clsid, REFIID riid, void **object);
void SetLocalServerActivator(LocalServerActivator activator);
// The hooks through which class objects registered for CLSCTX_LOCAL_SERVER are announced.
struct SLocalServerHooks {
    HRESULT (*announce)(REFCLSID clsid, IUnknown *factory, DWORD flags);
    void (*withdraw)(REFCLSID clsid);
};
void SetLocalServerHooks(SLocalServerHooks hooks);
// A class object registered in this process for `context`, with a reference (null if none).
IUnknown *FindRegisteredClassObject(REFCLSID clsid, DWORD context);

// Global Interface Table: an interface registered by one apartment can be had by every other
// thread of the process; a thread outside the owner apartment gets a proxy whose calls run on
// the owner thread.
struct IGlobalInterfaceTable : IUnknown {
    static constexpr IID Iid = MakeGuid("00000146-0000-0000-C000-000000000046");
    virtual HRESULT RegisterInterfaceInGlobal(IUnknown *object, REFIID riid, DWORD *cookie) = 0;
    virtual HRESULT RevokeInterfaceFromGlobal(DWORD cookie) = 0;
    virtual HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID riid, void **object) = 0;
};
inline constexpr CLSID CLSID_StdGlobalInterfaceTable = MakeGuid("00000323-0000-0000-C000-000000000046");

// A marshalled interface pointer on its way to another thread of the process travels in an
// IStream (Stream.h) of its own.
HRESULT CoMarshalInterThreadInterfaceInStream(REFIID riid, IUnknown *object, IStream **stream);
HRESULT CoGetInterfaceAndReleaseStream(IStream *stream, REFIID riid, void **object);

// An interface of an object owned by `owner` as the calling thread may use it: the object itself
// when the caller is in that apartment, else a proxy that runs every call on the owner.
HRESULT MarshalToCurrentApartment(IUnknown *object, REFIID riid, const std::shared_ptr<class CApartment> &owner,
                                  void **result);

// Waits until one of `handles` is signalled (its position goes to *index) or `milliseconds` pass
// (RPC_S_CALLPENDING; INFINITE: no limit). A thread of a single-threaded apartment keeps serving
// the calls queued to its apartment meanwhile, so a thread it waits for may call into it.
// `flags` must be 0 (waiting for all handles at once is not offered).
HRESULT CoWaitForMultipleHandles(DWORD flags, DWORD milliseconds, ULONG count, const HANDLE *handles, DWORD *index);

// The bus connection of the process whose call the calling thread runs now; empty when it runs
// none (a call made in this process). An object tells its clients in other processes apart by it.
std::string CoGetCallerConnection();

// The reference count of a server process: the transport holds one for every object a client
// holds; when it drops to 0 the idle callback runs (a local server ends its loop there).
ULONG CoAddRefServerProcess();
ULONG CoReleaseServerProcess();
void SetServerProcessIdleCallback(void (*callback)());
// The bus the clients reach this process by has gone: none of them can call it again, whatever
// references they still hold, so the idle callback runs as when the last one let go.
void CoServerProcessUnreachable();
