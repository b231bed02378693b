#pragma once
// Helpers of the COM tests: late-bound calls, an event sink that records what it receives, and
// the test thread that initialises COM for itself.

#include "tests/platform/com/support/TestInterface.h"

#include "platform/com/CoApi.h"

#include <mutex>
#include <string>
#include <vector>

namespace com_test {

// IDispatch::Invoke with `args` in declaration order.
HRESULT InvokeByDispid(IDispatch *target, DISPID dispid, WORD flags, std::vector<CComVariant> args,
                       VARIANT *result = nullptr, UINT *argError = nullptr);
HRESULT InvokeByName(IDispatch *target, const char *name, std::vector<CComVariant> args, VARIANT *result);
// An argument of `vt` by reference that refers to nowhere, as a careless or hostile caller may pass.
CComVariant NullReference(VARTYPE vt);

// An object of the test's own that is called through IDispatch alone (an event sink, a peer the
// server calls back); it answers for IUnknown, IDispatch and the test events.
class CTestDispatch : public CComObjectRoot<IDispatch> {
public:
    HRESULT QueryInterface(REFIID riid, void **object) override;
    HRESULT GetTypeInfoCount(UINT *count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
};

// A sink of the test events: records "text:<text>" and, for an object event, "object:<its name,
// read back through the object during the event>".
class CRecordingSink final : public CTestDispatch {
public:
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *) override;

    std::vector<std::string> Events();

private:
    std::mutex m_lock;
    std::vector<std::string> m_events;
};

// Initialises COM (single-threaded apartment) for the test thread's lifetime.
class CComThread {
public:
    CComThread() { CoInitialize(nullptr); }
    ~CComThread() { CoUninitialize(); }
};

} // namespace com_test
