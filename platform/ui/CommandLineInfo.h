#pragma once
// The application framework's command-line record: what the program's arguments ask for. A
// program may derive from it to take arguments of its own; ParseCommandLine hands every argument
// to ParseParam, a switch ("-" or "/" first) without that character.

#include "platform/win/Types.h"

#include <string>

class CCommandLineInfo {
public:
    enum { FileNew, FileOpen, AppRegister, AppUnregister };

    virtual ~CCommandLineInfo() = default;

    // Switches, compared without regard to case: "Embedding", "Automation", "RegServer" or
    // "Register", "UnregServer" or "Unregister". Any other switch is ignored; the first other
    // argument is kept as the file name.
    virtual void ParseParam(const char *param, BOOL flag, BOOL last);

    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    int m_nShellCommand = FileNew;
    std::string m_strFileName;
};

// Hands argv[1..] to `info` in order.
void ParseCommandLine(int argc, const char *const *argv, CCommandLineInfo &info);
