// The session-bus transport of the COM layer (see LocalServer.h). Requests are sent from the
// calling thread and replies from the thread that ran the call. A bus thread per process reads
// the bus and writes what the others could not write at once; a single-threaded apartment's
// thread also reads the bus itself while idle in its message loop or while it waits for a
// reply, so that neither a call nor its reply waits for another thread to wake. Calls into
// objects are handed to the objects' apartments, and callers wait for replies while serving
// their own apartment.

#include "platform/com/LocalServer.h"

#include "platform/com/Apartment.h"
#include "platform/com/BusFaultLog.h"
#include "platform/com/BusReaders.h"
#include "platform/com/BusWire.h"
#include "platform/com/CarriedProperties.h"
#include "platform/com/CoApi.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/RemoteConnections.h"
#include "platform/registry/Registry.h"
#include "platform/sync/Process.h"
#include "platform/ui/AsyncSelect.h"
#include "platform/ui/ThreadMessageQueue.h"

#include <sdbus-c++/sdbus-c++.h>
#include <systemd/sd-bus.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

namespace {

constexpr const char *kInterface = "org.qx.Com";
constexpr const char *kObjectPath = "/org/qx/Com";
// Set while a waiting caller dispatches bus input (CBusTransport::WaitOnBus).
thread_local bool t_dispatching = false;

// The references to objects of the caller's process that a thread lets go while it ends an
// incoming call (proxies of the call's arguments): they go back in the call's reply instead of
// a message each, so passing an object costs no message more than the call.
struct SReleasesInReply {
    const std::string &caller; // the calling process's bus name
    std::vector<std::string> paths;
};
thread_local SReleasesInReply *t_releasesInReply = nullptr;

// The bus name of the process whose call this thread runs now (null: none, or this process's).
thread_local const std::string *t_caller = nullptr;

// How long the bus keeps a request's reply handler: past every caller's bound (kLongestCallBoundMs
// at most), so that a reply the caller no longer waits for finds it and is dropped there.
constexpr std::uint64_t kReplySlotTimeoutUs = 2 * 24ull * 3600 * 1000 * 1000;

// The sd-bus message under an sdbus-c++ message. The payload, a byte array, is appended and read
// through it in one piece, where sdbus-c++ would move it one byte at a time.
class CRawMessage : public sdbus::Message {
public:
    static sd_bus_message *Of(const sdbus::Message &message)
    {
        return static_cast<sd_bus_message *>(message.*(&CRawMessage::msg_));
    }
};

void AppendBytes(const sdbus::Message &message, const std::vector<std::uint8_t> &bytes)
{
    if (sd_bus_message_append_array(CRawMessage::Of(message), 'y', bytes.data(), bytes.size()) < 0)
        throw sdbus::Error("org.qx.Com.Marshal", "the payload cannot be appended");
}

// False when the payload is missing or larger than any message of the wire may be (it is then
// not copied).
bool ReadBytes(sd_bus_message *message, std::vector<std::uint8_t> &bytes)
{
    const void *data = nullptr;
    std::size_t size = 0;
    if (sd_bus_message_read_array(message, 'y', &data, &size) < 0 || size > kMaxBusMessageBytes)
        return false;
    const auto *first = static_cast<const std::uint8_t *>(data);
    bytes.assign(first, first + size);
    return true;
}

// A request on its way to `peer` (a unique bus name): its reply completes `completion` and leaves
// its payload in `answer`, unless the peer's leaving the bus settled it first. `blindOf` counts
// it among the calls whose caller reads nothing of the bus while it waits. `id` names it to its
// reply handler, which finds it among the transport's pending calls.
struct SPendingCall {
    SPendingCall(std::string to, CBusReaders *blind, std::uint64_t number = 0)
        : id(number), peer(std::move(to)), blindOf(blind)
    {
    }

    const std::uint64_t id;
    const std::string peer;
    CBusReaders *const blindOf;
    std::shared_ptr<CCompletion> completion = CCompletion::ForCaller();
    std::vector<std::uint8_t> answer;
    std::atomic<bool> settled{false};

    // True for the first of the reply and the peer's end, which alone may touch `answer`.
    bool Settle()
    {
        if (settled.exchange(true))
            return false;
        if (blindOf)
            blindOf->EndBlindCall();
        return true;
    }
};

struct SExport {
    CComPtr<IUnknown> object;
    std::shared_ptr<CApartment> owner;
    std::map<std::string, ULONG> references; // per client bus name
    ULONG total = 0;
};

class CBusChannel;

class CBusTransport {
public:
    static CBusTransport *Instance();
    // The transport when this process has made one, else null (never makes one).
    static CBusTransport *Existing() { return s_existing.load(); }

    const std::string &UniqueName() const { return m_uniqueName; }

    // Sends one request from the calling thread; the bus thread receives the reply. The call
    // fails with RPC_S_SERVER_UNAVAILABLE_HR as soon as its destination leaves the bus, and at
    // once with E_INVALIDARG, unsent, when the request went beyond the wire's bounds.
    std::shared_ptr<SPendingCall> Begin(const std::string &destination, const std::string &operation,
                                        const CBusWriter &request);
    // Waits for the end of a begun call, serving the caller's apartment meanwhile, at most until
    // `deadline`: then RPC_E_TIMEOUT, unless its end came meanwhile. With `giveUp` the call is
    // then given up (GiveUp); without, the caller may wait for it again.
    HRESULT End(SPendingCall &pending, const std::string &operation, CCompletion::Clock::time_point deadline,
                bool giveUp = true);
    // Gives up a call whose answer did not come in time, unless its end has come meanwhile: its
    // answer will be dropped, and its waiters get RPC_E_TIMEOUT.
    void GiveUp(SPendingCall &pending, const std::string &operation);
    // Sends one request and waits for the reply, at most CallTimeoutMs().
    HRESULT Call(const std::string &destination, const std::string &operation, const CBusWriter &request,
                 std::vector<std::uint8_t> &reply);
    // A request without a reply (reference releases).
    void Send(const std::string &destination, const std::string &operation, std::vector<std::uint8_t> request);

    // A reference for `peer` to `object`; with `carry`, it carries the object's property values
    // when the object has some and lives in the calling thread's apartment (CarriedProperties.h).
    SObjectReference Export(IUnknown *object, const std::string &peer, bool carry = false);
    // A proxy for the reference. Carried values are taken only with `carrying`, which receives
    // the channels that hold them, so that they can let them go when the call ends.
    IUnknown *Import(const SObjectReference &reference, REFIID iid,
                     std::vector<std::shared_ptr<CBusChannel>> *carrying = nullptr);
    void ReleaseExport(const std::string &path, const std::string &peer, bool allOfPeer);
    // `peer`, which holds the object of `path`, dropped it as its sink: the object hears it on its
    // own thread (ISinkDropped).
    void TellSinkDropped(const std::string &path, const std::string &peer);
    // The apartment ends: its objects are no longer reachable from other processes.
    void DisconnectApartment(CApartment *apartment);

    HRESULT Announce(REFCLSID clsid);
    void Withdraw(REFCLSID clsid);
    // The unique name that owns `name` ("" when none).
    std::string NameOwner(const std::string &name);
    // Completes `completion` at the next change of the owner of `name` (on whichever thread
    // dispatches the bus's signal).
    void WatchName(const std::string &name, const std::shared_ptr<CCompletion> &completion);
    // The reply handler of a request (on the thread that reads the bus); `held` is the request's.
    static int OnReply(sd_bus_message *reply, void *held, sd_bus_error *error);

