#pragma once
// What the Outlook add-in's benchmarks share: the user Outlook runs for (this version ran before,
// English, errors only logged), Outlook 14 in the stand-in, and the add-in library registered by
// its own export.

#include "bench/BenchRun.h"
#include "bench/FakeServerBench.h"
#include "hosts/outlook/OutlookFiles.h"

#include "testing/support/LibraryChecks.h"
#include "testing/support/RegistrySeed.h"

#include <stdexcept>

namespace bench_outlook {

inline void SeedUserAndOutlook()
{
    testing_support::SeedRegistry("[HKLM\\SOFTWARE\\QuorVel\\QX Vistrel]\n\"version\"=\"18.0\"\n"
                                  "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel]\n\"version\"=\"18.0\"\n"
                                  "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings]\n"
                                  "\"logLevel\"=dword:00000003\n"
                                  "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language]\n"
                                  "\"langExt\"=\"en_US\"\n");
    outlook_host::Files().SetSwitches({"version=14.0.4760.1000"});
}

inline void RegisterAddin(const char *library)
{
    if (testing_support::CallLibraryExport(library, "DllRegisterServer") != S_OK)
        throw std::runtime_error("the add-in did not register");
}

// What every Outlook bench starts with: a state root of its own, qx-fake-sp running as the server
// and the user and Outlook seeded. Ready() is false, said on stderr, when the root or the fake
// did not come up.
class COutlookBenchSetUp {
public:
    explicit COutlookBenchSetUp(const char *name) : m_root(name)
    {
        m_ready = m_root.Ready() && bench_fake_sp::StartFakeServer(m_control);
        if (m_ready)
            SeedUserAndOutlook();
    }
    bool Ready() const { return m_ready; }
    testing_fake_sp::CFakeServerControl &Control() { return m_control; }

private:
    bench_run::CStateRoot m_root;
    testing_fake_sp::CFakeServerControl m_control;
    bool m_ready = false;
};

} // namespace bench_outlook
