#include "tests/platform/com/ComTestHelpers.h"
#include "testing/bus/PrivateBus.h"
#include "testing/support/Deadline.h"
#include "testing/support/HeapInUse.h"
#include "testing/support/TaskState.h"

#include "platform/com/Apartment.h"
#include "platform/com/BusFaultLog.h"
#include "platform/com/BusWire.h"
#include "platform/com/ComBSTR.h"
#include "platform/com/LocalServer.h"
#include "platform/com/Registrar.h"
#include "platform/com/SafeArray.h"
#include "platform/sync/Waitable.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/Window.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace com_test;

// A local-server class (%CLSID%, in braces) whose program is %MODULE%.
const char *const kServerScript = R"(
HKCR
{
    NoRemove CLSID
    {
        ForceRemove %CLSID% = s 'COM test local server'
        {
            LocalServer32 = s '%MODULE%'
        }
    }
}
)";

// Gone, or a zombie nobody has reaped yet.
bool ProcessGone(LONG pid)
{
    const char state = testing_support::TaskState("/proc/" + std::to_string(pid) + "/stat");
    return state == 0 || state == 'Z';
}

bool WaitUntilGone(LONG pid) { return testing_support::Eventually([pid] { return ProcessGone(pid); }); }

BSTR Text(const char *text) { return Utf8ToBstr(text); }

using Clock = std::chrono::steady_clock;
// Far below the waits the faults caused (a call that waited for its time-out, an activation that
// waited out its start bound), far above what a loaded machine needs to see a peer go.
constexpr auto kPrompt = std::chrono::seconds(5);

// A class whose registered program ends at once, without registering anything.
constexpr CLSID CLSID_VanishingServer = MakeGuid("6E2C1D40-3B1A-4C4E-9F0D-2A7B5C8E1F08");

// An object of the client that the server calls back: it kills the server while the server's
// call to it runs, so the client's own call to the server is waiting for a process that goes.
class CKillingPeer final : public CTestDispatch {
public:
    explicit CKillingPeer(LONG serverPid) : m_serverPid(serverPid) {}
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *result, EXCEPINFO *, UINT *) override
    {
        kill(m_serverPid, SIGKILL);
        m_killedAt = Clock::now();
        if (result) {
            result->vt = VT_BSTR;
            result->bstrVal = Text("ping");
        }
        return S_OK;
    }
    Clock::time_point KilledAt() const { return m_killedAt; }

private:
    const LONG m_serverPid;
    Clock::time_point m_killedAt;
};

// A sink that, during each object event, takes steps on the object it receives ("read": its Name
// through ITestObject; "dispatch read": the same through the event's IDispatch; "echo": a method;
// "put X": a new Name) and records the names it read; it keeps the last object.
class CStepSink final : public CTestDispatch {
public:
    explicit CStepSink(std::vector<std::string> steps) : m_steps(std::move(steps)) {}
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *,
                   UINT *) override
    {
        if (dispid != DISPID_OnObject || !params || params->cArgs != 1 || params->rgvarg[0].vt != VT_DISPATCH)
            return DISP_E_MEMBERNOTFOUND;
        IDispatch *event = params->rgvarg[0].pdispVal;
        object.Release();
        if (FAILED(event->QueryInterface(ITestObject::Iid, reinterpret_cast<void **>(&object))))
            return E_NOINTERFACE;
        for (const std::string &step : m_steps) {
            CComVariant name;
            name.vt = VT_BSTR;
            if (step == "read")
                object->get_Name(&name.bstrVal);
            else if (step == "dispatch read")
                InvokeByDispid(event, 9, DISPATCH_PROPERTYGET, {}, &name);
            else if (step == "echo")
                object->Echo(nullptr, &name.bstrVal);
            else
                object->put_Name(CComBSTR(step.substr(4).c_str()));
            if (step.find("read") != std::string::npos)
                read.push_back(name.vt == VT_BSTR ? BstrToUtf8(name.bstrVal) : "failed");
        }
        return S_OK;
    }

    std::vector<std::string> read;
    CComPtr<ITestObject> object;

private:
    const std::vector<std::string> m_steps;
};

// A sink that signals `received` at each event.
class CSignallingSink final : public CTestDispatch {
public:
    explicit CSignallingSink(HANDLE received) : m_received(received) {}
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        SetEvent(m_received);
        return S_OK;
    }

private:
    const HANDLE m_received;
};

// A sink of the test events that records their texts, can be held in its next event until the test
// lets it go, and records on which threads it heard that a point dropped it.
class CDroppableSink final : public CComObjectRoot<IDispatch, ISinkDropped> {
public:
    CDroppableSink() : m_letGo(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}
    ~CDroppableSink() override { CloseHandle(m_letGo); }

    HRESULT GetTypeInfoCount(UINT *count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *) override
    {
        if (m_holdNext.exchange(false))
            WaitForSingleObject(m_letGo, INFINITE);
        std::lock_guard lock(m_lock);
        m_texts.push_back(params && params->cArgs == 1 && params->rgvarg[0].vt == VT_BSTR
                              ? BstrToUtf8(params->rgvarg[0].bstrVal)
                              : "?");
        return S_OK;
    }
    void OnSinkDropped() override
    {
        std::lock_guard lock(m_lock);
        m_droppedOn.push_back(GetCurrentThreadId());
    }

    void HoldNextEvent() { m_holdNext = true; }
    void LetGo() { SetEvent(m_letGo); }
    std::vector<std::string> Texts()
    {
        std::lock_guard lock(m_lock);
        return m_texts;
    }
    std::vector<DWORD> DroppedOn()
    {
        std::lock_guard lock(m_lock);
        return m_droppedOn;
    }

protected:
    void *FindInterface(REFIID riid) override
    {
        return riid == DIID_ITestEvents ? static_cast<IDispatch *>(this) : CComObjectRoot::FindInterface(riid);
    }

private:
    const HANDLE m_letGo;
    std::atomic<bool> m_holdNext{false};
    std::mutex m_lock;
    std::vector<std::string> m_texts;
    std::vector<DWORD> m_droppedOn;
};

