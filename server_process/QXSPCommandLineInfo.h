#pragma once
// The server program's command line: the framework's switches, and the "TT:" argument with which
// a shell link or another program asks the running server to dial or transfer a number.

#include "platform/ui/CommandLineInfo.h"

#include <string>

class CQXSPCommandLineInfo : public CCommandLineInfo {
public:
    // An argument (not a switch) that begins with "TT:" in any case sets the call-URL flag and
    // keeps the rest, in its own case, as the call URL; the framework never sees it.
    void ParseParam(const char *param, BOOL flag, BOOL last) override;

    LONG m_bCallUrl = 0;
    std::string m_strCallUrl;
};
