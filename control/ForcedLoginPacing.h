#pragma once
// How soon the application controller logs in again when the server ends the session asking for
// a new login (unRegister "ForceLogoutR"). A server does that now and then, and the first new
// login follows at once. A server that asks again and again (one answered every registration so)
// would otherwise get a login after login as fast as the connection allows, and every client a
// stream of session states: a request that comes within a minute of the last login it caused
// continues a run, and each login of a run waits twice as long as the one before, from 5 s up to
// 160 s. The eighth request of a run starts no login: the session stays in the error state until
// the user logs in again. A request more than a minute after the last login starts a new run.
//
// Times are the login clock's milliseconds (control/LoginClock.h). Any thread.

#include "platform/win/Types.h"

#include <mutex>

class CForcedLoginPacing {
public:
    // A request within this time of the last login of the run continues the run.
    static constexpr ULONGLONG kRunWindow = 60000;
    // The wait of the second login of a run; each later one doubles it, up to the cap.
    static constexpr DWORD kFirstDelay = 5000;
    static constexpr DWORD kLongestDelay = 160000;
    // The request of a run that ends it without a login.
    static constexpr int kRunLimit = 8;

    struct SStep {
        bool stop = false; // no login: the run is over
        DWORD delay = 0;   // how long the login waits (0: at once)
        int request = 1;   // the request's place in its run, from 1
    };

    // The server asked for a new login at `now`: what to do.
    SStep OnRequest(ULONGLONG now);

private:
    std::mutex m_lock;
    int m_requests = 0;      // of the current run; 0 while none runs
    ULONGLONG m_lastLogin = 0; // when the run's last login starts
};
