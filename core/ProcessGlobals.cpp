#include "core/ProcessGlobals.h"

const std::array<std::string, 5> &LogLevelNames()
{
    static const std::array<std::string, 5> names = {"DEBUG  ", "INFO   ", "WARNING", "ERROR  ", "CRITICAL"};
    return names;
}

std::string &BaseDirectoryString()
{
    static std::string baseDirectory;
    return baseDirectory;
}

CCriticalSection &LogLock()
{
    static CCriticalSection lock;
    return lock;
}

CCriticalSection &TrafficLogLock()
{
    static CCriticalSection lock;
    return lock;
}