    // Runs `task` on the bus thread; once the bus has gone, runs `abandon` instead.
    void Post(std::function<void()> task, std::function<void()> abandon = {});
    // The wait of an apartment's thread for a reply (CApartment::SetWaitHook): it reads the bus
    // itself, so that its reply reaches it without waking the bus thread first. Returns when
    // `wakeFd` or `messageFd` is readable (which of them, as CApartment::WaitHook says) or after
    // it has read and dispatched bus input; CApartment::kHookCannotWait at once once the bus has
    // gone.
    int WaitOnBus(int wakeFd, int messageFd, int timeoutMs);
    // Bus input read and dispatched on the calling thread; false when there was none.
    bool DispatchPending();
    // No message read from the bus waits to be dispatched: any input still to come shows on the
    // connection's descriptor.
    bool NothingReadWaits() const;
    int Descriptor() const { return m_descriptor; }
    // A message loop's wait (CThreadMessageQueue::SSocketWaitWatcher): one that polls the bus's
    // input makes its thread a reader until it ends.
    bool LoopWaitBegins(const std::vector<pollfd> &fds);
    void LoopWaitEnds() { m_readers.Leave(); }

private:
    static inline std::atomic<CBusTransport *> s_existing{nullptr};

    CBusTransport();
    void Loop();
    // Runs the posted tasks; false when there was none.
    bool RunTasks();
    template <class R> R OnBusThread(std::function<R()> task);
    void OnRequest(sdbus::MethodCall call);
    void OnNameOwnerChanged(sdbus::Signal &signal);
    // `peer` left the bus: every call waiting for its reply fails now.
    void FailCallsTo(const std::string &peer);
    void Forget(const SPendingCall *pending);
    // Takes the call of `id` out of the pending ones; null when it is no longer there.
    std::shared_ptr<SPendingCall> Take(std::uint64_t id);
    // A request "Call" of `operation` with its payload to `destination`.
    sdbus::MethodCall NewRequest(const std::string &destination, const std::string &operation,
                                 const std::vector<std::uint8_t> &payload);
    // Sends the reply to `call` from the calling thread; an answer beyond the wire's bounds goes
    // as E_INVALIDARG instead (HandleInvoke's answers, the only ones that can grow, never do).
    void Reply(const sdbus::MethodCall &call, const CBusWriter &answer);
    // Output sent from another thread that the bus could not take at once waits in the
    // connection's queue: the bus thread is woken to write it.
    void WakeIfOutputWaits();
    void Wake();

    // Each answers the request and returns true, or returns false, having answered nothing, when
    // the request is malformed.
    bool HandleCreate(sdbus::MethodCall call, CBusReader &reader);
    // `carrying` receives the channels of arguments that carry values as the reader reads them.
    bool HandleInvoke(sdbus::MethodCall call, CBusReader &reader,
                      std::vector<std::shared_ptr<CBusChannel>> &carrying);
    bool HandleQueryInterface(sdbus::MethodCall call, CBusReader &reader);
    // Answers a malformed request at once with E_INVALIDARG and logs it with its sender.
    void RefuseMalformed(const sdbus::MethodCall &call, const std::string &operation);

    std::unique_ptr<sdbus::IConnection> m_connection;
    std::unique_ptr<sdbus::IObject> m_object;
    std::unique_ptr<sdbus::IProxy> m_busProxy;
    std::string m_uniqueName;
    int m_descriptor = -1;
    int m_wakeFd = -1;
    CBusReaders m_readers;
    std::mutex m_taskLock;
    std::deque<std::pair<std::function<void()>, std::function<void()>>> m_tasks;
    std::atomic<bool> m_dead{false}; // set under m_taskLock; read without it
    std::thread::id m_busThread;

    std::mutex m_waitLock; // the two below
    // The calls sent and not yet settled, by id. A reply handler is handed only the id: when the
    // bus ends, sd-bus answers every call still waiting while the thread that sent the last one
    // may be failing it too, and whichever comes first takes it out of here (it is settled once).
    std::unordered_map<std::uint64_t, std::shared_ptr<SPendingCall>> m_pending;
    std::atomic<std::uint64_t> m_nextCall{1};
    std::multimap<std::string, std::weak_ptr<CCompletion>> m_nameWatches;

    std::mutex m_exportLock;
    std::map<std::string, SExport> m_exports;
    std::unordered_map<IUnknown *, std::string> m_pathOf;
    ULONG m_nextObject = 0;
    std::map<std::string, std::shared_ptr<CApartment>> m_classApartments; // by bus name
};

// A proxy's way to an object of another process; holds one reference of this process on it.
class CBusChannel final : public IRpcChannel, public std::enable_shared_from_this<CBusChannel> {
public:
    CBusChannel(CBusTransport &transport, SObjectReference reference)
        : m_transport(transport), m_reference(std::move(reference))
    {
    }
    ~CBusChannel() override
    {
        if (t_releasesInReply && t_releasesInReply->caller == m_reference.busName) {
            t_releasesInReply->paths.push_back(m_reference.path);
            return;
        }
        CBusWriter writer({});
        writer.Text(m_reference.path);
        m_transport.Send(m_reference.busName, "release", std::move(writer.Bytes()));
    }

    HRESULT Invoke(REFIID iid, DISPID dispid, WORD flags, DISPPARAMS *params, VARIANT *result,
                   UINT *argError) override;
    CallEnd Start(REFIID iid, DISPID dispid, WORD flags, DISPPARAMS *params) override;
    CallEnd StartUntil(REFIID iid, DISPID dispid, WORD flags, DISPPARAMS *params, Clock::time_point bound) override;
    HRESULT QueryInterface(REFIID iid, void **object) override;
    void TellSinkDropped() override
    {
        CBusWriter writer({});
        writer.Text(m_reference.path);
        m_transport.Send(m_reference.busName, "dropped", std::move(writer.Bytes()));
    }

    // Takes the values a reference carried in (CarriedProperties.h), until LetCarriedValuesGo.
    void HoldCarriedValues(std::shared_ptr<const SCarriedValues> carried);
    void LetCarriedValuesGo();

private:
    // A call Start began. Its end may be waited for again after a deadline that came first (a
    // caller that looks at other things between waits); once the last copy of its end goes, a
    // call whose caller waited for it in vain is given up.
    struct SStartedCall {
        SStartedCall(std::shared_ptr<CBusChannel> owner, std::shared_ptr<SPendingCall> begun)
            : channel(std::move(owner)), pending(std::move(begun))
        {
        }
        ~SStartedCall();
        SStartedCall(const SStartedCall &) = delete;
        SStartedCall &operator=(const SStartedCall &) = delete;

        const std::shared_ptr<CBusChannel> channel;
        const std::shared_ptr<SPendingCall> pending;
        std::atomic<bool> waitedInVain{false};
    };

    // A property read answered from the carried values: false when none answers it (a call
    // that is not a read lets the values go).
    bool AnswerFromCarried(REFIID iid, DISPID dispid, WORD flags, const DISPPARAMS *params, VARIANT *result);
    CBusWriter InvokeRequest(REFIID iid, DISPID dispid, WORD flags, const DISPPARAMS *params, bool wantResult);
    HRESULT InvokeResult(const std::vector<std::uint8_t> &reply, const DISPPARAMS *params, VARIANT *result,
                         UINT *argError);
    CBusWriter Writer()
    {
        return CBusWriter(
            [this](IUnknown *object) { return m_transport.Export(object, m_reference.busName, true); });
    }