// A client thread of this process, in a single-threaded apartment of its own: it creates the object
// and advises a droppable sink on it, then serves its messages until it is destroyed.
class CSinkThread {
public:
    CSinkThread()
    {
        std::promise<std::shared_ptr<CApartment>> started;
        m_thread = std::thread([this, &started] {
            CoInitialize(nullptr);
            m_threadId = GetCurrentThreadId();
            CoCreateInstance(CLSID_TestLocalObject, nullptr, CLSCTX_ALL, ITestObject::Iid,
                             reinterpret_cast<void **>(&m_object));
            started.set_value(CApartment::Current());
            RunMessageLoop();
            m_object.Release();
            CoUninitialize();
        });
        m_apartment = started.get_future().get();
        m_sink.Attach(new CDroppableSink);
    }
    ~CSinkThread()
    {
        m_sink->LetGo();
        m_apartment->Post({[] { PostQuitMessage(0); }, {}});
        m_thread.join();
    }
    CSinkThread(const CSinkThread &) = delete;
    CSinkThread &operator=(const CSinkThread &) = delete;

    CDroppableSink &Sink() { return *m_sink; }
    DWORD ThreadId() const { return m_threadId; }
    // On the thread: advises the sink, and unadvises it by the cookie of its last advise.
    HRESULT Advise()
    {
        return m_apartment->Run([this] { return AtlAdvise(m_object, static_cast<IDispatch *>(m_sink.p()), DIID_ITestEvents, &m_cookie); });
    }
    HRESULT Unadvise()
    {
        return m_apartment->Run([this] { return AtlUnadvise(m_object, DIID_ITestEvents, m_cookie); });
    }

private:
    std::thread m_thread;
    std::shared_ptr<CApartment> m_apartment;
    DWORD m_threadId = 0;
    CComPtr<ITestObject> m_object;
    CComPtr<CDroppableSink> m_sink;
    DWORD m_cookie = 0;
};

// The lines this process's bus transport reports (BusFaultLog.h) while it lives.
class CFaultLines {
public:
    CFaultLines() { SetBusFaultLog(&Write); }
    ~CFaultLines() { SetBusFaultLog(nullptr); }
    CFaultLines(const CFaultLines &) = delete;
    CFaultLines &operator=(const CFaultLines &) = delete;

    // The lines reported since the last call.
    static std::vector<std::string> Take()
    {
        std::lock_guard lock(s_lock);
        return std::exchange(s_lines, {});
    }

private:
    static void Write(const std::string &line)
    {
        std::lock_guard lock(s_lock);
        s_lines.push_back(line);
    }
    static inline std::mutex s_lock;
    static inline std::vector<std::string> s_lines;
};

// Gives this process's connections to the session bus a send buffer of a few kilobytes while it
// lives, so that a message of a megabyte goes out over hundreds of writes, as a large one does
// on any machine whose buffers are smaller than it.
class CSmallSendBuffers {
public:
    CSmallSendBuffers()
    {
        const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            const int fd = std::stoi(entry.path().filename().string());
            sockaddr_un peer{};
            socklen_t length = sizeof peer;
            if (!address || getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0 ||
                peer.sun_family != AF_UNIX || length <= offsetof(sockaddr_un, sun_path) + 1)
                continue;
            // The daemon's socket: its path, or its abstract name (after a first zero byte).
            std::string name(peer.sun_path, length - offsetof(sockaddr_un, sun_path));
            name.erase(0, name.find_first_not_of('\0'));
            name.erase(name.find_last_not_of('\0') + 1);
            int size = 0;
            socklen_t sizeLength = sizeof size;
            if (name.empty() || std::string(address).find("=" + name) == std::string::npos ||
                getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, &sizeLength) != 0)
                continue;
            const int small = 4096;
            if (setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small) == 0)
                m_shrunk.emplace_back(fd, size / 2); // the kernel reports twice what was set
        }
    }
    ~CSmallSendBuffers()
    {
        for (const auto &[fd, size] : m_shrunk)
            if (setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &size, sizeof size) != 0)
                setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }
    CSmallSendBuffers(const CSmallSendBuffers &) = delete;
    CSmallSendBuffers &operator=(const CSmallSendBuffers &) = delete;

    std::size_t Count() const { return m_shrunk.size(); }

private:
    std::vector<std::pair<int, int>> m_shrunk; // descriptor, size before
};

