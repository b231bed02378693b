#include "outlook_addin/SPKeepAlive.h"

CSPKeepAlive::CSPKeepAlive(DWORD periodMs) : m_periodMs(periodMs), m_stop(CreateEvent(nullptr, TRUE, FALSE, nullptr))
{
}

CSPKeepAlive::~CSPKeepAlive()
{
    ReleaseSPKeepAlive();
    CloseHandle(m_stop);
}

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
    if (m_running.exchange(true))
        return;
    ResetEvent(m_stop);
    DWORD threadId = 0;
    m_thread = StartThread([this] { Run(); }, &threadId);
    m_threadId = threadId;
    if (!m_thread)
        m_running = false;
}

void CSPKeepAlive::Run()
{
    CoInitialize(nullptr);
    m_alive = true;
    if (WaitForSingleObject(m_stop, m_periodMs) == WAIT_TIMEOUT && m_table && m_cookie) {
        CComPtr<IQXTBProxy2> proxy;
        if (SUCCEEDED(m_table->GetInterfaceFromGlobal(m_cookie, IID_IQXTBProxy2, reinterpret_cast<void **>(&proxy)))) {
            while (m_running) {
                if (m_beforePing)
                    m_beforePing();
                proxy->KeepSPAlive();
                if (WaitForSingleObject(m_stop, m_periodMs) != WAIT_TIMEOUT)
                    break;
            }
        }
    }
    m_alive = false;
    CoUninitialize();
}

void CSPKeepAlive::StopSPKeepAliveThread()
{
    if (!m_running.exchange(false))
        return;
    SetEvent(m_stop);
    if (m_thread) {
        DWORD index = 0;
        CoWaitForMultipleHandles(0, INFINITE, 1, &m_thread, &index);
        CloseHandle(m_thread);
    }
    m_thread = nullptr;
}

void CSPKeepAlive::ReleaseSPKeepAlive()
{
    StopSPKeepAliveThread();
    if (m_table && m_cookie)
        m_table->RevokeInterfaceFromGlobal(m_cookie);
    m_table.Release();
    m_cookie = 0;
    m_threadId = 0;
}