    CBusTransport &m_transport;
    const SObjectReference m_reference;
    std::mutex m_carriedLock; // the two below
    std::shared_ptr<const SCarriedValues> m_carried;
    // The interface of values once carried: the object answers for it (a query for it needs no
    // crossing, for as long as the channel lives).
    std::optional<IID> m_carriedInterface;
};

std::string HexOf(REFGUID guid)
{
    std::string hex;
    for (char c : GuidToString(guid))
        if (std::isxdigit(static_cast<unsigned char>(c)))
            hex += c;
    return hex;
}

// An argument the callee writes back: a BYREF one, except a reference to a VARIANT, which
// travels as the value it holds.
bool IsOutArgument(const VARIANT &argument)
{
    return (argument.vt & VT_BYREF) && argument.vt != (VT_BYREF | VT_VARIANT);
}

// Interface and class ids travel as their 16 bytes.
static_assert(sizeof(GUID) == 4 * sizeof(std::uint32_t));

void WriteGuid(CBusWriter &writer, REFGUID guid)
{
    std::uint32_t words[4];
    std::memcpy(words, &guid, sizeof words);
    for (const std::uint32_t word : words)
        writer.U32(word);
}

bool ReadGuid(CBusReader &reader, GUID &guid)
{
    std::uint32_t words[4];
    for (std::uint32_t &word : words)
        if (!reader.U32(word))
            return false;
    std::memcpy(&guid, words, sizeof guid);
    return true;
}

void WriteHr(CBusWriter &writer, HRESULT hr) { writer.U32(static_cast<std::uint32_t>(hr)); }

bool ReadHr(CBusReader &reader, HRESULT &hr)
{
    std::uint32_t value = 0;
    const bool ok = reader.U32(value);
    hr = static_cast<HRESULT>(value);
    return ok;
}

CBusTransport::CBusTransport()
{
    m_connection = sdbus::createSessionBusConnection();
    m_uniqueName = m_connection->getUniqueName();
    m_descriptor = m_connection->getEventLoopPollData().fd;
    m_object = sdbus::createObject(*m_connection, kObjectPath);
    m_object->registerMethod(kInterface, "Call", "say", "ay", [this](sdbus::MethodCall call) { OnRequest(call); });
    m_object->finishRegistration();
    m_busProxy = sdbus::createProxy(*m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    m_busProxy->registerSignalHandler("org.freedesktop.DBus", "NameOwnerChanged",
                                      [this](sdbus::Signal &signal) { OnNameOwnerChanged(signal); });
    m_busProxy->finishRegistration();
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The bus thread lives as long as the process (the connection is process-wide).
    std::thread loop([this] { Loop(); });
    m_busThread = loop.get_id();
    loop.detach();
}

CBusTransport *CBusTransport::Instance()
{
    static CBusTransport *const transport = [] {
        try {
            auto *made = new CBusTransport();
            s_existing = made;
            return made;
        } catch (const sdbus::Error &) {
            return static_cast<CBusTransport *>(nullptr);
        }
    }();
    return transport;
}

void CBusTransport::Post(std::function<void()> task, std::function<void()> abandon)
{
    {
        std::unique_lock lock(m_taskLock);
        if (m_dead) {
            lock.unlock();
            if (abandon)
                abandon();
            return;
        }
        m_tasks.emplace_back(std::move(task), std::move(abandon));
    }
    Wake();
}

void CBusTransport::Wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_wakeFd, &one, sizeof one);
}

void CBusTransport::WakeIfOutputWaits()
{
    if (std::this_thread::get_id() != m_busThread && (m_connection->getEventLoopPollData().events & POLLOUT))
        Wake();
}

bool CBusTransport::RunTasks()
{
    for (bool ran = false;; ran = true) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_taskLock);
            if (m_tasks.empty())
                return ran;
            task = std::move(m_tasks.front().first);
            m_tasks.pop_front();
        }
        try {
            task();
        } catch (const sdbus::Error &) {
        }
    }
}

void CBusTransport::Loop()
{
    try {
        bool askOutput = true; // the first pass looks for output as a wake-up's does
        while (true) {
            // A task's call that waits for its reply keeps what else it reads for dispatching,
            // where no descriptor shows it; output that waits is written here, and writing may
            // read too.
            const bool ranTasks = RunTasks();
            // Output that another thread could not write at once comes with a wake-up
            // (WakeIfOutputWaits), and is written on here, turn after turn, until all of it is
            // out, whoever reads the input meanwhile: the connection is asked about it only then,
            // so that a grace's end, while a reader keeps the input, costs no more than taking it.
            const bool outputWaits = askOutput && (m_connection->getEventLoopPollData().events & POLLOUT);
            const bool reads = m_readers.BusThreadReads() || ranTasks || outputWaits;
            if (reads)
                while (m_connection->processPendingRequest()) {
                }
            // While another thread reads, only the bus's end is watched here (poll reports it
            // whatever is asked).
            pollfd fds[3] = {
                {m_descriptor, 0, 0}, {m_wakeFd, POLLIN, 0}, {m_readers.GraceDescriptor(), POLLIN, 0}};
            int timeoutMs = -1;
            if (reads) {
                const auto data = m_connection->getEventLoopPollData();
                fds[0].events = data.events;
                timeoutMs = data.getPollTimeout();
            }
            ::poll(fds, reads ? 2 : 3, timeoutMs);
            if (fds[0].revents & (POLLHUP | POLLERR))
                throw sdbus::Error("org.qx.Com.Disconnected", "the bus connection ended");
            std::uint64_t count = 0;
            const bool woken = fds[1].revents != 0;
            if (woken)
                [[maybe_unused]] auto read = ::read(m_wakeFd, &count, sizeof count);
            askOutput = woken || (fds[0].events & POLLOUT);
            if (fds[2].revents)
                m_readers.TakeGraceEnd();
        }
    } catch (const sdbus::Error &) {
        // The bus has gone: waiting callers fail, nothing can reach this process any more, and a
        // server ends.
        decltype(m_tasks) abandoned;
        {
            std::lock_guard lock(m_taskLock);
            m_dead = true;
            abandoned.swap(m_tasks);
        }
        for (auto &task : abandoned)
            if (task.second)
                task.second();
        ReportBusFault("The session bus connection ended: no client can reach this process any more.");
        CoServerProcessUnreachable();
    }
}

bool CBusTransport::DispatchPending()
{
    struct SDispatching {
        SDispatching() { t_dispatching = true; }
        ~SDispatching() { t_dispatching = false; }
    } dispatching;
    bool dispatched = false;
    while (m_connection->processPendingRequest()) {
        dispatched = true;
        // Once nothing read waits for dispatching, whatever else came shows on the descriptor to
        // the next thread that polls it: trying another read here would only find it empty.
        if (NothingReadWaits())
            break;
    }
    return dispatched;
}

bool CBusTransport::NothingReadWaits() const
{
    // The connection asks for input only while the messages it has read are all dispatched (it
    // reads one message at a time, never beyond it).
    return m_connection->getEventLoopPollData().events & POLLIN;
}

int CBusTransport::WaitOnBus(int wakeFd, int messageFd, int timeoutMs)
{
    if (m_dead)
        return CApartment::kHookCannotWait;
    // The bus thread leaves the input to this thread meanwhile.
    struct SReading {
        CBusReaders &readers;
        explicit SReading(CBusReaders &r) : readers(r) { readers.Enter(); }
        ~SReading() { readers.Leave(); }
    } reading(m_readers);
    try {
        // Input read before (by any thread) and not yet dispatched shows on no descriptor; what
        // it brings may be what the caller waits for. Anything else shows on the descriptor.
        const short events = m_connection->getEventLoopPollData().events;
        if (!(events & POLLIN) && DispatchPending())
            return 0;
        // Output the connection could not write at once (this thread's request, or the answers it
        // gave meanwhile) is written on while it waits: its reply may depend on it.
        const short bus = POLLIN | (events & POLLOUT);
        pollfd fds[3] = {{wakeFd, POLLIN, 0}, {messageFd, POLLIN, 0}, {Descriptor(), bus, 0}};
        ::poll(fds, 3, timeoutMs);
        if (fds[2].revents & (POLLIN | POLLOUT))
            DispatchPending();
        return (fds[0].revents ? CApartment::kWakeReadable : 0) | (fds[1].revents ? CApartment::kMessagesReadable : 0);
    } catch (const sdbus::Error &) {
        return CApartment::kHookCannotWait; // the bus has gone; the bus thread fails what waits on it
    }
}

bool CBusTransport::LoopWaitBegins(const std::vector<pollfd> &fds)
{
    const bool polls = std::any_of(fds.begin(), fds.end(), [this](const pollfd &entry) {
        return entry.fd == m_descriptor && (entry.events & POLLIN);
    });
    if (polls)
        m_readers.Enter();
    return polls;
}

template <class R> R CBusTransport::OnBusThread(std::function<R()> task)
{
    if (std::this_thread::get_id() == m_busThread)
        return task();
    auto done = std::make_shared<std::promise<R>>();
    auto future = done->get_future();
    Post(
        [task, done] {
            try {
                done->set_value(task());
            } catch (...) {
                done->set_value(R{});
            }
        },
        [done] { done->set_value(R{}); });
    return future.get();
}