// The test server program started as a client in `mode` (-HoldClient, -SinkClient): its process
// id once it has written its first line, which goes to `line`; -1 when it could not start.
pid_t StartClient(const char *mode, std::string &line)
{
    int output[2];
    if (pipe(output) != 0)
        return -1;
    const pid_t client = fork();
    if (client == 0) {
        dup2(output[1], STDOUT_FILENO);
        execl(QX_COM_TEST_SERVER, QX_COM_TEST_SERVER, mode, nullptr);
        _exit(127);
    }
    close(output[1]);
    char c = 0;
    while (client > 0 && read(output[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(output[0]);
    return client;
}

// Runs the test server program as a client with `arguments` while this thread serves its
// apartment (where this process serves a class), until the client ends: its exit code, -1 when it
// did not exit by itself.
int RunClientServing(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv{const_cast<char *>(QX_COM_TEST_SERVER)};
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t client = fork();
    if (client < 0)
        return -1;
    if (client == 0) {
        execv(QX_COM_TEST_SERVER, argv.data());
        _exit(127);
    }
    int status = -1;
    const auto loop = CApartment::Current();
    std::thread watch([&] {
        waitpid(client, &status, 0);
        loop->Post({[] { PostQuitMessage(0); }, {}});
    });
    RunMessageLoop();
    watch.join();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

BSTR TextOf(std::size_t length, char16_t unit)
{
    const std::u16string text(length, unit);
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// A message-only window of the calling thread, for other threads' sends.
HWND MakeThreadWindow()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASS windowClass;
        windowClass.lpfnWndProc = &DefWindowProc;
        windowClass.lpszClassName = "ComTestThreadWindow";
        RegisterClass(&windowClass);
    });
    return CreateWindowEx(0, "ComTestThreadWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

// Starts the test object's Fire on its proxy's channel without waiting for its end: given up at
// `bound` when there is one, else at the bound of every call. Null when the object is no proxy.
IRpcChannel::CallEnd StartFire(ITestObject *object, std::optional<IRpcChannel::Clock::time_point> bound = {})
{
    auto *proxy = dynamic_cast<CProxy<ITestObject> *>(object);
    if (!proxy)
        return nullptr;
    CComBSTR text("started");
    VARIANT argument;
    argument.vt = VT_BSTR;
    argument.bstrVal = text;
    DISPPARAMS params{&argument, nullptr, 1, 0};
    constexpr DISPID kFire = 6;
    IRpcChannel &channel = *proxy->Channel();
    return bound ? channel.StartUntil(ITestObject::Iid, kFire, DISPATCH_METHOD, &params, *bound)
                 : channel.Start(ITestObject::Iid, kFire, DISPATCH_METHOD, &params);
}

class LocalServerTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testing_bus::StartPrivateSessionBus());
        RegisterTestTypes();
        EnableLocalServers();
        ASSERT_EQ(RegisterServer(CLSID_TestLocalObject, QX_COM_TEST_SERVER), S_OK);
    }

    static HRESULT RegisterServer(REFCLSID clsid, const std::string &program)
    {
        return RegistrarRun(kServerScript, {{"CLSID", GuidToString(clsid)}, {"MODULE", program}}, true);
    }
    CComPtr<ITestObject> Create()
    {
        CComPtr<ITestObject> object;
        EXPECT_EQ(CoCreateInstance(CLSID_TestLocalObject, nullptr, CLSCTX_ALL, ITestObject::Iid,
                                   reinterpret_cast<void **>(&object)),
                  S_OK);
        return object;
    }
    static LONG ServerPid(ITestObject *object)
    {
        LONG pid = 0;
        EXPECT_EQ(object->ProcessId(&pid), S_OK);
        return pid;
    }
    static CComPtr<CRecordingSink> NewSink()
    {
        CComPtr<CRecordingSink> sink(new CRecordingSink);
        sink->Release();
        return sink;
    }

    CComThread m_com;
};

TEST_F(LocalServerTest, FirstCreationStartsTheServerAndASecondClientSharesTheObject)
{
    CComPtr<ITestObject> first = Create();
    ASSERT_TRUE(first);
    const LONG pid = ServerPid(first);
    EXPECT_NE(pid, static_cast<LONG>(getpid()));
    BSTR name = Text("shared");
    ASSERT_EQ(first->put_Name(name), S_OK);
    SysFreeString(name);

    CComPtr<ITestObject> second = Create();
    EXPECT_EQ(ServerPid(second), pid);
    BSTR read = nullptr;
    ASSERT_EQ(second->get_Name(&read), S_OK);
    EXPECT_EQ(BstrToUtf8(read), "shared");
    SysFreeString(read);
}

TEST_F(LocalServerTest, CallsCarryStringsNumbersRecordArraysAndOutValues)
{
    CComPtr<ITestObject> object = Create();
    ASSERT_TRUE(object);
    LONG sum = 0;
    EXPECT_EQ(object->Add(-2, 44, &sum), S_OK);
    EXPECT_EQ(sum, 42);
    BSTR text = Text("Zoë ☎"), described = nullptr;
    EXPECT_EQ(object->Describe(7, VARIANT_TRUE, text, &described), S_OK);
    EXPECT_EQ(BstrToUtf8(described), "7 true Zoë ☎");
    SysFreeString(text);
    SysFreeString(described);

    BSTR whole = Text("head and tail"), head = nullptr, tail = nullptr;
    EXPECT_EQ(object->Split(whole, &head, &tail), S_OK);
    EXPECT_EQ(BstrToUtf8(head), "head");
    EXPECT_EQ(BstrToUtf8(tail), "and tail");
    SysFreeString(whole);
    SysFreeString(head);
    SysFreeString(tail);

    SAFEARRAY *people = nullptr;
    ASSERT_EQ(object->GetPeople(3, &people), S_OK);
    ASSERT_NE(people, nullptr);
    EXPECT_EQ(people->rgsabound[0].cElements, 3u);
    BSTR names = nullptr;
    EXPECT_EQ(object->CountPeople(people, &names), S_OK); // and back again
    EXPECT_EQ(BstrToUtf8(names), "Person 0:0:555-0,Person 1:1:555-1,Person 2:2:555-2");
    SysFreeString(names);
    SafeArrayDestroy(people);

    BSTR colour = nullptr;
    EXPECT_EQ(object->Colour(keGreen, &colour), S_OK);
    EXPECT_EQ(BstrToUtf8(colour), "green");
    SysFreeString(colour);
    EXPECT_EQ(object->Colour(static_cast<ETestColour>(9), &colour), E_INVALIDARG);

    CComVariant late;
    EXPECT_EQ(InvokeByName(object, "add", {CComVariant("20"), CComVariant(22)}, &late), S_OK);
    EXPECT_EQ(late.lVal, 42);
}

TEST_F(LocalServerTest, ShortsFloatsAndPutByReferenceStayInProcess)
{
    CComPtr<ITestObject> object = Create();
    ASSERT_TRUE(object);
    VARIANT shortValue;
    shortValue.vt = VT_I2;
    shortValue.iVal = 20;
    VARIANT floatValue;
    floatValue.vt = VT_R4;
    floatValue.fltVal = 22.0f;
    CComVariant sum;
    EXPECT_EQ(InvokeByDispid(object, 1, DISPATCH_METHOD, {shortValue, CComVariant(22)}, &sum), DISP_E_BADVARTYPE);
    EXPECT_EQ(InvokeByDispid(object, 1, DISPATCH_METHOD, {CComVariant(20), floatValue}, &sum), DISP_E_BADVARTYPE);
    EXPECT_EQ(InvokeByDispid(object, 9, DISPATCH_PROPERTYPUTREF, {CComVariant(static_cast<IDispatch *>(object))}),
              DISP_E_BADVARTYPE);
    // The channel still carries what it carries.
    EXPECT_EQ(InvokeByDispid(object, 1, DISPATCH_METHOD, {CComVariant(20), CComVariant(22)}, &sum), S_OK);
    EXPECT_EQ(sum.lVal, 42);
}

// An argument that refers to nowhere never leaves its caller: through a proxy it is the type
// mismatch of that argument that the object itself would answer, [in] or [out].
TEST_F(LocalServerTest, AnArgumentThatRefersToNowhereStaysWithItsCaller)
{
    CComPtr<ITestObject> object = Create();
    ASSERT_TRUE(object);
    const struct {
        const char *name;
        DISPID dispid;
        std::vector<CComVariant> args;
    } cases[] = {
        {"a text", 2, {CComVariant(7), CComVariant(true), NullReference(VT_BSTR)}},
        {"a VARIANT", 2, {CComVariant(7), CComVariant(true), NullReference(VT_VARIANT)}},
        {"an [out] text", 3, {CComVariant("head tail"), NullReference(VT_BSTR)}},
    };
    for (const auto &c : cases) {
        CComVariant result;
        UINT argError = 99;
        EXPECT_EQ(InvokeByDispid(object, c.dispid, DISPATCH_METHOD, c.args, &result, &argError), DISP_E_TYPEMISMATCH)
            << c.name;
        EXPECT_EQ(argError, 0u) << c.name;
    }
    LONG sum = 0;
    EXPECT_EQ(object->Add(40, 2, &sum), S_OK);
}

TEST_F(LocalServerTest, SinksOfTwoClientsReceiveEventsInOrder)
{
    CComPtr<ITestObject> object = Create();
    ASSERT_TRUE(object);
    CComPtr<CRecordingSink> mine = NewSink(), theirs = NewSink();
    DWORD cookie = 0;
    ASSERT_EQ(AtlAdvise(object, mine.p(), DIID_ITestEvents, &cookie), S_OK);

    // The other client: a thread of its own apartment that serves its sink from its loop.
    HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::shared_ptr<CApartment> other;
    HANDLE thread = StartThread([&] {
        CComThread com;
        other = CApartment::Current();
        CComPtr<ITestObject> client = Create();
        DWORD theirCookie = 0;
        AtlAdvise(client, theirs.p(), DIID_ITestEvents, &theirCookie);
        SetEvent(ready);
        RunMessageLoop();
        AtlUnadvise(client, DIID_ITestEvents, theirCookie);
    });
    WaitForSingleObject(ready, INFINITE);
    for (const char *text : {"one", "two", "three"}) {
        BSTR event = Text(text);
        EXPECT_EQ(object->Fire(event), S_OK);
        SysFreeString(event);
    }
    const std::vector<std::string> expected{"text:one", "text:two", "text:three"};
    EXPECT_EQ(mine->Events(), expected);
    EXPECT_EQ(theirs->Events(), expected);
    other->Post({[] { PostQuitMessage(0); }, {}});
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(ready);
    EXPECT_EQ(AtlUnadvise(object, DIID_ITestEvents, cookie), S_OK);
}

// A sink that a bounded point dropped for not returning from an event in time hears it once, on its
// own thread, when that thread serves again; a sink that returned in time hears nothing and keeps
// its events. The dropped one's unadvise frees its slot, and advising again brings its events back.
TEST_F(LocalServerTest, ASinkDroppedForBeingLateHearsItOnItsOwnThreadAndGetsItsEventsBackByAdvisingAgain)
{
    // Far above what the punctual sink takes on a loaded machine: it answers while Fire waits.
    setenv(kTestSinkBoundVariable, std::to_string(testing_support::ScaledMs(1000)).c_str(), 1);
    CComPtr<ITestObject> object = Create();
    unsetenv(kTestSinkBoundVariable);
    ASSERT_TRUE(object);
    CSinkThread late;
    ASSERT_EQ(late.Advise(), S_OK);
    CComPtr<CDroppableSink> punctual;
    punctual.Attach(new CDroppableSink);
    DWORD cookie = 0;
    ASSERT_EQ(AtlAdvise(object, static_cast<IDispatch *>(punctual.p()), DIID_ITestEvents, &cookie), S_OK);

    late.Sink().HoldNextEvent();
    ASSERT_EQ(object->Fire(CComBSTR("missed by nobody")), S_OK);
    late.Sink().LetGo();
    ASSERT_TRUE(testing_support::Eventually([&] { return !late.Sink().DroppedOn().empty(); }))
        << "the late sink never heard that it was dropped";
    EXPECT_EQ(late.Sink().DroppedOn(), std::vector<DWORD>{late.ThreadId()});
    ASSERT_EQ(object->Fire(CComBSTR("missed by the late one")), S_OK);

    ASSERT_EQ(late.Unadvise(), S_OK);
    ASSERT_EQ(late.Advise(), S_OK);
    ASSERT_EQ(object->Fire(CComBSTR("for both again")), S_OK);
    ASSERT_TRUE(testing_support::Eventually([&] { return late.Sink().Texts().size() == 2; }));
    EXPECT_EQ(late.Sink().Texts(), (std::vector<std::string>{"missed by nobody", "for both again"}));
    EXPECT_EQ(late.Sink().DroppedOn().size(), 1u) << "told once";
    EXPECT_EQ(punctual->Texts(),
              (std::vector<std::string>{"missed by nobody", "missed by the late one", "for both again"}));
    EXPECT_EQ(punctual->DroppedOn(), std::vector<DWORD>{});
    EXPECT_EQ(AtlUnadvise(object, DIID_ITestEvents, cookie), S_OK);
    EXPECT_EQ(late.Unadvise(), S_OK);
}

TEST_F(LocalServerTest, CallsBackIntoTheClientWhileItsCallOrTheEventRuns)
{
    CComPtr<ITestObject> object = Create();
    ASSERT_TRUE(object);
    CComPtr<CRecordingSink> sink = NewSink();
    DWORD cookie = 0;
    ASSERT_EQ(AtlAdvise(object, sink.p(), DIID_ITestEvents, &cookie), S_OK);

    // The event carries a server object; the sink reads its name while the event runs.
    BSTR text = Text("carried");
    EXPECT_EQ(object->FireObject(text), S_OK);
    SysFreeString(text);
    EXPECT_EQ(sink->Events(), std::vector<std::string>{"object:carried"});

    // The server calls an object of this client's choosing while the call waits for it.
    CComPtr<IDispatch> peer;
    ASSERT_EQ(CreateTestObject(IID_IDispatch, reinterpret_cast<void **>(&peer)), S_OK);
    BSTR answer = nullptr;
    EXPECT_EQ(object->Relay(peer, &answer), S_OK);
    EXPECT_EQ(BstrToUtf8(answer), "ping");
    SysFreeString(answer);
    EXPECT_EQ(sink->Events().back(), "text:ping");
    AtlUnadvise(object, DIID_ITestEvents, cookie);
}

// An object whose Name travels with it answers the sink's reads of it during the event from the
// carried value (the object itself saw one read, as the event was sent: "#1"); anything but a read
// through its interface lets the value go, and after the event a read reaches the object again.
TEST_F(LocalServerTest, ACarriedPropertyAnswersReadsDuringTheEventUntilAnotherCall)
{
    CComPtr<ITestObject> object = Create();
    ASSERT_TRUE(object);
    const struct {
        std::vector<std::string> steps;
        std::vector<std::string> read; // during the event
        const char *after;             // read after the event
    } cases[] = {
        {{"read", "read"}, {"n#1", "n#1"}, "n#2"},
        {{"dispatch read", "read"}, {"n#2", "n#1"}, "n#3"}, // another interface's read crosses
        {{"put m", "read"}, {"m#2"}, "m#3"},
        {{"echo", "read"}, {"n#2"}, "n#3"},
    };
    for (const auto &c : cases) {
        CComPtr<CStepSink> sink(new CStepSink(c.steps));
        sink->Release();
        DWORD cookie = 0;
        ASSERT_EQ(AtlAdvise(object, sink.p(), DIID_ITestEvents, &cookie), S_OK);
        EXPECT_EQ(object->FireCarrying(CComBSTR("n")), S_OK);
        EXPECT_EQ(sink->read, c.read) << c.steps[0];
        CComBSTR after;
        ASSERT_TRUE(sink->object);
        EXPECT_EQ(sink->object->get_Name(&after), S_OK);
        EXPECT_EQ(BstrToUtf8(after), c.after) << c.steps[0];
        EXPECT_EQ(AtlUnadvise(object, DIID_ITestEvents, cookie), S_OK);
    }
}

// The same when a caller passes an object whose Name travels with it: the server's reads during
// the call are answered from the value sent, whatever apartment the calling thread is in (a thread
// in none, as a multithreaded server's pooled thread is, counts as multithreaded).
TEST_F(LocalServerTest, ACarriedPropertyTravelsFromThreadsOfEveryKind)
{
    CComPtr<ITestObject> server = Create();
    ASSERT_TRUE(server);
    const struct {
        const char *name;
        DWORD apartment; // 0: none
    } cases[] = {{"single-threaded", COINIT_APARTMENTTHREADED}, {"multithreaded", COINIT_MULTITHREADED}, {"none", 0}};
    for (const auto &c : cases) {
        std::string read, after;
        std::thread([&] {
            if (c.apartment)
                CoInitializeEx(nullptr, c.apartment);
            {
                CComPtr<ITestObject> object;
                CreateCarryingTestObject(ITestObject::Iid, reinterpret_cast<void **>(&object));
                object->put_Name(CComBSTR("n"));
                CComBSTR names, name;
                if (server->ReadNameTwice(object, &names) == S_OK)
                    read = BstrToUtf8(names);
                object->get_Name(&name);
                after = BstrToUtf8(name);
            }
            if (c.apartment)
                CoUninitialize();
        }).join();
        EXPECT_EQ(read, "n#1 n#1") << c.name;
        EXPECT_EQ(after, "n#2") << c.name;
    }
}

// An object passed to a call in another process that the callee does not keep is let go by the
// time the call returns: the callee's release comes back with the reply, not after it.
TEST_F(LocalServerTest, AnObjectPassedToACallIsLetGoByTheTimeTheCallReturns)
{
    CComPtr<ITestObject> server = Create();
    ASSERT_TRUE(server);
    CComPtr<ITestObject> object;
    ASSERT_EQ(CreateCarryingTestObject(ITestObject::Iid, reinterpret_cast<void **>(&object)), S_OK);
    const auto references = [&] {
        object.p()->AddRef();
        return object.p()->Release();
    };
    const ULONG before = references();
    for (int call = 0; call < 3; ++call) {
        CComBSTR names;
        ASSERT_EQ(server->ReadNameTwice(object, &names), S_OK);
        EXPECT_EQ(references(), before) << "after call " << call;
    }
}

// Threads of both kinds call the one server at once: the replies are read by whichever thread
// waits on the bus then (an apartment's waiting thread, or the bus thread while none waits), and
// each must still reach its own caller, once. One apartment's calls are answered through a call
// back into it, made while its own call waits.
TEST_F(LocalServerTest, RepliesReachTheirOwnCallersWhileThreadsOfBothKindsCallAtOnce)
{
    struct SCaller {
        DWORD apartment;
        bool callsBack;
    };
    constexpr SCaller kCallers[] = {{COINIT_APARTMENTTHREADED, false}, {COINIT_APARTMENTTHREADED, false},
                                    {COINIT_APARTMENTTHREADED, true},  {COINIT_MULTITHREADED, false},
                                    {COINIT_MULTITHREADED, false}};
    constexpr LONG kCalls = 150;
    std::vector<std::string> failures(std::size(kCallers));
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < std::size(kCallers); ++k) {
        threads.emplace_back([&, k] {
            CoInitializeEx(nullptr, kCallers[k].apartment);
            {
                CComPtr<ITestObject> object;
                CComPtr<IDispatch> peer;
                if (FAILED(CoCreateInstance(CLSID_TestLocalObject, nullptr, CLSCTX_ALL, ITestObject::Iid,
                                            reinterpret_cast<void **>(&object))) ||
                    FAILED(CreateTestObject(IID_IDispatch, reinterpret_cast<void **>(&peer))))
                    failures[k] = "no object";
                for (LONG i = 0; object && i < kCalls && failures[k].empty(); ++i) {
                    LONG sum = -1;
                    const HRESULT hr = object->Add(i, static_cast<LONG>(k) * 1000, &sum);
                    if (hr != S_OK || sum != i + static_cast<LONG>(k) * 1000)
                        failures[k] = "call " + std::to_string(i) + " answered " + std::to_string(sum);
                    BSTR answer = nullptr;
                    if (kCallers[k].callsBack && (object->Relay(peer, &answer) != S_OK || BstrToUtf8(answer) != "ping"))
                        failures[k] = "call back " + std::to_string(i) + " failed";
                    SysFreeString(answer);
                }
            }
            CoUninitialize();
        });
    }
    for (auto &thread : threads)
        thread.join();
    for (std::size_t k = 0; k < failures.size(); ++k)
        EXPECT_EQ(failures[k], "") << "caller " << k;
}

