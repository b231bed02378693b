#include "hosts/outlook/OutlookFiles.h"

#include <cstdio>

namespace outlook_host {

const standin::CStandInFiles &Files()
{
    static const standin::CStandInFiles files("outlook");
    return files;
}

void Record(const std::string &text) { Files().Record(text); }

browser_host::CThreadCheck::Recorder Recorder()
{
    return [](const std::string &text) { Record(text); };
}

bool SwitchOn(const std::string &line) { return Files().Has(line); }

std::string Knob(const std::string &name, const std::string &fallback) { return Files().Value(name, fallback); }

std::string HResultText(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

HRESULT Enter(const browser_host::CThreadCheck &check, const std::string &member, const std::string &arguments)
{
    if (check.WrongThread(member.c_str()))
        return RPC_E_WRONG_THREAD;
    Record(member + (arguments.empty() ? "" : " " + arguments));
    return SwitchOn("fail " + member) ? E_FAIL : S_OK;
}

} // namespace outlook_host