sdbus::MethodCall CBusTransport::NewRequest(const std::string &destination, const std::string &operation,
                                            const std::vector<std::uint8_t> &payload)
{
    // The proxy lives only while the request is made: a proxy kept per peer would stay after the
    // peer has left the bus, one for every client that ever connected, and making one costs far
    // less than the message.
    auto call = sdbus::createProxy(*m_connection, destination, kObjectPath)->createMethodCall(kInterface, "Call");
    call << operation;
    AppendBytes(call, payload);
    return call;
}

std::shared_ptr<SPendingCall> CBusTransport::Begin(const std::string &destination,
                                                   const std::string &operation, const CBusWriter &request)
{
    if (!request.WithinBounds()) {
        // Its receiver would refuse it; sent, it could only fill the bus's queues.
        ReportBusFault("A \"" + operation + "\" request to " + destination +
                       " was not sent: it holds more than a bus message may carry (" +
                       std::to_string(kMaxBusMessageBytes) + " bytes, texts of " +
                       std::to_string(kMaxBusStringLength) + " characters).");
        auto refused = std::make_shared<SPendingCall>(destination, nullptr);
        refused->Settle();
        refused->completion->Complete(E_INVALIDARG);
        return refused;
    }
    // A thread of a single-threaded apartment reads the bus while it waits (WaitOnBus); any
    // other caller needs the bus thread to read its reply.
    const auto apartment = CApartment::Current();
    const bool blind = !apartment || apartment->IsMultithreaded();
    auto pending = std::make_shared<SPendingCall>(destination, blind ? &m_readers : nullptr, m_nextCall++);
    if (blind && m_readers.StartBlindCall())
        Wake();
    const bool dead = m_dead;
    // Listed before it is sent: a peer that ends from then on fails it through FailCallsTo, and
    // the bus refuses a call to a peer that has already gone.
    {
        std::lock_guard lock(m_waitLock);
        m_pending.emplace(pending->id, pending);
    }
    try {
        if (dead)
            throw sdbus::Error("org.qx.Com.Disconnected", "the bus connection ended");
        auto call = NewRequest(destination, operation, request.Bytes());
        call.send(reinterpret_cast<void *>(&OnReply), reinterpret_cast<void *>(static_cast<std::uintptr_t>(pending->id)),
                  kReplySlotTimeoutUs, sdbus::floating_slot);
        WakeIfOutputWaits();
    } catch (const sdbus::Error &) {
        Forget(pending.get());
        if (pending->Settle())
            pending->completion->Complete(RPC_S_SERVER_UNAVAILABLE_HR);
    }
    return pending;
}

int CBusTransport::OnReply(sd_bus_message *reply, void *id, sd_bus_error *)
{
    CBusTransport *transport = Existing();
    // Gone already: given up, failed by its peer's end or by its send.
    const std::shared_ptr<SPendingCall> pending =
        transport ? transport->Take(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(id))) : nullptr;
    if (!pending || !pending->Settle())
        return 0;
    const bool answered = !sd_bus_message_is_method_error(reply, nullptr) && ReadBytes(reply, pending->answer);
    pending->completion->Complete(answered ? S_OK : RPC_S_SERVER_UNAVAILABLE_HR);
    return 0;
}

void CBusTransport::Forget(const SPendingCall *pending)
{
    std::lock_guard lock(m_waitLock);
    m_pending.erase(pending->id);
}

std::shared_ptr<SPendingCall> CBusTransport::Take(std::uint64_t id)
{
    std::lock_guard lock(m_waitLock);
    const auto found = m_pending.find(id);
    if (found == m_pending.end())
        return nullptr;
    std::shared_ptr<SPendingCall> pending = std::move(found->second);
    m_pending.erase(found);
    return pending;
}

void CBusTransport::FailCallsTo(const std::string &peer)
{
    std::vector<std::shared_ptr<SPendingCall>> failed;
    {
        std::lock_guard lock(m_waitLock);
        for (auto entry = m_pending.begin(); entry != m_pending.end();) {
            if (entry->second->peer != peer) {
                ++entry;
                continue;
            }
            failed.push_back(std::move(entry->second));
            entry = m_pending.erase(entry);
        }
    }
    for (const auto &pending : failed)
        if (pending->Settle())
            pending->completion->Complete(RPC_S_SERVER_UNAVAILABLE_HR);
}

void CBusTransport::WatchName(const std::string &name, const std::shared_ptr<CCompletion> &completion)
{
    std::lock_guard lock(m_waitLock);
    // Watches whose waiter has gone by (an activation that ended otherwise) go here.
    const auto [first, last] = m_nameWatches.equal_range(name);
    for (auto watch = first; watch != last;)
        watch = watch->second.expired() ? m_nameWatches.erase(watch) : std::next(watch);
    m_nameWatches.emplace(name, completion);
}

HRESULT CBusTransport::End(SPendingCall &pending, const std::string &operation,
                           CCompletion::Clock::time_point deadline, bool giveUp)
{
    if (!pending.completion->WaitUntil(deadline)) {
        if (!giveUp)
            return RPC_E_TIMEOUT;
        GiveUp(pending, operation);
        // When its reply or its peer's end has just settled it, that completes it now.
        pending.completion->Wait();
    }
    return pending.completion->Result();
}

void CBusTransport::GiveUp(SPendingCall &pending, const std::string &operation)
{
    if (!pending.Settle())
        return;
    Forget(&pending);
    ReportBusFault("A \"" + operation + "\" request to " + pending.peer +
                   " was given up: its answer did not come in time.");
    pending.completion->Complete(RPC_E_TIMEOUT);
}

HRESULT CBusTransport::Call(const std::string &destination, const std::string &operation,
                            const CBusWriter &request, std::vector<std::uint8_t> &reply)
{
    const auto deadline = CCompletion::Clock::now() + std::chrono::milliseconds(CallTimeoutMs());
    const auto pending = Begin(destination, operation, request);
    const HRESULT hr = End(*pending, operation, deadline);
    if (SUCCEEDED(hr))
        reply = std::move(pending->answer);
    return hr;
}

void CBusTransport::Send(const std::string &destination, const std::string &operation,
                         std::vector<std::uint8_t> request)
{
    // Sent from the calling thread, as a request is: handing it to the bus thread would wake
    // that thread for every reference let go.
    if (m_dead)
        return; // nothing reaches the peer any more, nor needs to
    try {
        auto call = NewRequest(destination, operation, request);
        call.dontExpectReply();
        call.send(0);
        WakeIfOutputWaits();
    } catch (const sdbus::Error &) {
        // The bus has gone: the peer learns of this process's end from the bus.
    }
}

void CBusTransport::Reply(const sdbus::MethodCall &call, const CBusWriter &answer)
{
    if (!answer.WithinBounds()) {
        CBusWriter refusal({});
        WriteHr(refusal, E_INVALIDARG);
        refusal.Variant(VARIANT());
        return Reply(call, refusal);
    }
    try {
        auto reply = call.createReply();
        AppendBytes(reply, answer.Bytes());
        reply.send();
        WakeIfOutputWaits();
    } catch (const sdbus::Error &) {
        // The bus has gone: the caller learns that from its own connection.
    }
}

SObjectReference CBusTransport::Export(IUnknown *object, const std::string &peer, bool carry)
{
    CComPtr<IUnknown> identity;
    object->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity));
    bool first = false;
    bool own = false; // the object lives in the calling thread's apartment
    std::string path;
    // A thread outside any apartment (a pooled thread of the multithreaded one) counts as of the
    // multithreaded apartment.
    const auto current = CApartment::Current() ? CApartment::Current() : CApartment::Multithreaded();
    {
        std::lock_guard lock(m_exportLock);
        auto known = m_pathOf.find(identity.p());
        if (known == m_pathOf.end()) {
            path = "/o/" + std::to_string(++m_nextObject);
            m_exports[path] = SExport{identity, current, {}, 0};
            m_pathOf[identity.p()] = path;
        } else {
            path = known->second;
        }
        SExport &entry = m_exports[path];
        own = entry.owner == current;
        ++entry.references[peer];
        first = entry.total++ == 0;
    }
    if (first)
        CoAddRefServerProcess();
    return {m_uniqueName, path, carry && own ? ReadCarriedValues(identity) : nullptr};
}

