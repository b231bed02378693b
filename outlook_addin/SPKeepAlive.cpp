/*
 * Pings the proxy periodically from a second thread until told to stop. The proxy has to be
 * registered before the thread starts, because the thread receives copies of the table pointer and
 * cookie. Controller and thread then share one SThread object, whose event and flags carry the
 * stop.
 */
#include "outlook_addin/SPKeepAlive.h"

#include <cstdlib>

DWORD CSPKeepAlive::ConfiguredPeriodMs()
{
    const char *text = std::getenv(kKeepAlivePeriodVariable);
    // Requiring a leading digit keeps out the blanks and signs strtoul would accept.
    if (!text || *text < '0' || *text > '9')
        return kPeriodMs;
    char *end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // "250" gives 250, while "250ms" stops at the m and "0" is below the range, so both give 5000.
    // An overflowing number becomes the largest unsigned long and fails the upper limit.
    return *end == '\0' && value >= 1 && value <= kLongestPeriodMs ? static_cast<DWORD>(value) : kPeriodMs;
}

namespace {

// Pings being served on this thread, outermost first.
thread_local int t_servedPings = 0;

} // namespace

// A count rather than a flag, so that the end of a nested ping does not unmark the outer one.
CSPKeepAlive::CServedPing::CServedPing() { ++t_servedPings; }
CSPKeepAlive::CServedPing::~CServedPing() { --t_servedPings; }
bool CSPKeepAlive::CServedPing::OnThisThread() { return t_servedPings > 0; }

CSPKeepAlive::SThread::SThread(DWORD period, CComPtr<IGlobalInterfaceTable> globalTable, DWORD globalCookie,
                               std::function<void()> hook)
    : periodMs(period), stop(CreateEvent(nullptr, TRUE, FALSE, nullptr)), table(std::move(globalTable)),
      cookie(globalCookie), beforePing(std::move(hook))
{
}

CSPKeepAlive::SThread::~SThread() { CloseHandle(stop); }

CSPKeepAlive::CSPKeepAlive(DWORD periodMs) : m_periodMs(periodMs) {}

CSPKeepAlive::~CSPKeepAlive() { ReleaseSPKeepAlive(); }

bool CSPKeepAlive::RegisterProxyInGIT(IQXTBProxy2 *proxy)
{
    if (!m_table && FAILED(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                            IGlobalInterfaceTable::Iid, reinterpret_cast<void **>(&m_table))))
        return false;
    if (m_cookie)
        m_table->RevokeInterfaceFromGlobal(m_cookie);
    m_cookie = 0;
    return SUCCEEDED(m_table->RegisterInterfaceInGlobal(proxy, IID_IQXTBProxy2, &m_cookie));
}

void CSPKeepAlive::StartSPKeepAliveThread()
{
    if (IsRunning())
        return;
    // Copies the present settings: a later registration or hook does not reach a thread already
    // running.
    auto thread = std::make_shared<SThread>(m_periodMs, m_table, m_cookie, m_beforePing);
    // Released by the thread as it ends: the library stays loaded while its code runs.
    ComModuleLock();
    DWORD threadId = 0;
    m_handle = StartThread(
        [thread]() mutable {
            thread->Run();
            // Dropped before the unlock, so that if this is the last reference, the destructor
            // still runs with the library locked.
            thread.reset();
            ComModuleUnlock();
        },
        &threadId);
    if (!m_handle) {
        ComModuleUnlock();
        return;
    }
    m_thread = std::move(thread);
    m_threadId = threadId;
}

void CSPKeepAlive::SThread::Run()
{
    CoInitialize(nullptr);
    alive = true;
    if (WaitForSingleObject(stop, periodMs) == WAIT_TIMEOUT && table && cookie) {
        // Scoped to this block so that the proxy is released before CoUninitialize closes the
        // apartment.
        CComPtr<IQXTBProxy2> proxy;
        if (SUCCEEDED(
                table->GetInterfaceFromGlobal(cookie, IID_IQXTBProxy2, reinterpret_cast<void **>(&proxy)))) {
            while (running) {
                if (beforePing)
                    beforePing();
                proxy->KeepSPAlive();
                if (WaitForSingleObject(stop, periodMs) != WAIT_TIMEOUT)
                    break;
            }
        }
    }
    alive = false;
    CoUninitialize();
}

void CSPKeepAlive::StopSPKeepAliveThread()
{
    if (!IsRunning())
        return;
    m_thread->running = false;
    // The event is manual-reset and stays signalled, so a stop made during a ping is seen by the
    // wait that follows it.
    SetEvent(m_thread->stop);
    // From inside a ping being served here, the thread waits for that ping: it ends by itself.
    if (!CServedPing::OnThisThread()) {
        DWORD index = 0;
        CoWaitForMultipleHandles(0, INFINITE, 1, &m_handle, &index);
    }
    CloseHandle(m_handle);
    m_handle = nullptr;
}

void CSPKeepAlive::ReleaseSPKeepAlive()
{
    StopSPKeepAliveThread();
    // Revoked after the stop, since a joined thread can no longer look up the cookie.
    if (m_table && m_cookie)
        m_table->RevokeInterfaceFromGlobal(m_cookie);
    m_table.Release();
    m_cookie = 0;
    m_threadId = 0;
}
