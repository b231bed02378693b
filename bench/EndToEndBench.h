#pragma once
// What the end-to-end benchmarks share: the server program installed for the run, a wait that
// serves this thread's messages (the hosts run manual clocks, on which a blocking wait never
// wakes), the median of rounds in milliseconds, the server's first call, and the plain client
// whose round trips are the floors. A program that includes it defines QX_SP_PROGRAM,
// QX_SP_CLIENT and QX_SOURCE_DIR.

#include "bench/CountingEventSink.h"
#include "testing/server_program/ServerInstallation.h"
#include "testing/support/LibraryChecks.h"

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
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace bench_e2e {

// The server program installed for the run (ServerInstallation.h) under the run's state root, and
// `library` registered by its own export when one is named; null, said on stderr, when a step
// failed.
inline std::unique_ptr<server_process_e2e::CServerInstallation>
InstallServerProgram(const char *library = nullptr)
{
    auto installation = std::make_unique<server_process_e2e::CServerInstallation>(
        QX_SP_PROGRAM, QX_SP_CLIENT, QX_SOURCE_DIR, std::getenv("QX_STATE_ROOT"));
    if (!installation->Failure().empty()) {
        std::fprintf(stderr, "%s\n", installation->Failure().c_str());
        return nullptr;
    }
    if (library && testing_support::CallLibraryExport(library, "DllRegisterServer") != S_OK) {
        std::fprintf(stderr, "cannot register %s\n", library);
        return nullptr;
    }
    return installation;
}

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

// The calls to and from the server of a kind of operation, summed over its rounds.
struct SHops {
    long calls = 0;
    int operations = 0;
    void Add(long counted)
    {
        calls += counted;
        ++operations;
    }
    double PerOperation() const { return operations ? static_cast<double>(calls) / operations : 0; }
};

// The floor of a client's path: the raw path's time, and a plain round trip for each call to or
// from the server that the client's path made beyond the raw one.
inline double FloorMs(double rawMs, const SHops &client, const SHops &raw, double roundTripMs)
{
    return rawMs + std::max(client.PerOperation() - raw.PerOperation(), 0.0) * roundTripMs;
}

// A plain round trip to the server: the median of `count` GetFeatureAvailability calls, in ms.
inline double PlainRoundTripMs(IQXSP *server, int count = 200)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        ESPFeatureState state = keSPFSHidden;
        const auto start = Clock::now();
        server->GetFeatureAvailability(keSPFAIESearch, &state);
        times.push_back(Ms(Clock::now() - start));
    }
    return Median(times);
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