void CBusTransport::ReleaseExport(const std::string &path, const std::string &peer, bool allOfPeer)
{
    SExport dropped;
    {
        std::lock_guard lock(m_exportLock);
        const auto found = m_exports.find(path);
        if (found == m_exports.end())
            return;
        auto held = found->second.references.find(peer);
        if (held == found->second.references.end())
            return;
        const ULONG count = allOfPeer ? held->second : 1;
        held->second -= count;
        found->second.total -= count;
        if (held->second == 0)
            found->second.references.erase(held);
        if (found->second.total > 0)
            return;
        dropped = std::move(found->second);
        m_pathOf.erase(dropped.object.p());
        m_exports.erase(found);
    }
    // The object's last reference of this transport goes on its own thread; a waiting caller that
    // dispatches bus input queues it, as the release may make calls of its own.
    IUnknown *object = dropped.object.Detach();
    if (!t_dispatching || dropped.owner->IsMultithreaded() ||
        !dropped.owner->Post({[object] { object->Release(); }, [object] { object->Release(); }}))
        dropped.owner->ReleaseOnOwner(object);
    CoReleaseServerProcess();
}

void CBusTransport::TellSinkDropped(const std::string &path, const std::string &peer)
{
    CComPtr<IUnknown> object;
    std::shared_ptr<CApartment> owner;
    {
        std::lock_guard lock(m_exportLock);
        const auto found = m_exports.find(path);
        // Only a process that holds the object can have had it as its sink.
        if (found == m_exports.end() || !found->second.references.count(peer))
            return;
        object = found->second.object;
        owner = found->second.owner;
    }
    owner->Post({[object] {
                     CComPtr<ISinkDropped> sink;
                     if (SUCCEEDED(object->QueryInterface(ISinkDropped::Iid, reinterpret_cast<void **>(&sink))))
                         sink->OnSinkDropped();
                 },
                 {}});
}

void CBusTransport::DisconnectApartment(CApartment *apartment)
{
    std::vector<SExport> dropped;
    {
        std::lock_guard lock(m_exportLock);
        for (auto entry = m_exports.begin(); entry != m_exports.end();) {
            if (entry->second.owner.get() != apartment) {
                ++entry;
                continue;
            }
            m_pathOf.erase(entry->second.object.p());
            dropped.push_back(std::move(entry->second));
            entry = m_exports.erase(entry);
        }
    }
    for (auto &entry : dropped) {
        entry.object.Release(); // on the owner thread, which is ending its apartment
        CoReleaseServerProcess();
    }
}

IUnknown *CBusTransport::Import(const SObjectReference &reference, REFIID iid,
                                std::vector<std::shared_ptr<CBusChannel>> *carrying)
{
    auto channel = std::make_shared<CBusChannel>(*this, reference);
    if (carrying && reference.carried) {
        channel->HoldCarriedValues(reference.carried);
        carrying->push_back(channel);
    }
    void *proxy = nullptr;
    if (FAILED(CreateProxy(channel, iid, &proxy)))
        CreateProxy(channel, IID_IDispatch, &proxy);
    return static_cast<IUnknown *>(proxy);
}

void CBusTransport::OnNameOwnerChanged(sdbus::Signal &signal)
{
    std::string name, oldOwner, newOwner;
    signal >> name >> oldOwner >> newOwner;
    std::vector<std::shared_ptr<CCompletion>> watching;
    {
        std::lock_guard lock(m_waitLock);
        const auto [first, last] = m_nameWatches.equal_range(name);
        for (auto watch = first; watch != last; ++watch)
            if (auto completion = watch->second.lock())
                watching.push_back(std::move(completion));
        m_nameWatches.erase(first, last);
    }
    for (const auto &completion : watching)
        completion->Complete(S_OK);
    if (!newOwner.empty() || name.empty() || name[0] != ':')
        return;
    // A peer's connection ended: what waits for its replies fails, and every reference it held
    // goes.
    FailCallsTo(name);
    std::vector<std::string> paths;
    {
        std::lock_guard lock(m_exportLock);
        for (const auto &[path, entry] : m_exports)
            if (entry.references.count(name))
                paths.push_back(path);
    }
    for (const auto &path : paths)
        ReleaseExport(path, name, true);
}

void CBusTransport::OnRequest(sdbus::MethodCall call)
{
    std::string operation;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    call >> operation;
    if (!ReadBytes(CRawMessage::Of(call), *bytes))
        return RefuseMalformed(call, operation);
    const std::string sender = call.getSender();
    // The arguments' proxies that hold carried values, for as long as the call runs.
    std::vector<std::shared_ptr<CBusChannel>> carrying;
    CBusReader reader(*bytes, [&](const SObjectReference &reference, VARTYPE vt) -> IUnknown * {
        // A process passes only objects of its own (a proxy it holds is passed as one of its own):
        // a reference to another bus name is malformed, and would leave a way to it here for good.
        if (reference.busName != sender)
            return nullptr;
        return Import(reference, vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                      operation == "invoke" ? &carrying : nullptr);
    });
    bool wellFormed = false;
    if (operation == "invoke")
        wellFormed = HandleInvoke(call, reader, carrying);
    else if (operation == "create")
        wellFormed = HandleCreate(call, reader);
    else if (operation == "qi")
        wellFormed = HandleQueryInterface(call, reader);
    else if (operation == "release" || operation == "dropped") {
        std::string path;
        wellFormed = reader.Text(path);
        if (wellFormed) {
            if (operation == "release")
                ReleaseExport(path, sender, false);
            else
                TellSinkDropped(path, sender);
        }
    }
    if (!wellFormed)
        RefuseMalformed(call, operation);
}

void CBusTransport::RefuseMalformed(const sdbus::MethodCall &call, const std::string &operation)
{
    // The operation is the sender's text: only a known one is named.
    const bool known = operation == "invoke" || operation == "create" || operation == "qi" || operation == "release" ||
                       operation == "dropped";
    ReportBusFault("A malformed " + (known ? "\"" + operation + "\" request" : std::string("request")) + " from " +
                   call.getSender() + " was refused.");
    if (call.doesntExpectReply())
        return;
    // Every caller reads this answer alike: the result, then an empty value where one is expected.
    CBusWriter writer({});
    WriteHr(writer, E_INVALIDARG);
    writer.Variant(VARIANT());
    Reply(call, writer);
}

bool CBusTransport::HandleCreate(sdbus::MethodCall call, CBusReader &reader)
{
    CLSID clsid;
    IID iid;
    if (!ReadGuid(reader, clsid) || !ReadGuid(reader, iid))
        return false;
    std::shared_ptr<CApartment> apartment;
    {
        std::lock_guard lock(m_exportLock);
        const auto found = m_classApartments.find(LocalServerBusName(clsid));
        if (found != m_classApartments.end())
            apartment = found->second;
    }
    const std::string sender = call.getSender();
    auto create = [this, call, clsid, iid, sender]() {
        CBusWriter writer({});
        CComPtr<IClassFactory> factory;
        CComPtr<IUnknown> registered;
        registered.Attach(FindRegisteredClassObject(clsid, CLSCTX_LOCAL_SERVER));
        HRESULT hr = registered ? registered->QueryInterface(IClassFactory::Iid, reinterpret_cast<void **>(&factory))
                                : CLASS_E_CLASSNOTAVAILABLE;
        CComPtr<IUnknown> object;
        if (SUCCEEDED(hr))
            hr = factory->CreateInstance(nullptr, iid, reinterpret_cast<void **>(&object));
        WriteHr(writer, hr);
        if (SUCCEEDED(hr))
            writer.Text(Export(object, sender).path);
        Reply(call, writer);
    };
    auto refuse = [this, call] {
        CBusWriter writer({});
        WriteHr(writer, CO_E_SERVER_EXEC_FAILURE);
        Reply(call, writer);
    };
    if (!apartment || !apartment->Post({create, refuse}))
        refuse();
    return true;
}

