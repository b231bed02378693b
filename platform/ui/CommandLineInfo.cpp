/*
 * Turns the program's arguments into fields of a CCommandLineInfo. ParseCommandLine strips one
 * leading "-" or "/" and hands each argument to the virtual ParseParam, which looks switches up in
 * a table and takes other arguments as file names. Both paths write m_nShellCommand, so the last
 * argument to set it wins.
 */
#include "platform/ui/CommandLineInfo.h"

#include <strings.h>

namespace {

struct SSwitch {
    const char *name;
    void (*apply)(CCommandLineInfo &info);
};

constexpr SSwitch kSwitches[] = {
    {"Embedding", [](CCommandLineInfo &info) { info.m_bRunEmbedded = TRUE; }},
    {"Automation", [](CCommandLineInfo &info) { info.m_bRunAutomated = TRUE; }},
    {"RegServer", [](CCommandLineInfo &info) { info.m_nShellCommand = CCommandLineInfo::AppRegister; }},
    {"Register", [](CCommandLineInfo &info) { info.m_nShellCommand = CCommandLineInfo::AppRegister; }},
    {"UnregServer", [](CCommandLineInfo &info) { info.m_nShellCommand = CCommandLineInfo::AppUnregister; }},
    {"Unregister", [](CCommandLineInfo &info) { info.m_nShellCommand = CCommandLineInfo::AppUnregister; }},
};

} // namespace

void CCommandLineInfo::ParseParam(const char *param, BOOL flag, BOOL)
{
    if (!flag) {
        // Once a non-empty name is stored, further names change nothing. Storing it also replaces
        // an earlier command: "-RegServer a.txt" ends as FileOpen, "a.txt -RegServer" as
        // AppRegister.
        if (m_strFileName.empty()) {
            m_strFileName = param;
            m_nShellCommand = FileOpen;
        }
        return;
    }
    for (const SSwitch &known : kSwitches) {
        if (strcasecmp(param, known.name) == 0) {
            known.apply(*this);
            return;
        }
    }
}

void ParseCommandLine(int argc, const char *const *argv, CCommandLineInfo &info)
{
    for (int i = 1; i < argc; ++i) {
        const char *param = argv[i];
        // An empty argument reads its terminating zero here and so counts as no switch.
        const BOOL flag = param[0] == '-' || param[0] == '/';
        info.ParseParam(flag ? param + 1 : param, flag, i + 1 == argc);
    }
}
