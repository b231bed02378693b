/*
 * Keeps the sinks advised on one source interface and sends them events. The slot table changes
 * under m_lock, while a sink's QueryInterface and Release and the drop report run outside it.
 * Firing goes through StartCalls, which calls sinks of this process on the spot and leaves those
 * of other processes under way, and then EndCall, which waits for one call and may drop its sink.
 * FireDispatch ends its calls before returning; FireDispatchAhead carries them over in m_ahead, so
 * a run of it must close with WaitForFiredAhead.
 */
#include "platform/com/ConnectionPoint.h"

#include "platform/com/Apartment.h"
#include "platform/com/CoApi.h"
#include "platform/com/Proxy.h"

#include <algorithm>
#include <chrono>
#include <functional>

CConnectionPoint::~CConnectionPoint()
{
    for (const SSlot &slot : m_slots)
        if (slot.sink)
            slot.sink->Release();
}

HRESULT CConnectionPoint::QueryInterface(REFIID riid, void **object)
{
    if (!object)
        return E_POINTER;
    if (riid != IID_IUnknown && riid != IConnectionPoint::Iid) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    *object = static_cast<IConnectionPoint *>(this);
    AddRef();
    return S_OK;
}

HRESULT CConnectionPoint::GetConnectionInterface(IID *iid)
{
    if (!iid)
        return E_POINTER;
    *iid = m_iid;
    return S_OK;
}

HRESULT CConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer **container)
{
    if (!container)
        return E_POINTER;
    *container = &m_container;
    m_container.AddRef();
    return S_OK;
}

HRESULT CConnectionPoint::Advise(IUnknown *sink, DWORD *cookie)
{
    if (!sink || !cookie)
        return E_POINTER;
    *cookie = 0;
    // The sink is asked before the lock is taken: its QueryInterface runs foreign code that may
    // call back into this point, and m_lock is not recursive. The reference it returns belongs to
    // the slot until Unadvise, Drop or the destructor releases it.
    IUnknown *interface = nullptr;
    if (FAILED(sink->QueryInterface(m_iid, reinterpret_cast<void **>(&interface))) || !interface)
        return CONNECT_E_CANNOTCONNECT;
    std::lock_guard lock(m_lock);
    // With slot 0 in use, slot 1 dropped and slot 2 empty, the new sink goes into slot 2 and gets
    // cookie 3. Slots are never erased, so a cookie keeps naming the same index.
    auto unused = std::find_if(m_slots.begin(), m_slots.end(),
                               [](const SSlot &slot) { return !slot.sink && !slot.dropped; });
    if (unused == m_slots.end())
        unused = m_slots.insert(m_slots.end(), SSlot());
    unused->sink = interface;
    unused->owner = CoGetCallerConnection();
    *cookie = static_cast<DWORD>(unused - m_slots.begin()) + 1;
    return S_OK;
}

HRESULT CConnectionPoint::Unadvise(DWORD cookie)
{
    // The pointer is taken out under the lock and released after it, because the last Release may
    // run the sink's destructor, which may call this point again.
    IUnknown *sink = nullptr;
    {
        std::lock_guard lock(m_lock);
        if (cookie == 0 || cookie > m_slots.size())
            return CONNECT_E_NOCONNECTION;
        SSlot &slot = m_slots[cookie - 1];
        if (std::exchange(slot.dropped, false))
            return S_OK; // its sink went already; the slot is free from now on
        if (!slot.sink)
            return CONNECT_E_NOCONNECTION;
        sink = std::exchange(slot.sink, nullptr);
    }
    sink->Release();
    return S_OK;
}

void CConnectionPoint::SetSinkCallBound(DWORD milliseconds, DropReport dropped)
{
    std::lock_guard lock(m_lock);
    m_boundMs = milliseconds;
    m_dropped = std::move(dropped);
}

