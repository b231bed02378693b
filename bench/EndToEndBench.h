#pragma once
// What the end-to-end benchmarks share: a wait that serves this thread's messages (the hosts run
// manual clocks, on which a blocking wait never wakes), the median of rounds in milliseconds, the
// server's first call, and the plain client whose round trips are the floors.

#include "bench/CountingEventSink.h"

#include "server_process/contract/IQXSP.h"
#include "server_process/contract/QX_Vst_Ent_SPLib.h"

#include "platform/com/CoApi.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"
#include "platform/ui/MessageLoop.h"
#include "platform/win/Bstr.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace bench_e2e {

using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(120);

// Serves this thread's messages (the raw sink's events) until `condition` holds; a host's manual
// clock never wakes a blocking wait, so the loop looks and yields.
inline void Until(const std::function<bool()> &condition, const char *what)
{
    const auto deadline = Clock::now() + kPatience;
    while (!condition()) {
        MSG message;
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&message);
        if (Clock::now() > deadline)
            throw std::runtime_error(std::string("gave up waiting for ") + what);
        std::this_thread::yield();
    }
}

inline double Ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The id of the server's first current call, or "".
inline std::string FirstCallId(IQXSP *server)
{
    SAFEARRAY *calls = nullptr;
    std::string id;
    SCallInfo *infos = nullptr;
    if (SUCCEEDED(server->GetCurrentCalls(&calls)) && calls &&
        SUCCEEDED(SafeArrayAccessData(calls, reinterpret_cast<void **>(&infos)))) {
        if (calls->rgsabound[0].cElements > 0)
            id = BstrToUtf8(infos[0].bstrCallID);
        SafeArrayUnaccessData(calls);
    }
    SafeArrayDestroy(calls);
    return id;
}

// A plain client of the server program, beside the host's: the server's object and a sink that
// counts its events.
class CRawClient {
public:
    CRawClient() = default;
    CRawClient(const CRawClient &) = delete;
    CRawClient &operator=(const CRawClient &) = delete;
    ~CRawClient() { Disconnect(); }

    // Starts the server program if none runs; raises std::runtime_error when it cannot.
    void Connect()
    {
        if (FAILED(CoCreateInstance(CLSID_QXSPProxy, nullptr, CLSCTX_LOCAL_SERVER, IID_IQXSP,
                                    reinterpret_cast<void **>(&m_server))))
            throw std::runtime_error("the server program did not start");
        m_sink.Attach(new CCountingEventSink);
        if (FAILED(AtlAdvise(m_server, m_sink, DIID__IQXSPEvents, &m_cookie)))
            throw std::runtime_error("the raw client's sink was refused");
    }
    // Lets the server go before the host does, so that the host's client is the last one.
    void Disconnect()
    {
        if (!m_server)
            return;
        if (m_cookie)
            AtlUnadvise(m_server, DIID__IQXSPEvents, m_cookie);
        m_server->Release();
        m_server = nullptr;
    }

    IQXSP *operator->() const { return m_server; }
    IQXSP *Server() const { return m_server; }
    // The events of `dispid` this client has heard so far.
    int CountOf(DISPID dispid) const { return m_sink->CountOf(dispid); }

private:
    IQXSP *m_server = nullptr;
    CComPtr<CCountingEventSink> m_sink;
    DWORD m_cookie = 0;
};

} // namespace bench_e2e
