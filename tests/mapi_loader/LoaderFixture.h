#pragma once
// The loader's tests across processes: a private session bus on which COM starts the loader
// program registered in the test's state root (the scripted one unless a test registers the real
// program), the debug output in a file of the state root, and this thread a client in a
// single-threaded apartment. The test process adopts the programs COM starts (a child subreaper),
// so it can wait for their exit status.

#include "directories/mapi_loader/QXMapiControllerLib.h"
#include "platform/com/CoApi.h"
#include "platform/outlook/OutlookContactStore.h"
#include "platform/sync/Waitable.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

namespace mapi_loader_tests {

using Values = std::array<std::string, 10>;
using platform::outlook::SStoredContact;

// Long enough for a start of the program and a load of 1,000 contacts under the sanitizers on a
// loaded machine; a hang fails instead of blocking.
inline constexpr unsigned kWaitMs = 120000;

// A client's sink of _IQXMapiContactLoaderEvents. Each OnOutlookContact is kept in order with the
// ten properties read back through the contact's IQXOutlookContact (or, for a sink that only
// counts, with none), and then the handler, when one is set, runs with the number of events so far.
class CContactSink final : public CComObjectRoot<IDispatchWithoutTypeInfo<IDispatch>> {
public:
    using Handler = std::function<void(std::size_t count)>;
    explicit CContactSink(bool readProperties = true) : m_readProperties(readProperties) {}

    HRESULT Invoke(DISPID dispid, REFIID riid, LCID locale, WORD flags, DISPPARAMS *params, VARIANT *result,
                   EXCEPINFO *exception, UINT *argError) override;

    void OnEach(Handler handler) { m_handler = std::move(handler); }
    std::vector<Values> Contacts();
    std::size_t Count();
    HRESULT Advise(IUnknown *loader);
    HRESULT Unadvise(IUnknown *loader);

protected:
    void *FindInterface(REFIID riid) override;

private:
    const bool m_readProperties;
    Handler m_handler;
    DWORD m_cookie = 0;
    std::mutex m_lock;
    std::vector<Values> m_contacts;
};

// A new sink held by the pointer.
CComPtr<CContactSink> NewSink(bool readProperties = true);

// Another client thread of this process: a single-threaded apartment that serves its messages and
// runs the tasks posted to it, in order.
class CClientThread {
public:
    CClientThread();
    ~CClientThread();
    CClientThread(const CClientThread &) = delete;
    CClientThread &operator=(const CClientThread &) = delete;

    void Post(std::function<void()> task);

private:
    HANDLE m_thread = nullptr;
    DWORD m_id = 0;
};

// Serves this thread's messages until `condition` holds; false after kWaitMs.
bool Pumping(const std::function<bool()> &condition);

// At the sink's `at`-th event, while the sink holds that event, another client thread of this
// process cancels the loader's scan through its own pointer (from the global interface table); the
// event returns once that CancelScan has.
class CCancelAtEvent {
public:
    CCancelAtEvent(IQXMapiContactLoader *loader, CContactSink &sink, std::size_t at);
    ~CCancelAtEvent();
    CCancelAtEvent(const CCancelAtEvent &) = delete;
    CCancelAtEvent &operator=(const CCancelAtEvent &) = delete;

    bool Cancelled() const { return m_cancelled; }
    HRESULT Result() const { return m_result; }

private:
    CContactSink &m_sink;
    CComPtr<IGlobalInterfaceTable> m_table;
    DWORD m_cookie = 0;
    CClientThread m_other;
    std::atomic<bool> m_cancelled{false};
    std::atomic<HRESULT> m_result{E_FAIL};
};

class LoaderTest : public testing_support::StateRootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the program's "-RegServer", which makes it the server of the three classes.
    static void Register(const char *program);
    static CComPtr<IQXMapiContactLoader> CreateLoader();
    // Writes `count` contacts named "Contact <n>", every other one outside a default folder.
    static void WriteContacts(std::size_t count);
    static void WriteContacts(const std::vector<SStoredContact> &contacts);

    // The step of each "CQXMapiContactLoader - <step>" line of the debug output, in order.
    std::vector<std::string> Steps() const;

    // The process that serves the loader class on the bus now; 0 when none does.
    static pid_t ServerPid();
    // Waits, serving this thread's messages, for the adopted process `pid` to end: its exit
    // status, or -1 when it was killed or did not end in time (it is then killed).
    static int WaitForExit(pid_t pid);

private:
    std::string m_debugOutput;
};

} // namespace mapi_loader_tests
