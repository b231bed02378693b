/*
 * Narrows the logger's five arguments to the two that vary here, the method and the text. The
 * function called decides the level, and a single constant supplies the class name, so entries
 * from different callers carry the same name in the log.
 */
#include "outlook_addin/AddinTrace.h"

#include "core/Logger.h"

namespace {

constexpr const char *kClassName = "CkiRoOLAddin";

} // namespace

void TraceBegin(const std::string &method) { LogErrorEntry(LOG_DEBUG, 0, kClassName, method, "Begin"); }

void TraceEnd(const std::string &method) { LogErrorEntry(LOG_DEBUG, 0, kClassName, method, "End"); }

void TraceDebug(const std::string &method, const std::string &text)
{
    LogErrorEntry(LOG_DEBUG, 0, kClassName, method, text);
}

void TraceInfo(const std::string &method, const std::string &text)
{
    LogErrorEntry(LOG_INFO, 0, kClassName, method, text);
}

void TraceWarning(const std::string &method, const std::string &text)
{
    LogErrorEntry(LOG_WARNING, 0, kClassName, method, text);
}

void TraceError(const std::string &method, const std::string &text)
{
    LogErrorEntry(LOG_ERROR, 0, kClassName, method, text);
}