// The apartment thread that read the bus for its own calls goes on to a wait that reads nothing:
// the bus thread takes the input back, and another process's event reaches a sink of the
// multithreaded apartment.
TEST_F(LocalServerTest, AnEventReachesAMultithreadedSinkWhileNoThreadWaitsOnTheBus)
{
    CComPtr<ITestObject> object = Create();
    ASSERT_TRUE(object);
    HANDLE received = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    CComPtr<CSignallingSink> sink(new CSignallingSink(received));
    sink->Release();
    DWORD cookie = 0;
    std::thread([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED); // the sink is exported from this apartment
        {
            CComPtr<ITestObject> mine = Create();
            if (mine)
                AtlAdvise(mine, sink.p(), DIID_ITestEvents, &cookie);
        }
        CoUninitialize();
    }).join();
    ASSERT_NE(cookie, 0u);
    // This thread reads the bus for its calls (the bus thread leaves it alone once it has seen
    // that), and then for the last time.
    LONG sum = 0;
    for (LONG i = 0; i < 20; ++i)
        ASSERT_EQ(object->Add(i, 1, &sum), S_OK);

    const pid_t client = fork();
    ASSERT_GE(client, 0);
    if (client == 0) {
        execl(QX_COM_TEST_SERVER, QX_COM_TEST_SERVER, "-FireClient", "far", nullptr);
        _exit(127);
    }
    const bool arrived = WaitForSingleObject(received, testing_support::PromptMs()) == WAIT_OBJECT_0;
    if (!arrived)
        kill(client, SIGKILL); // its event waits for a sink that nothing serves
    EXPECT_TRUE(arrived);
    int status = -1;
    waitpid(client, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(AtlUnadvise(object, DIID_ITestEvents, cookie), S_OK);
    CloseHandle(received);
}

