#pragma once
// The fake server process qx-fake-sp as a benchmark's server (on the run's private session bus),
// and the floor of the client benchmarks measured against it: plain round trips to it.

#include "testing/fake_server_process/FakeServerProcess.h"

#include "server_process/contract/IQXSP.h"

#include "platform/com/LocalServer.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace bench_fake_sp {

// Registers qx-fake-sp as QXSPProxy's server and starts it through `control`; false, said on
// stderr, when it did not start.
inline bool StartFakeServer(testing_fake_sp::CFakeServerControl &control)
{
    RegisterFakeQXSPTypes();
    EnableLocalServers();
    if (FAILED(testing_fake_sp::RegisterFakeServerProgram()) || FAILED(control.Connect())) {
        std::fprintf(stderr, "qx-fake-sp did not start\n");
        return false;
    }
    return true;
}

// The fake's name on the bus (a CBusCallCounter counts the calls to and from it).
inline std::string FakeServerBusName() { return LocalServerBusName(CLSID_QXSPProxy); }

// How many milliseconds `count` plain GetFeatureAvailability round trips to the fake take.
inline double RoundTripsMs(testing_fake_sp::CFakeServerControl &control, long count,
                           ESPFeatureAvailability feature)
{
    CComPtr<IQXSP> server;
    if (FAILED(control->QueryInterface(IID_IQXSP, reinterpret_cast<void **>(&server))))
        throw std::runtime_error("the fake answers no IQXSP");
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) {
        ESPFeatureState state = keSPFSHidden;
        server->GetFeatureAvailability(feature, &state);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace bench_fake_sp
