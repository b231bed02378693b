#pragma once
// Runs the steps of one message fill and reports whether they completed: an exception raised on
// the way (a failed string or list operation, a digest) is logged as an ERROR entry of the class
// and method and gives false.

#include "core/Logger.h"

#include <exception>

template <typename Steps> bool GuardedCall(const char *className, const char *method, Steps steps)
{
    try {
        steps();
        return true;
    } catch (const std::exception &error) {
        LogEntry(LOG_ERROR, className, method, error.what());
    } catch (...) {
        LogEntry(LOG_ERROR, className, method, "unknown exception");
    }
    return false;
}