// What its receiver would refuse is never sent: the caller learns it at once, with what the
// receiver would answer (E_INVALIDARG), and the sender's fault log says so; a server's answer
// beyond the bounds comes back as E_INVALIDARG too (its own log says so), not as a server that
// has gone. Either way the next call goes through.
TEST_F(LocalServerTest, WhatGoesBeyondTheBusBoundsIsRefusedByItsSenderAndTheNextCallWorks)
{
    CComPtr<ITestObject> object = Create();
    ASSERT_TRUE(object);
    CFaultLines faults;
    // Five texts of a million characters: each within the text bound, 10 MB together.
    SAFEARRAY *texts = SafeArrayCreateVector(VT_BSTR, 0, 5);
    for (LONG i = 0; i < 5; ++i) {
        BSTR text = TextOf(kMaxBusStringLength, u't');
        SafeArrayPutElement(texts, &i, text);
        SysFreeString(text);
    }
    VARIANT array;
    array.vt = VT_ARRAY | VT_BSTR;
    array.parray = texts;
    const CComVariant manyTexts(array);
    SafeArrayDestroy(texts);

    const struct {
        const char *name;
        std::function<HRESULT()> call;
        bool refusedHere; // else by the server, for its answer
    } cases[] = {
        {"a text of 32 MiB",
         [&] {
             CComBSTR text, echo;
             text.Attach(TextOf(16 * 1024 * 1024, u'x'));
             return object->Echo(text, &echo);
         },
         true},
        {"a text one character beyond its bound",
         [&] {
             CComBSTR text, echo;
             text.Attach(TextOf(kMaxBusStringLength + 1, u'y'));
             return object->Echo(text, &echo);
         },
         true},
        {"texts beyond the message bound together",
         [&] { return InvokeByDispid(object, 5, DISPATCH_METHOD, {manyTexts}); }, true},
        {"an answer beyond the message bound",
         [&] {
             SAFEARRAY *people = nullptr;
             const HRESULT hr = object->GetPeople(100000, &people); // some 5.6 MB
             if (people)
                 SafeArrayDestroy(people);
             return hr;
         },
         false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.call(), E_INVALIDARG) << c.name;
        const std::vector<std::string> lines = CFaultLines::Take();
        EXPECT_EQ(lines.size(), c.refusedHere ? 1u : 0u) << c.name;
        if (c.refusedHere && !lines.empty())
            EXPECT_NE(lines[0].find("was not sent"), std::string::npos) << lines[0];
        LONG sum = 0;
        EXPECT_EQ(object->Add(40, 2, &sum), S_OK) << "after " << c.name;
        EXPECT_EQ(sum, 42);
    }
}