bool CBusTransport::HandleQueryInterface(sdbus::MethodCall call, CBusReader &reader)
{
    std::string path;
    IID iid;
    if (!reader.Text(path) || !ReadGuid(reader, iid))
        return false;
    SExport entry;
    {
        std::lock_guard lock(m_exportLock);
        const auto found = m_exports.find(path);
        if (found != m_exports.end())
            entry = SExport{found->second.object, found->second.owner, {}, 0};
    }
    const std::string sender = call.getSender();
    auto answer = [this, call, entry, iid, sender, path] {
        CComPtr<IUnknown> found;
        HRESULT hr = entry.object ? entry.object->QueryInterface(iid, reinterpret_cast<void **>(&found))
                                  : RPC_E_DISCONNECTED;
        if (SUCCEEDED(hr))
            Export(entry.object, sender); // the new proxy holds a reference of its own
        CBusWriter writer({});
        WriteHr(writer, hr);
        Reply(call, writer);
    };
    auto refuse = [this, call] {
        CBusWriter writer({});
        WriteHr(writer, RPC_E_DISCONNECTED);
        Reply(call, writer);
    };
    if (!entry.owner || !entry.owner->Post({answer, refuse}))
        refuse();
    return true;
}

// One incoming call: its arguments, with storage for the [out] ones.
struct SIncomingCall {
    CComPtr<IUnknown> object;
    IID iid;
    DISPID dispid = 0;
    WORD flags = 0;
    std::vector<VARIANT> arguments; // in DISPPARAMS order
    // Storage of the BYREF arguments, each at its argument's place: made only for a call that
    // has one (most calls have none).
    std::vector<VARIANT> outValues;
    bool wantResult = false;
    std::vector<std::shared_ptr<CBusChannel>> carrying; // arguments' channels with carried values

    // Lets the arguments go (those the callee kept stay): the references to objects of `caller`
    // that this ends, to be released by the reply.
    std::vector<std::string> ReleaseArguments(const std::string &caller)
    {
        SReleasesInReply releases{caller, {}};
        SReleasesInReply *const outer = std::exchange(t_releasesInReply, &releases);
        carrying.clear();
        for (std::size_t i = 0; i < arguments.size(); ++i)
            if (!IsByRef(i))
                VariantClear(&arguments[i]);
        t_releasesInReply = outer;
        return std::move(releases.paths);
    }

    ~SIncomingCall()
    {
        for (std::size_t i = 0; i < arguments.size(); ++i)
            VariantClear(IsByRef(i) ? &outValues[i] : &arguments[i]);
    }

    // Whether the argument points at its own storage in outValues.
    bool IsByRef(std::size_t i) const
    {
        return !outValues.empty() && (arguments[i].vt & VT_BYREF) &&
               arguments[i].byref == &outValues[i].llVal;
    }
};

bool CBusTransport::HandleInvoke(sdbus::MethodCall call, CBusReader &reader,
                                 std::vector<std::shared_ptr<CBusChannel>> &carrying)
{
    auto incoming = std::make_shared<SIncomingCall>();
    std::string path;
    std::uint32_t dispid = 0, flags = 0, count = 0, wantResult = 0;
    if (!reader.Text(path) || !ReadGuid(reader, incoming->iid) || !reader.U32(dispid) || !reader.U32(flags) ||
        !reader.U32(count) || count > 64)
        return false;
    incoming->dispid = static_cast<DISPID>(dispid);
    incoming->flags = static_cast<WORD>(flags);
    incoming->arguments.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t isByRef = 0;
        VARIANT value;
        if (!reader.U32(isByRef) || !reader.Variant(value))
            return false;
        if (isByRef) {
            // The argument points at storage of its own type, which the callee may replace.
            if (incoming->outValues.empty())
                incoming->outValues.resize(count); // never again: the arguments point into it
            incoming->outValues[i] = value;
            VARIANT &storage = incoming->outValues[i];
            VARIANT &argument = incoming->arguments[i];
            argument.vt = VT_BYREF | storage.vt;
            argument.byref = &storage.llVal;
        } else {
            incoming->arguments[i] = value;
        }
    }
    if (!reader.U32(wantResult))
        return false;
    incoming->wantResult = wantResult != 0;
    incoming->carrying = std::move(carrying);
    std::shared_ptr<CApartment> owner;
    {
        std::lock_guard lock(m_exportLock);
        const auto found = m_exports.find(path);
        if (found != m_exports.end()) {
            incoming->object = found->second.object;
            owner = found->second.owner;
        }
    }
    const std::string sender = call.getSender();
    auto run = [this, call, incoming, sender] {
        DISPPARAMS params;
        params.rgvarg = incoming->arguments.empty() ? nullptr : incoming->arguments.data();
        params.cArgs = static_cast<UINT>(incoming->arguments.size());
        VARIANT result;
        UINT argError = 0;
        // A call the callee makes meanwhile may serve another process's call on this thread.
        const std::string *const outerCaller = std::exchange(t_caller, &sender);
        const HRESULT hr = StubInvoke(incoming->object, incoming->iid, incoming->dispid, incoming->flags, &params,
                                      incoming->wantResult ? &result : nullptr, &argError);
        t_caller = outerCaller;
        for (const auto &channel : incoming->carrying)
            channel->LetCarriedValuesGo();
        const std::vector<std::string> released = incoming->ReleaseArguments(sender);
        // The answer without its values when they are more than the caller accepts: the
        // references let go still travel with it.
        const auto answer = [&](HRESULT answered, bool withValues) {
            CBusWriter writer([this, &sender](IUnknown *object) { return Export(object, sender); });
            WriteHr(writer, answered);
            writer.Variant(withValues ? result : VARIANT());
            for (std::size_t i = 0; i < incoming->arguments.size(); ++i)
                if (incoming->IsByRef(i))
                    writer.Variant(withValues ? incoming->outValues[i] : VARIANT());
            writer.U32(argError);
            writer.U32(static_cast<std::uint32_t>(released.size()));
            for (const std::string &path : released)
                writer.Text(path);
            return writer;
        };
        CBusWriter writer = answer(hr, true);
        if (!writer.WithinBounds()) {
            ReportBusFault("The answer to an \"invoke\" request from " + sender +
                           " was not sent: it holds more than a bus message may carry.");
            writer = answer(E_INVALIDARG, false);
        }
        VariantClear(&result);
        Reply(call, writer);
    };
    auto refuse = [this, call] {
        CBusWriter writer({});
        WriteHr(writer, RPC_E_DISCONNECTED);
        writer.Variant(VARIANT());
        Reply(call, writer);
    };
    if (!owner || !owner->Post({run, refuse}))
        refuse();
    return true;
}

namespace {

// Shorts, floats and put-by-reference are in-process shapes (control containers and their
// controls); the wire carries none of them, so the caller learns it before anything is sent.
bool CarriedOnTheBus(WORD flags, const DISPPARAMS *params)
{
    if (flags & DISPATCH_PROPERTYPUTREF)
        return false;
    for (UINT i = 0; params && i < params->cArgs; ++i) {
        const VARTYPE base = params->rgvarg[i].vt & VT_TYPEMASK;
        if (base == VT_I2 || base == VT_R4)
            return false;
    }
    return true;
}

} // namespace

CBusWriter CBusChannel::InvokeRequest(REFIID iid, DISPID dispid, WORD flags, const DISPPARAMS *params,
                                      bool wantResult)
{
    CBusWriter writer = Writer();
    writer.Text(m_reference.path);
    WriteGuid(writer, iid);
    writer.U32(static_cast<std::uint32_t>(dispid));
    writer.U32(flags);
    const UINT count = params ? params->cArgs : 0;
    writer.U32(count);
    for (UINT i = 0; i < count; ++i) {
        writer.U32(IsOutArgument(params->rgvarg[i]) ? 1 : 0);
        writer.Variant(params->rgvarg[i]);
    }
    writer.U32(wantResult ? 1 : 0);
    return writer;
}

