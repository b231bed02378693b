/*
 * Drives the loader program through COM from a test, records the events it fires and cancels its
 * scan from a second thread. SetUp brings up the bus, adopts orphaned children, names the debug
 * output file and registers the server program; a test can then write contacts, create a loader
 * and advise a sink. The sink runs its handler after storing an event, and the cancelling helper
 * uses that handler to call CancelScan from another apartment. Waits on the loader program pump
 * messages under a time limit.
 */
#include "tests/mapi_loader/LoaderFixture.h"

#include "platform/com/ConnectionPoint.h"
#include "platform/com/LocalServer.h"
#include "platform/sync/Waitable.h"
#include "platform/ui/MessageLoop.h"
#include "testing/bus/PrivateBus.h"
#include "testing/mapi_loader/OutlookContactValues.h"
#include "testing/support/MessagePump.h"
#include "testing/support/RunProgram.h"

#include <cstdlib>
#include <signal.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace mapi_loader_tests {

namespace {

constexpr const char *kStepPrefix = "CQXMapiContactLoader - ";

// A null or foreign object gives a row whose first text is "(no contact)" and whose other nine are
// empty, so the event still counts and shows up in a comparison.
Values ReadValues(IDispatch *event)
{
    CComPtr<IQXOutlookContact> contact;
    if (!event || FAILED(event->QueryInterface(IID_IQXOutlookContact, reinterpret_cast<void **>(&contact))))
        return {"(no contact)"};
    return ReadOutlookContact(contact);
}

} // namespace

HRESULT CContactSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *)
{
    if (dispid != DISPID_OnOutlookContact || !params || params->cArgs != 1 || params->rgvarg[0].vt != VT_DISPATCH)
        return DISP_E_MEMBERNOTFOUND;
    const Values values = m_readProperties ? ReadValues(params->rgvarg[0].pdispVal) : Values{};
    std::size_t count = 0;
    {
        std::lock_guard lock(m_lock);
        m_contacts.push_back(values);
        count = m_contacts.size();
    }
    // Runs with m_lock released: the mutex is not recursive, so a handler that asked the sink for
    // Count() or Contacts() would otherwise deadlock.
    if (m_handler)
        m_handler(count);
    return S_OK;
}

std::vector<Values> CContactSink::Contacts()
{
    std::lock_guard lock(m_lock);
    return m_contacts;
}

std::size_t CContactSink::Count()
{
    std::lock_guard lock(m_lock);
    return m_contacts.size();
}

HRESULT CContactSink::Advise(IUnknown *loader)
{
    return AtlAdvise(loader, static_cast<IDispatch *>(this), DIID__IQXMapiContactLoaderEvents, &m_cookie);
}

HRESULT CContactSink::Unadvise(IUnknown *loader)
{
    return AtlUnadvise(loader, DIID__IQXMapiContactLoaderEvents, m_cookie);
}

void *CContactSink::FindInterface(REFIID riid)
{
    // A connection point asks for the events' own interface id; the sink answers with its
    // IDispatch, since the events arrive through Invoke.
    if (riid == DIID__IQXMapiContactLoaderEvents)
        return static_cast<IDispatch *>(this);
    return CComObjectRoot::FindInterface(riid);
}

CComPtr<CContactSink> NewSink(bool readProperties)
{
    CComPtr<CContactSink> sink;
    sink.Attach(new CContactSink(readProperties));
    return sink;
}

CClientThread::CClientThread()
{
    HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_thread = StartThread(
        [ready] {
            CoInitialize(nullptr);
            SetEvent(ready);
            RunMessageLoop();
            CoUninitialize();
        },
        &m_id);
    // Waits until the new thread has initialised COM, so tasks posted after construction find a
    // ready apartment. The thread leaves the event alone after SetEvent, so it can be closed here.
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
}

CClientThread::~CClientThread()
{
    // PostQuitMessage ends the loop of the thread that calls it, so it must run there as a task.
    // Tasks posted earlier run first.
    Post([] { PostQuitMessage(0); });
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
}

void CClientThread::Post(std::function<void()> task) { PostThreadTask(m_id, std::move(task)); }

bool Pumping(const std::function<bool()> &condition)
{
    return testing_support::PumpMessagesUntil(condition, kWaitMs);
}