// A message within the bounds that the connection cannot take in one write gets out while its
// sender's thread waits in a call, whatever apartment that thread is in: a request, and an answer
// the waiting thread gives to the server's calls back into it during the call.
TEST_F(LocalServerTest, ALargeMessageGetsOutWhileItsSendersThreadWaitsInACall)
{
    CComPtr<ITestObject> server = Create();
    ASSERT_TRUE(server);
    CSmallSendBuffers small;
    ASSERT_GT(small.Count(), 0u) << "no connection to the bus found";
    CComBSTR text;
    text.Attach(TextOf(kMaxBusStringLength, u'x')); // 2 MiB
    CComBSTR name;
    name.Attach(TextOf(kMaxBusStringLength / 3, u'n')); // read twice by the server, 700 KB each time
    const struct {
        const char *name;
        DWORD apartment;
        bool answers; // the large message is this thread's answer, not its request
    } cases[] = {
        {"a request from a single-threaded apartment", COINIT_APARTMENTTHREADED, false},
        {"a request from the multithreaded apartment", COINIT_MULTITHREADED, false},
        {"an answer from a waiting single-threaded apartment", COINIT_APARTMENTTHREADED, true},
        {"an answer from the multithreaded apartment", COINIT_MULTITHREADED, true},
    };
    for (const auto &c : cases) {
        std::string failure;
        std::thread([&] {
            CoInitializeEx(nullptr, c.apartment);
            {
                CComBSTR answer;
                std::u16string expected;
                HRESULT hr = S_OK;
                if (c.answers) {
                    CComPtr<ITestObject> mine;
                    CreateTestObject(ITestObject::Iid, reinterpret_cast<void **>(&mine));
                    mine->put_Name(name);
                    hr = server->ReadNameTwice(mine, &answer);
                    expected = std::u16string(BstrView(name)) + u" " + std::u16string(BstrView(name));
                } else {
                    hr = server->Echo(text, &answer);
                    expected = BstrView(text);
                }
                if (hr != S_OK || BstrView(answer) != expected)
                    failure = "answered " + std::to_string(hr) + " with " + std::to_string(answer.Length()) +
                              " characters";
            }
            CoUninitialize();
        }).join();
        EXPECT_EQ(failure, "") << c.name;
    }
}

