/*
 * Holds one connection to the server program on a thread of its own and passes the server's events
 * to a callback. Body connects, tells the constructor the outcome through m_connected, then waits
 * for m_release before it takes everything down on the same thread.
 */
#include "testing/desktop_session/ServerWatcher.h"

#include "server_process/contract/QX_Vst_Ent_SPLib.h"
#include "testing/qxsp_events/EventSink.h"

#include "platform/com/CoApi.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/LocalServer.h"

#include <stdexcept>

namespace desktop_session {

CServerWatcher::CServerWatcher(Heard heard)
{
    std::future<std::string> connected = m_connected.get_future();
    m_thread = std::thread([this, heard = std::move(heard)]() mutable { Body(std::move(heard)); });
    // Blocks until Body has connected or failed.
    const std::string failure = connected.get();
    if (!failure.empty()) {
        // Body waits for the release after a failure too, so without this the join would not
        // return.
        m_release.set_value();
        m_thread.join();
        throw std::runtime_error(failure);
    }
}

CServerWatcher::~CServerWatcher()
{
    m_release.set_value();
    m_thread.join();
}

void CServerWatcher::Body(Heard heard)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    RegisterQXSPTypes();
    EnableLocalServers();
    IQXSP *watcher = nullptr;
    auto *sink = new qxsp_test::CEventSink(
        [heard = std::move(heard)](DISPID, const std::string &line) { heard(line); });
    DWORD cookie = 0;
    std::string failure;
    if (FAILED(CoCreateInstance(CLSID_QXSPProxy, nullptr, CLSCTX_LOCAL_SERVER, IID_IQXSP,
                                reinterpret_cast<void **>(&watcher))))
        failure = "the server program did not start";
    else if (FAILED(AtlAdvise(watcher, sink, DIID__IQXSPEvents, &cookie)))
        failure = "the server program refused a client's events";
    m_connected.set_value(failure);
    m_release.get_future().wait();
    // The cookie is still 0 when no connection was made.
    if (cookie)
        AtlUnadvise(watcher, DIID__IQXSPEvents, cookie);
    if (watcher)
        watcher->Release();
    // Gives up the reference held since `new`; it comes before CoUninitialize, like the watcher's.
    sink->Release();
    CoUninitialize();
}

} // namespace desktop_session
