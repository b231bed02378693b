/*
 * Keeps a dial argument away from the framework: "tt:555" sets the flag and leaves "555"; other
 * arguments go on to the base class.
 */
#include "server_process/QXSPCommandLineInfo.h"

#include <strings.h>

void CQXSPCommandLineInfo::ParseParam(const char *param, BOOL flag, BOOL last)
{
    if (!flag && strncasecmp(param, "TT:", 3) == 0) {
        m_bCallUrl = 1;
        m_strCallUrl = param + 3;
        return;
    }
    CCommandLineInfo::ParseParam(param, flag, last);
}
