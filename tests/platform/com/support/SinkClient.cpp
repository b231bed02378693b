/*
 * Subscribes a sink to the test object's events and keeps the process serving messages until the
 * stop text arrives. RunSinkClient advises the sink and then blocks in the message loop, which
 * CSink::Invoke ends by posting a quit message. That message goes to the calling thread's queue,
 * so Invoke has to run on the thread that is in the loop.
 */
#include "tests/platform/com/support/SinkClient.h"

#include "tests/platform/com/support/TestInterface.h"

#include "platform/com/CoApi.h"
#include "platform/ui/MessageLoop.h"

#include <cstdio>

namespace {

// A client's sink: ends the client's message loop at the event "stop".
class CSink final : public CComObjectRoot<IDispatch> {
public:
    HRESULT QueryInterface(REFIID riid, void **object) override
    {
        if (riid != DIID_ITestEvents && riid != IID_IDispatch && riid != IID_IUnknown) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IDispatch *>(this);
        AddRef();
        return S_OK;
    }
    HRESULT GetTypeInfoCount(UINT *count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *) override
    {
        if (params && params->cArgs == 1 && params->rgvarg[0].vt == VT_BSTR &&
            BstrToUtf8(params->rgvarg[0].bstrVal) == kSinkClientStopText)
            PostQuitMessage(0);
        return S_OK;
    }
};

} // namespace

int RunSinkClient()
{
    CComPtr<ITestObject> object;
    if (FAILED(CoCreateInstance(CLSID_TestLocalObject, nullptr, CLSCTX_LOCAL_SERVER, ITestObject::Iid,
                                reinterpret_cast<void **>(&object))))
        return 1;
    CComPtr<CSink> sink(new CSink);
    // The CComPtr took a reference of its own; this gives back the one from creation, so the
    // pointer alone decides the sink's lifetime.
    sink->Release();
    DWORD cookie = 0;
    if (FAILED(AtlAdvise(object, sink.p(), DIID_ITestEvents, &cookie)))
        return 1;
    std::printf("ready\n");
    // Output to a pipe is buffered, so without the flush a waiting parent might not see the line
    // while the loop runs.
    std::fflush(stdout);
    RunMessageLoop();
    AtlUnadvise(object, DIID_ITestEvents, cookie);
    return 0;
}