// The same for an answer its thread gave before it went back to wait in its message loop, where it
// reads the bus but writes nothing: this process serves the class, and another process's call
// gets its 2 MiB echo.
TEST_F(LocalServerTest, ALargeAnswerGetsOutWhileItsThreadWaitsInItsMessageLoop)
{
    CComModule module({{CLSID_TestLocalObject, &CreateTestObject, true, nullptr}}, &TestTypeLibrary());
    ASSERT_EQ(module.RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE), S_OK);
    CSmallSendBuffers small;
    ASSERT_GT(small.Count(), 0u) << "no connection to the bus found";
    // A client whose echo does not come waits a prompt bound, not the product's.
    setenv(kCallTimeoutVariable, std::to_string(testing_support::PromptMs()).c_str(), 1);
    const int exitCode = RunClientServing({"-EchoClient", std::to_string(kMaxBusStringLength)});
    unsetenv(kCallTimeoutVariable);
    EXPECT_EQ(exitCode, 0) << "the client's echo did not come back whole";
    module.RevokeClassObjects();
    module.Term();
}

// Short client connections leave nothing behind in the server: after a thousand of them from
// another process (each creates the object, advises a sink, takes an event, unadvises and releases
// the object, on a bus connection of its own that then ends), this process, which serves the
// class, holds no more heap than before them, within a fixed amount far below a thousand of
// anything.
TEST_F(LocalServerTest, AThousandShortClientConnectionsLeaveTheServersHeapWhereItWas)
{
    CComModule module({{CLSID_TestLocalObject, &CreateTestObject, true, nullptr}}, &TestTypeLibrary());
    ASSERT_EQ(module.RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE), S_OK);
    // The first connections make what the server keeps whatever the number of clients.
    ASSERT_EQ(RunClientServing({"-ShortConnections", "20"}), 0);
    const std::size_t before = testing_support::HeapInUse();
    ASSERT_EQ(RunClientServing({"-ShortConnections", "1000"}), 0);
    const std::size_t after = testing_support::HeapInUse();
    constexpr std::size_t kFixedAmount = 16 * 1024;
    EXPECT_LE(after, before + kFixedAmount) << "the heap grew by " << after - before << " bytes";
    module.RevokeClassObjects();
    module.Term();
}

// A peer that stays on the bus but answers nothing (stopped here) holds a call to it, and an event
// fired at its sink, no longer than the call bound; once it answers again, the next call and event
// go through (its late answers are dropped).
TEST_F(LocalServerTest, ACallOrAnEventToAPeerThatAnswersNothingEndsAtTheCallBound)
{
    // The server started below inherits the first bound; this process then waits twice as long,
    // so that the server's end of an event reaches it first.
    const DWORD bound = testing_support::PromptMs() / 2;
    setenv(kCallTimeoutVariable, std::to_string(bound).c_str(), 1);
    CComPtr<ITestObject> object = Create();
    ASSERT_TRUE(object);
    const LONG server = ServerPid(object);
    setenv(kCallTimeoutVariable, std::to_string(2 * bound).c_str(), 1);

    std::string line;
    const pid_t client = StartClient("-SinkClient", line);
    ASSERT_GT(client, 0);
    ASSERT_EQ(line, "ready");

    CFaultLines faults;
    const struct {
        const char *name;
        pid_t stopped;
        std::function<HRESULT()> call;
        const char *logged; // by this process
    } cases[] = {
        {"a call to a stopped server", static_cast<pid_t>(server),
         [&] {
             LONG sum = 0;
             return object->Add(1, 2, &sum);
         },
         "\"invoke\" request to"},
        {"an event at the sink of a stopped client", client, [&] { return object->Fire(CComBSTR("late")); }, nullptr},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(kill(c.stopped, SIGSTOP), 0);
        EXPECT_EQ(c.call(), RPC_E_TIMEOUT) << c.name;
        ASSERT_EQ(kill(c.stopped, SIGCONT), 0);
        EXPECT_EQ(c.call(), S_OK) << c.name << ", answered again";
        const std::vector<std::string> lines = CFaultLines::Take();
        if (c.logged) {
            ASSERT_EQ(lines.size(), 1u) << c.name;
            EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
            EXPECT_NE(lines[0].find("given up"), std::string::npos) << lines[0];
        } else {
            EXPECT_EQ(lines, std::vector<std::string>{}) << c.name;
        }
    }
    kill(client, SIGKILL);
    waitpid(client, nullptr, 0);
    unsetenv(kCallTimeoutVariable);
}

// A caller that waits for a started call in turns (looking at other things between them) gets its
// answer after a turn that ended before it; the call is given up only once its end is let go.
TEST_F(LocalServerTest, AStartedCallIsWaitedForAgainAfterADeadlineAndGivenUpOnlyWhenLetGo)
{
    CComPtr<ITestObject> object = Create();
    ASSERT_TRUE(object);
    const auto server = static_cast<pid_t>(ServerPid(object));
    CFaultLines faults;
    const auto past = IRpcChannel::Clock::now();
    const auto far = IRpcChannel::Clock::now() + std::chrono::milliseconds(testing_support::PromptMs());

    ASSERT_EQ(kill(server, SIGSTOP), 0);
    {
        const IRpcChannel::CallEnd end = StartFire(object);
        ASSERT_TRUE(end);
        EXPECT_EQ(end(past), RPC_E_TIMEOUT);
        EXPECT_EQ(end(past), RPC_E_TIMEOUT) << "a second turn";
        ASSERT_EQ(kill(server, SIGCONT), 0);
        EXPECT_EQ(end(far), S_OK) << "the answer after two turns in vain";
    }
    EXPECT_EQ(CFaultLines::Take(), std::vector<std::string>{});

    ASSERT_EQ(kill(server, SIGSTOP), 0);
    {
        const IRpcChannel::CallEnd end = StartFire(object);
        EXPECT_EQ(end(past), RPC_E_TIMEOUT);
        EXPECT_EQ(CFaultLines::Take(), std::vector<std::string>{}) << "not given up while its end is held";
    }
    const std::vector<std::string> lines = CFaultLines::Take();
    ASSERT_EQ(kill(server, SIGCONT), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("given up"), std::string::npos) << lines[0];
    LONG sum = 0;
    EXPECT_EQ(object->Add(1, 2, &sum), S_OK) << "the server answers again";
    EXPECT_EQ(sum, 3);
}

