#pragma once
// How a benchmark program runs: in a state root of its own on a private session bus (removed when
// the measurement ends), and its measurement with COM initialised and any error printed.

#include "testing/bus/PrivateBus.h"

#include "platform/com/CoApi.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

namespace bench_run {

// A new folder in the temporary folder made QX_STATE_ROOT of this process (and of the programs it
// starts), with a private session bus started; `Ready` is false (and says why) when either failed.
class CStateRoot {
public:
    explicit CStateRoot(const char *prefix)
        : m_path((std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string())
    {
        if (!mkdtemp(m_path.data())) {
            m_path.clear();
            std::fprintf(stderr, "cannot make a state root\n");
            return;
        }
        setenv("QX_STATE_ROOT", m_path.c_str(), 1);
        m_ready = testing_bus::StartPrivateSessionBus();
        if (!m_ready)
            std::fprintf(stderr, "cannot start a private session bus\n");
    }
    ~CStateRoot()
    {
        if (!m_path.empty())
            std::filesystem::remove_all(m_path);
    }
    CStateRoot(const CStateRoot &) = delete;
    CStateRoot &operator=(const CStateRoot &) = delete;
    bool Ready() const { return m_ready; }

private:
    std::string m_path;
    bool m_ready = false;
};

// `measure()` between CoInitialize and CoUninitialize; its result, or 1 after printing an error.
template <class F> int RunMeasure(F measure)
{
    CoInitialize(nullptr);
    int result = 1;
    try {
        result = measure();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    CoUninitialize();
    return result;
}

} // namespace bench_run