HRESULT CBusChannel::InvokeResult(const std::vector<std::uint8_t> &reply, const DISPPARAMS *params,
                                  VARIANT *result, UINT *argError)
{
    CBusReader reader(reply, [this](const SObjectReference &reference, VARTYPE vt) {
        return m_transport.Import(reference, vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown);
    });
    HRESULT hr = S_OK;
    VARIANT value;
    if (!ReadHr(reader, hr) || !reader.Variant(value))
        return RPC_S_SERVER_UNAVAILABLE_HR;
    if (result)
        *result = value;
    else
        VariantClear(&value);
    const UINT count = params ? params->cArgs : 0;
    for (UINT i = 0; i < count; ++i) {
        const VARIANT &argument = params->rgvarg[i];
        if (!IsOutArgument(argument))
            continue;
        VARIANT out;
        if (reader.Variant(out))
            StoreByRef(argument, out);
    }
    std::uint32_t error = 0;
    if (reader.U32(error) && argError)
        *argError = error;
    // The references to objects of this process that the callee let go as the call ended.
    std::uint32_t released = 0;
    if (reader.U32(released))
        for (std::string path; released-- > 0 && reader.Text(path);)
            m_transport.ReleaseExport(path, m_reference.busName, false);
    return hr;
}

void CBusChannel::HoldCarriedValues(std::shared_ptr<const SCarriedValues> carried)
{
    std::lock_guard lock(m_carriedLock);
    m_carriedInterface = carried->iid;
    m_carried = std::move(carried);
}

void CBusChannel::LetCarriedValuesGo()
{
    std::lock_guard lock(m_carriedLock);
    m_carried.reset();
}

bool CBusChannel::AnswerFromCarried(REFIID iid, DISPID dispid, WORD flags, const DISPPARAMS *params,
                                    VARIANT *result)
{
    std::lock_guard lock(m_carriedLock);
    if (!m_carried)
        return false;
    if (!(flags & DISPATCH_PROPERTYGET) || !result || (params && params->cArgs != 0)) {
        m_carried.reset(); // anything but a read may change what the object would answer
        return false;
    }
    if (iid == m_carried->iid)
        for (const auto &[carriedId, value] : m_carried->values)
            if (carriedId == dispid)
                return SUCCEEDED(VariantCopy(result, &value));
    return false;
}

HRESULT CBusChannel::Invoke(REFIID iid, DISPID dispid, WORD flags, DISPPARAMS *params, VARIANT *result,
                            UINT *argError)
{
    if (AnswerFromCarried(iid, dispid, flags, params, result))
        return S_OK;
    if (!CarriedOnTheBus(flags, params))
        return DISP_E_BADVARTYPE;
    // A reference to nowhere has no value to send, nor storage for the one that comes back.
    for (UINT i = 0; params && i < params->cArgs; ++i)
        if ((params->rgvarg[i].vt & VT_BYREF) && !params->rgvarg[i].byref) {
            if (argError)
                *argError = i;
            return DISP_E_TYPEMISMATCH;
        }
    std::vector<std::uint8_t> reply;
    const HRESULT hr = m_transport.Call(m_reference.busName, "invoke",
                                        InvokeRequest(iid, dispid, flags, params, result), reply);
    return FAILED(hr) ? hr : InvokeResult(reply, params, result, argError);
}

IRpcChannel::CallEnd CBusChannel::Start(REFIID iid, DISPID dispid, WORD flags, DISPPARAMS *params)
{
    return StartUntil(iid, dispid, flags, params, Clock::now() + std::chrono::milliseconds(CallTimeoutMs()));
}

IRpcChannel::CallEnd CBusChannel::StartUntil(REFIID iid, DISPID dispid, WORD flags, DISPPARAMS *params,
                                             Clock::time_point bound)
{
    LetCarriedValuesGo();
    if (!CarriedOnTheBus(flags, params) ||
        (params && std::any_of(params->rgvarg, params->rgvarg + params->cArgs, IsOutArgument)))
        return IRpcChannel::Start(iid, dispid, flags, params);
    bound = std::min(bound, Clock::now() + std::chrono::milliseconds(kLongestCallBoundMs));
    auto call = std::make_shared<SStartedCall>(
        shared_from_this(),
        m_transport.Begin(m_reference.busName, "invoke", InvokeRequest(iid, dispid, flags, params, true)));
    return [call, bound](Clock::time_point deadline) {
        CBusChannel &self = *call->channel;
        const bool atBound = deadline >= bound;
        const HRESULT hr = self.m_transport.End(*call->pending, "invoke", std::min(deadline, bound), atBound);
        if (hr == RPC_E_TIMEOUT && !atBound)
            call->waitedInVain = true;
        return FAILED(hr) ? hr : self.InvokeResult(call->pending->answer, nullptr, nullptr, nullptr);
    };
}

CBusChannel::SStartedCall::~SStartedCall()
{
    if (waitedInVain)
        channel->m_transport.GiveUp(*pending, "invoke");
}

HRESULT CBusChannel::QueryInterface(REFIID iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    {
        std::unique_lock lock(m_carriedLock);
        if (m_carriedInterface == iid) {
            lock.unlock();
            // One proxy more on this channel: the object's reference is the channel's.
            return CreateProxy(shared_from_this(), iid, object);
        }
    }
    CBusWriter writer({});
    writer.Text(m_reference.path);
    WriteGuid(writer, iid);
    std::vector<std::uint8_t> reply;
    HRESULT hr = m_transport.Call(m_reference.busName, "qi", writer, reply);
    CBusReader reader(reply, {});
    if (SUCCEEDED(hr) && !ReadHr(reader, hr))
        hr = RPC_S_SERVER_UNAVAILABLE_HR;
    if (FAILED(hr))
        return hr;
    auto channel = std::make_shared<CBusChannel>(m_transport, m_reference);
    if (iid == IConnectionPointContainer::Iid) {
        *object = CreateRemoteConnectionPointContainer(channel);
        return S_OK;
    }
    return CreateProxy(channel, iid, object);
}

std::string CBusTransport::NameOwner(const std::string &name)
{
    return OnBusThread<std::string>([this, name] {
        std::string owner;
        try {
            m_busProxy->callMethod("GetNameOwner").onInterface("org.freedesktop.DBus").withArguments(name).storeResultsTo(owner);
        } catch (const sdbus::Error &) {
        }
        return owner;
    });
}

HRESULT CBusTransport::Announce(REFCLSID clsid)
{
    const std::string name = LocalServerBusName(clsid);
    {
        std::lock_guard lock(m_exportLock);
        m_classApartments[name] = CApartment::Current();
    }
    const std::uint32_t reply = OnBusThread<std::uint32_t>([this, name] {
        std::uint32_t code = 0;
        constexpr std::uint32_t kDoNotQueue = 4;
        m_busProxy->callMethod("RequestName")
            .onInterface("org.freedesktop.DBus")
            .withArguments(name, kDoNotQueue)
            .storeResultsTo(code);
        return code;
    });
    return reply == 1 ? S_OK : CO_E_SERVER_EXEC_FAILURE; // 1: this connection is the primary owner
}

void CBusTransport::Withdraw(REFCLSID clsid)
{
    const std::string name = LocalServerBusName(clsid);
    OnBusThread<bool>([this, name] {
        m_connection->releaseName(name);
        return true;
    });
}

std::string LocalServerProgram(REFCLSID clsid)
{
    HKEY key = nullptr;
    const std::string path = "CLSID\\" + GuidToString(clsid) + "\\LocalServer32";
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    char buffer[4096] = {};
    DWORD size = sizeof buffer - 1;
    const LSTATUS status = RegQueryValueEx(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE *>(buffer), &size);
    RegCloseKey(key);
    std::string program = status == ERROR_SUCCESS ? std::string(buffer) : std::string();
    // A path in double quotes (as registration writes it when it holds blanks) loses them.
    if (program.size() >= 2 && program.front() == '"' && program.back() == '"')
        program = program.substr(1, program.size() - 2);
    return program;
}