// A call that may rightly run longer than the bound of every call (a whole scan) is started with
// its caller's own bound: it is waited for past the channel's bound, and given up at its own.
TEST_F(LocalServerTest, ACallStartedWithItsCallersBoundOutlastsTheCallBoundAndEndsAtItsOwn)
{
    CComPtr<ITestObject> object = Create();
    ASSERT_TRUE(object);
    const auto server = static_cast<pid_t>(ServerPid(object));
    const std::chrono::milliseconds bound(100); // this process's, set after the server started
    setenv(kCallTimeoutVariable, std::to_string(bound.count()).c_str(), 1);
    CFaultLines faults;
    const auto far = [] { return IRpcChannel::Clock::now() + std::chrono::milliseconds(testing_support::PromptMs()); };

    ASSERT_EQ(kill(server, SIGSTOP), 0);
    {
        const IRpcChannel::CallEnd end = StartFire(object, far());
        ASSERT_TRUE(end);
        EXPECT_EQ(end(IRpcChannel::Clock::now() + 3 * bound), RPC_E_TIMEOUT);
        EXPECT_EQ(CFaultLines::Take(), std::vector<std::string>{}) << "given up at the bound of every call";
        ASSERT_EQ(kill(server, SIGCONT), 0);
        EXPECT_EQ(end(far()), S_OK) << "the answer after the bound of every call";
    }

    ASSERT_EQ(kill(server, SIGSTOP), 0);
    {
        const IRpcChannel::CallEnd end = StartFire(object, IRpcChannel::Clock::now() + 3 * bound);
        EXPECT_EQ(end(far()), RPC_E_TIMEOUT) << "waited past its own bound";
    }
    unsetenv(kCallTimeoutVariable);
    ASSERT_EQ(kill(server, SIGCONT), 0);
    const std::vector<std::string> lines = CFaultLines::Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("given up"), std::string::npos) << lines[0];
    LONG sum = 0;
    EXPECT_EQ(object->Add(1, 2, &sum), S_OK) << "the server answers again";
}

TEST_F(LocalServerTest, KilledServerAnswersRpcUnavailableAndANewOneStarts)
{
    CComPtr<ITestObject> object = Create();
    ASSERT_TRUE(object);
    CComPtr<CRecordingSink> sink = NewSink();
    DWORD cookie = 0;
    ASSERT_EQ(AtlAdvise(object, sink.p(), DIID_ITestEvents, &cookie), S_OK);
    const LONG pid = ServerPid(object);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_TRUE(WaitUntilGone(pid));

    LONG sum = 0;
    EXPECT_EQ(object->Add(1, 2, &sum), RPC_S_SERVER_UNAVAILABLE_HR);
    EXPECT_EQ(object->Add(1, 2, &sum), RPC_S_SERVER_UNAVAILABLE_HR);
    EXPECT_TRUE(FAILED(AtlUnadvise(object, DIID_ITestEvents, cookie)));

    CComPtr<ITestObject> again = Create();
    ASSERT_TRUE(again);
    EXPECT_NE(ServerPid(again), pid);
    EXPECT_EQ(again->Add(1, 2, &sum), S_OK);
}

TEST_F(LocalServerTest, ACallWaitingForAServerThatIsKilledFailsAtOnce)
{
    CComPtr<ITestObject> object = Create();
    ASSERT_TRUE(object);
    const LONG pid = ServerPid(object);
    CComPtr<CKillingPeer> peer(new CKillingPeer(pid));
    peer->Release();
    // The server waits in its call to the peer when the peer kills it.
    BSTR answer = nullptr;
    EXPECT_EQ(object->Relay(peer, &answer), RPC_S_SERVER_UNAVAILABLE_HR);
    EXPECT_LT(Clock::now() - peer->KilledAt(), kPrompt);
    EXPECT_EQ(answer, nullptr);
    EXPECT_TRUE(WaitUntilGone(pid));
}

TEST_F(LocalServerTest, AServerProgramThatEndsBeforeRegisteringFailsTheActivationAtOnce)
{
    ASSERT_EQ(RegisterServer(CLSID_VanishingServer, "/bin/true"), S_OK);
    const auto started = Clock::now();
    CComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(CLSID_VanishingServer, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                               reinterpret_cast<void **>(&object)),
              CO_E_SERVER_EXEC_FAILURE);
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(ServerStartTimeoutMs()) / 2);
}

TEST_F(LocalServerTest, AnActivationServesWhatOtherThreadsSendToItsThreadWhileTheServerStarts)
{
    // The started server registers only once the message sent to this thread was handled.
    const std::string fifo = StateRootPath() + "/hold";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    setenv("QX_COM_TEST_HOLD_FIFO", fifo.c_str(), 1);
    const HWND window = MakeThreadWindow();
    std::atomic<DWORD> handledOn = 0;
    HANDLE sender = StartThread([&] {
        RunOnWindowThread(window, [&] {
            handledOn = GetCurrentThreadId();
            const int fd = open(fifo.c_str(), O_WRONLY);
            [[maybe_unused]] const auto written = write(fd, "x", 1);
            close(fd);
            return LRESULT(1);
        });
    });
    CComPtr<ITestObject> object = Create();
    unsetenv("QX_COM_TEST_HOLD_FIFO");
    EXPECT_TRUE(object);
    EXPECT_EQ(handledOn.load(), GetCurrentThreadId());
    EXPECT_EQ(WaitForSingleObject(sender, INFINITE), WAIT_OBJECT_0);
    CloseHandle(sender);
    DestroyWindow(window);
}

TEST_F(LocalServerTest, ServerEndsWhenItsLastClientReleasesTheObject)
{
    CComPtr<ITestObject> object = Create();
    ASSERT_TRUE(object);
    CComPtr<ITestObject> another = Create();
    const LONG pid = ServerPid(object);
    object.Release();
    // A call through the other reference goes after the release on the same connection: once it
    // is answered, the server has taken the release and still serves.
    LONG sum = 0;
    EXPECT_EQ(another->Add(1, 2, &sum), S_OK);
    EXPECT_FALSE(ProcessGone(pid));
    another.Release();
    EXPECT_TRUE(WaitUntilGone(pid));
}

TEST_F(LocalServerTest, ServerEndsWhenItsLastClientProcessEnds)
{
    std::string line;
    const pid_t client = StartClient("-HoldClient", line);
    ASSERT_GT(client, 0);
    ASSERT_FALSE(line.empty());
    const LONG pid = std::stol(line);
    EXPECT_FALSE(ProcessGone(pid));
    kill(client, SIGKILL);
    waitpid(client, nullptr, 0);
    EXPECT_TRUE(WaitUntilGone(pid));
}

} // namespace