bool CConnectionPoint::HasSinkOf(const std::string &connection)
{
    // The sink is tested as well as the owner because Unadvise leaves the old owner string in the
    // slot.
    std::lock_guard lock(m_lock);
    return std::ranges::any_of(m_slots,
                               [&](const SSlot &slot) { return slot.sink && slot.owner == connection; });
}

std::size_t CConnectionPoint::SlotCount()
{
    std::lock_guard lock(m_lock);
    return m_slots.size();
}

CComPtr<IUnknown> CConnectionPoint::SinkAt(std::size_t index)
{
    // The CComPtr takes its reference while the lock is held, so an Unadvise on another thread
    // cannot release the sink between reading the pointer and counting it.
    std::lock_guard lock(m_lock);
    return index < m_slots.size() ? CComPtr<IUnknown>(m_slots[index].sink) : CComPtr<IUnknown>();
}

void CConnectionPoint::Drop(std::size_t index, IUnknown *sink, HRESULT result)
{
    DropReport report;
    {
        std::lock_guard lock(m_lock);
        // Unadvised (and perhaps advised again) while the event was on its way: not this sink's slot.
        if (index >= m_slots.size() || m_slots[index].sink != sink)
            return;
        m_slots[index] = {nullptr, true, {}};
        report = m_dropped;
    }
    // A process that has gone hears nothing any more; a late one hears it once it runs again.
    if (result == RPC_E_TIMEOUT)
        if (const std::shared_ptr<IRpcChannel> channel = DispatchProxyChannel(sink))
            channel->TellSinkDropped();
    sink->Release();
    if (report)
        report(static_cast<DWORD>(index) + 1, result);
}

std::vector<CConnectionPoint::SCall> CConnectionPoint::StartCalls(DISPID dispid, std::vector<CComVariant> args)
{
    std::reverse(args.begin(), args.end());
    DWORD boundMs = 0;
    {
        std::lock_guard lock(m_lock);
        boundMs = m_boundMs;
    }
    std::vector<SCall> calls;
    // The count is taken once: a sink that advises into a new slot at the end during the event
    // first hears the next one.
    const std::size_t count = SlotCount();
    for (std::size_t i = 0; i < count; ++i) {
        CComPtr<IUnknown> sink = SinkAt(i);
        if (!sink)
            continue;
        std::vector<CComVariant> copies(args);
        DISPPARAMS params;
        params.rgvarg = copies.empty() ? nullptr : copies.data();
        params.cArgs = static_cast<UINT>(copies.size());
        if (const std::shared_ptr<IRpcChannel> channel = DispatchProxyChannel(sink)) {
            // The bound runs from the start of this call, not of the whole event. Without a bound
            // the deadline is time_point::max(), which EndCall takes to mean that the sink is not
            // to be dropped.
            const auto deadline = boundMs ? IRpcChannel::Clock::now() + std::chrono::milliseconds(boundMs)
                                          : IRpcChannel::Clock::time_point::max();
            calls.push_back({i, sink, channel->Start(IID_IDispatch, dispid, DISPATCH_METHOD, &params), deadline});
            continue;
        }
        // The sink was asked for the source interface, a dispinterface: its vtable is IDispatch's.
        auto *dispatch = reinterpret_cast<IDispatch *>(sink.p());
        CComVariant result;
        const HRESULT hr = dispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                            &result, nullptr, nullptr);
        // The call has ended, so its end only hands back the stored result, and the null sink
        // tells EndCall and FireDispatchAhead that nothing is left to wait for.
        calls.push_back({i, nullptr, [hr](IRpcChannel::Clock::time_point) { return hr; }, {}});
    }
    return calls;
}

HRESULT CConnectionPoint::EndCall(const SCall &call)
{
    const HRESULT hr = call.end(call.deadline);
    const bool bounded = call.deadline != IRpcChannel::Clock::time_point::max();
    // An ended local call carries a zero deadline, which counts as bounded here, so the test of
    // call.sink is what keeps an error returned by a sink of this process from dropping it.
    if (bounded && call.sink && (hr == RPC_E_TIMEOUT || hr == RPC_S_SERVER_UNAVAILABLE_HR))
        Drop(call.slot, call.sink.p(), hr);
    return hr;
}