CCancelAtEvent::CCancelAtEvent(IQXMapiContactLoader *loader, CContactSink &sink, std::size_t at) : m_sink(sink)
{
    EXPECT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                               IGlobalInterfaceTable::Iid, reinterpret_cast<void **>(&m_table)),
              S_OK);
    if (!m_table)
        return;
    EXPECT_EQ(m_table->RegisterInterfaceInGlobal(loader, IID_IQXMapiContactLoader, &m_cookie), S_OK);
    m_sink.OnEach([this, at](std::size_t count) {
        // The count runs from the sink's creation, not from the start of a scan: with `at` 3, two
        // events pass and the third cancels.
        if (count != at)
            return;
        m_other.Post([this] {
            CComPtr<IQXMapiContactLoader> theirs;
            HRESULT hr = m_table->GetInterfaceFromGlobal(m_cookie, IID_IQXMapiContactLoader,
                                                         reinterpret_cast<void **>(&theirs));
            if (SUCCEEDED(hr))
                hr = theirs->CancelScan();
            // Stored before the flag, so whoever sees Cancelled() true reads the final result and
            // not the initial E_FAIL.
            m_result = hr;
            m_cancelled = true;
        });
        // Pumping instead of a plain wait keeps this apartment answering calls while it holds the
        // event.
        EXPECT_TRUE(Pumping([this] { return m_cancelled.load(); }));
    });
}

CCancelAtEvent::~CCancelAtEvent()
{
    // The handler captures this object, and the sink may outlive it and fire again.
    m_sink.OnEach({});
    if (m_table && m_cookie)
        m_table->RevokeInterfaceFromGlobal(m_cookie);
}

void LoaderTest::SetUp()
{
    ASSERT_TRUE(testing_bus::StartPrivateSessionBus());
    // The programs COM starts are orphaned by their starter: adopt them.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    m_debugOutput = StateRootPath() + "/debug-output.txt";
    ASSERT_EQ(setenv("QX_DEBUG_OUTPUT", m_debugOutput.c_str(), 1), 0);
    CoInitialize(nullptr);
    RegisterQXMapiControllerTypes();
    EnableLocalServers();
    Register(QX_MAPI_CONTROLLER_SCRIPTED);
}

void LoaderTest::TearDown()
{
    CoUninitialize();
    unsetenv("QX_DEBUG_OUTPUT");
}

void LoaderTest::Register(const char *program)
{
    const testing_support::SProgramRun run = testing_support::RunProgram({program, "-RegServer"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
}

CComPtr<IQXMapiContactLoader> LoaderTest::CreateLoader()
{
    CComPtr<IQXMapiContactLoader> loader;
    EXPECT_EQ(CoCreateInstance(CLSID_QXMapiContactLoader, nullptr, CLSCTX_ALL, IID_IQXMapiContactLoader,
                               reinterpret_cast<void **>(&loader)),
              S_OK);
    return loader;
}

void LoaderTest::WriteContacts(std::size_t count)
{
    std::vector<SStoredContact> contacts(count);
    for (std::size_t n = 0; n < count; ++n) {
        const std::string number = std::to_string(n);
        contacts[n].defaultFolder = n % 2 == 0;
        contacts[n].values = {"Contact " + number, "Contact", number, "", "555 " + number, "", "", "",
                              "E" + number, "00AA"};
    }
    WriteContacts(contacts);
}

void LoaderTest::WriteContacts(const std::vector<SStoredContact> &contacts)
{
    ASSERT_TRUE(platform::outlook::WriteContactStore(contacts));
}

std::vector<std::string> LoaderTest::Steps() const
{
    std::vector<std::string> steps;
    std::istringstream lines(testing_support::ReadFileText(m_debugOutput));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(kStepPrefix, 0) == 0)
            steps.push_back(line.substr(std::string(kStepPrefix).size()));
    return steps;
}

pid_t LoaderTest::ServerPid()
{
    return testing_bus::NameOwnerProcessId(LocalServerBusName(CLSID_QXMapiContactLoader));
}

int LoaderTest::WaitForExit(pid_t pid)
{
    int status = 0;
    bool ended = false; // waitpid reports an end only once
    // Once `ended` is set, the short circuit keeps waitpid from being asked again about a process
    // already reaped. After a timeout the process is killed and the second, blocking waitpid reaps
    // it, so no zombie remains.
    if (!Pumping([&] { return ended = ended || waitpid(pid, &status, WNOHANG) == pid; })) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace mapi_loader_tests