// A server program started for an activation: detached from this process (it outlives its
// starter), with the embedding switch as its only argument, no shell involved. Until this object
// goes, a thread of its own watches for the program's end and completes `wake` then.
class CStartedProgram {
public:
    CStartedProgram(const std::string &program, std::shared_ptr<CCompletion> wake)
    {
        int endWatch = -1;
        m_started = platform::StartDetachedProcess({program, kEmbeddingSwitch}, "", &endWatch);
        if (endWatch < 0)
            return; // its end is not seen: the activation waits for its bound
        m_stop = eventfd(0, EFD_CLOEXEC);
        m_watch = std::thread([this, endWatch, wake = std::move(wake)] {
            pollfd fds[2] = {{endWatch, POLLIN, 0}, {m_stop, POLLIN, 0}};
            while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
            }
            if (fds[0].revents) {
                m_ended = true;
                wake->Complete(S_OK);
            }
            ::close(endWatch);
        });
    }
    ~CStartedProgram()
    {
        if (!m_watch.joinable())
            return;
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_stop, &one, sizeof one);
        m_watch.join();
        ::close(m_stop);
    }
    CStartedProgram(const CStartedProgram &) = delete;
    CStartedProgram &operator=(const CStartedProgram &) = delete;

    bool Started() const { return m_started; }
    bool Ended() const { return m_ended; }

private:
    bool m_started = false;
    std::atomic<bool> m_ended{false};
    int m_stop = -1;
    std::thread m_watch;
};

// Asks the server (by its unique name, so that the object stays with that process) to create.
HRESULT CreateOnServer(CBusTransport &transport, const std::string &owner, REFCLSID clsid, REFIID riid, void **object)
{
    CBusWriter writer({});
    WriteGuid(writer, clsid);
    WriteGuid(writer, riid);
    std::vector<std::uint8_t> reply;
    HRESULT hr = transport.Call(owner, "create", writer, reply);
    if (FAILED(hr))
        return hr;
    CBusReader reader(reply, {});
    std::string path;
    if (!ReadHr(reader, hr))
        return RPC_S_SERVER_UNAVAILABLE_HR;
    if (FAILED(hr))
        return hr;
    if (!reader.Text(path))
        return RPC_S_SERVER_UNAVAILABLE_HR;
    IUnknown *proxy = transport.Import({owner, path, nullptr}, riid);
    if (!proxy)
        return E_NOINTERFACE;
    hr = proxy->QueryInterface(riid, object);
    proxy->Release();
    return hr;
}

HRESULT ActivateLocalServer(REFCLSID clsid, REFIID riid, void **object)
{
    CBusTransport *transport = CBusTransport::Instance();
    if (!transport)
        return REGDB_E_CLASSNOTREG;
    const std::string name = LocalServerBusName(clsid);
    const auto deadline = CCompletion::Clock::now() + std::chrono::milliseconds(ServerStartTimeoutMs());
    while (true) {
        // Any change of the name's owner from now on ends the wait below, as does the end of a
        // program started here.
        const auto change = CCompletion::ForCaller();
        transport->WatchName(name, change);
        std::unique_ptr<CStartedProgram> started;
        HRESULT refused = CO_E_SERVER_EXEC_FAILURE;
        if (const std::string owner = transport->NameOwner(name); !owner.empty()) {
            refused = CreateOnServer(*transport, owner, clsid, riid, object);
            // A server that has just gone may still own the name for a moment, and one that is
            // ending (its last client gone) refuses new objects: once the name is free, a new
            // server is started.
            const bool ending = refused == RPC_S_SERVER_UNAVAILABLE_HR || refused == CO_E_SERVER_EXEC_FAILURE ||
                                refused == CLASS_E_CLASSNOTAVAILABLE;
            if (!ending)
                return refused;
        } else {
            const std::string program = LocalServerProgram(clsid);
            if (program.empty())
                return REGDB_E_CLASSNOTREG;
            started = std::make_unique<CStartedProgram>(program, change);
            if (!started->Started())
                return CO_E_SERVER_EXEC_FAILURE;
        }
        // Like every outgoing call's, this wait serves the thread's apartment and the messages
        // other threads send to it.
        if (!change->WaitUntil(deadline))
            return refused;
        if (started && started->Ended() && transport->NameOwner(name).empty())
            return CO_E_SERVER_EXEC_FAILURE; // it ended without registering
    }
}

HRESULT AnnounceClass(REFCLSID clsid, IUnknown *, DWORD)
{
    CBusTransport *transport = CBusTransport::Instance();
    return transport ? transport->Announce(clsid) : CO_E_SERVER_EXEC_FAILURE;
}

void WithdrawClass(REFCLSID clsid)
{
    if (CBusTransport *transport = CBusTransport::Instance())
        transport->Withdraw(clsid);
}

} // namespace

void EnableLocalServers()
{
    CApartment::SetInputSource({[](void *window, UINT message) {
                                    CBusTransport *transport = CBusTransport::Existing();
                                    try {
                                        return transport &&
                                               winsock::WSAAsyncSelect(transport->Descriptor(),
                                                                       static_cast<HWND>(window), message,
                                                                       FD_READ) == 0;
                                    } catch (const sdbus::Error &) {
                                        return false;
                                    }
                                },
                                [] {
                                    if (CBusTransport *transport = CBusTransport::Existing()) {
                                        try {
                                            transport->DispatchPending();
                                            winsock::ReenableAsyncSelect(transport->Descriptor(), FD_READ);
                                        } catch (const sdbus::Error &) {
                                            // The bus has gone: nothing more comes from it.
                                        }
                                    }
                                }});
    CApartment::SetWaitHook([](int wakeFd, int messageFd, int timeoutMs) {
        CBusTransport *transport = CBusTransport::Existing();
        return transport ? transport->WaitOnBus(wakeFd, messageFd, timeoutMs) : CApartment::kHookCannotWait;
    });
    CThreadMessageQueue::SetSocketWaitWatcher({[](const std::vector<pollfd> &fds) {
                                                   CBusTransport *transport = CBusTransport::Existing();
                                                   return transport && transport->LoopWaitBegins(fds);
                                               },
                                               [] { CBusTransport::Existing()->LoopWaitEnds(); }});
    CApartment::SetCloseHook([](CApartment *apartment) {
        if (CBusTransport *transport = CBusTransport::Instance())
            transport->DisconnectApartment(apartment);
    });
    RegisterInterfaceTable(&IRemoteConnections::Table());
    SetLocalServerActivator(&ActivateLocalServer);
    SetLocalServerHooks({&AnnounceClass, &WithdrawClass});
}

std::string LocalServerBusName(REFCLSID clsid) { return "org.qx.com.C" + HexOf(clsid); }

namespace {

// The environment's bound in milliseconds when `variable` holds a positive number of them (at most
// a day), else `fallback`.
unsigned BoundFromEnvironment(const char *variable, unsigned fallback)
{
    const char *text = std::getenv(variable);
    if (!text || !*text)
        return fallback;
    char *end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (*end != '\0' || value == 0 || value > kLongestCallBoundMs || text[0] == '-')
        return fallback;
    return static_cast<unsigned>(value);
}

} // namespace

unsigned ServerStartTimeoutMs() { return BoundFromEnvironment(kServerStartTimeoutVariable, kServerStartTimeoutMs); }

unsigned CallTimeoutMs() { return BoundFromEnvironment(kCallTimeoutVariable, kCallTimeoutMs); }

bool IsEmbeddingSwitch(const char *argument)
{
    if (!argument || (argument[0] != '-' && argument[0] != '/'))
        return false;
    const std::string_view name(argument + 1);
    const std::string_view expected("embedding");
    if (name.size() != expected.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != expected[i])
            return false;
    return true;
}

std::string CoGetCallerConnection() { return t_caller ? *t_caller : std::string(); }