HRESULT CConnectionPoint::FireDispatch(DISPID dispid, std::vector<CComVariant> args)
{
    // Sinks of other processes get the event at once, and their ends are waited for together, so
    // that a slow or dead client delays the others by no more than its own time, and by no more
    // than the bound when there is one.
    // Each sink still gets the events in the order they are fired: this returns only when every
    // sink has handled this one (or been dropped).
    HRESULT hr = S_OK;
    // StartCalls runs to its end before the first EndCall. A later result overwrites an earlier
    // one: E_FAIL from slot 0 and S_OK from slot 1 give S_OK.
    for (const SCall &call : StartCalls(dispid, std::move(args)))
        hr = EndCall(call);
    return hr;
}

HRESULT CConnectionPoint::FireDispatchAhead(DISPID dispid, std::vector<CComVariant> args, std::size_t underWay)
{
    if (const std::shared_ptr<CApartment> apartment = CApartment::Current();
        apartment && !apartment->IsMultithreaded())
        apartment->ServeQueued();
    for (SCall &call : StartCalls(dispid, std::move(args))) {
        if (call.sink) {
            m_ahead.push_back(std::move(call));
            continue;
        }
        m_aheadResult = call.end({});
    }
    // With underWay 2 and three calls queued, one is ended here; with 0 the queue is drained.
    // m_lock does not guard m_ahead, which is why one thread at a time may fire ahead.
    while (m_ahead.size() > underWay) {
        const SCall call = std::move(m_ahead.front());
        m_ahead.pop_front();
        m_aheadResult = EndCall(call);
    }
    return m_aheadResult;
}

HRESULT CConnectionPoint::WaitForFiredAhead()
{
    while (!m_ahead.empty()) {
        const SCall call = std::move(m_ahead.front());
        m_ahead.pop_front();
        m_aheadResult = EndCall(call);
    }
    // The result is reset so that the next run starts from S_OK.
    return std::exchange(m_aheadResult, S_OK);
}

HRESULT CConnectionPointContainerImpl::FindConnectionPoint(REFIID iid, IConnectionPoint **point)
{
    if (!point)
        return E_POINTER;
    *point = nullptr;
    for (const auto &candidate : m_points)
        if (candidate->Iid() == iid) {
            *point = candidate.get();
            (*point)->AddRef();
            return S_OK;
        }
    return CONNECT_E_NOCONNECTION;
}

CConnectionPoint &CConnectionPointContainerImpl::AddConnectionPoint(REFIID iid)
{
    // The points are held by pointer, so the reference returned here stays valid when m_points
    // grows.
    m_points.push_back(std::make_unique<CConnectionPoint>(*this, iid));
    return *m_points.back();
}

namespace {

HRESULT FindPoint(IUnknown *source, REFIID iid, CComPtr<IConnectionPoint> &point)
{
    if (!source)
        return E_INVALIDARG;
    CComPtr<IConnectionPointContainer> container;
    const HRESULT hr = source->QueryInterface(IConnectionPointContainer::Iid, reinterpret_cast<void **>(&container));
    return FAILED(hr) ? hr : container->FindConnectionPoint(iid, &point);
}

} // namespace

HRESULT AtlAdvise(IUnknown *source, IUnknown *sink, REFIID iid, DWORD *cookie)
{
    CComPtr<IConnectionPoint> point;
    const HRESULT hr = FindPoint(source, iid, point);
    return FAILED(hr) ? hr : point->Advise(sink, cookie);
}

HRESULT AtlUnadvise(IUnknown *source, REFIID iid, DWORD cookie)
{
    CComPtr<IConnectionPoint> point;
    const HRESULT hr = FindPoint(source, iid, point);
    return FAILED(hr) ? hr : point->Unadvise(cookie);
}
