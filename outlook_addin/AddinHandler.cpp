/*
 * Turns the exceptions a handler body may raise, a COM error or an Outlook quit, into log entries
 * and a plain S_OK.
 */
#include "outlook_addin/AddinHandler.h"

#include "outlook_addin/AddinTrace.h"

#include "core/ResourceLoader.h"

#include <cstdio>

void LogComError(const char *name, const _com_error &error)
{
    char text[48];
    std::snprintf(text, sizeof text, "COM error 0x%08X", static_cast<unsigned>(error.Error()));
    TraceInfo(name, text);
}

void LogOutlookQuit(const char *name) { TraceInfo(name, "Outlook quit while the server answered"); }

_bstr_t ResourceText(UINT id) { return _bstr_t(ResourceLoader::GetString(static_cast<int>(id)).c_str()); }

HRESULT RunHandler(const char *name, const std::function<std::string()> &body)
{
    TraceBegin(name);
    std::string end = name;
    try {
        // The label is assigned only when the body returns, so a body cut short by either
        // exception ends its trace with the plain name.
        if (std::string numbered = body(); !numbered.empty())
            end = std::move(numbered);
    } catch (const _com_error &error) {
        LogComError(name, error);
    } catch (const SOutlookQuit &) {
        LogOutlookQuit(name);
    }
    TraceEnd(end);
    return S_OK;
}
