#pragma once
// Connection points: a container object offers one connection point per source interface; each
// keeps a growable array of sink slots. Advise puts the sink (asked for the source interface)
// into the first free slot and returns the slot number + 1 as the cookie; Unadvise empties the
// slot. Firing calls every sink in slot order, each with a reference of its own taken under the
// lock, skipping empty slots, and returns the HRESULT of the last call.
//
// A point can also fire ahead (FireDispatchAhead): the calls to sinks of other processes are sent
// without waiting for each to end, a bounded number of them under way, so that a run of events costs
// no round trip each; each sink still gets them in the order fired.
//
// A point may bound the event calls to sinks of other processes (SetSinkCallBound): a sink that
// does not return in time, or whose process has gone, is dropped from its slot as if it had
// unadvised. Its slot is not handed to another sink until its owner unadvises it, so a cookie
// never comes to name somebody else's sink. A sink dropped for being late is told so (ISinkDropped)
// once its process reads the bus again, so that it can advise again instead of missing every event
// from then on.

#include "platform/com/Dispatch.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct IConnectionPointContainer;

struct IConnectionPoint : IUnknown {
    static constexpr IID Iid = MakeGuid("B196B286-BAB4-101A-B69C-00AA00341D07");
    virtual HRESULT GetConnectionInterface(IID *iid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer **container) = 0;
    virtual HRESULT Advise(IUnknown *sink, DWORD *cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;
};

struct IConnectionPointContainer : IUnknown {
    static constexpr IID Iid = MakeGuid("B196B284-BAB4-101A-B69C-00AA00341D07");
    virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint **point) = 0;
};

// What a sink of another process implements to hear that a connection point with a bound dropped it
// for not returning from an event in time: the source sends it nothing more, and the events fired
// since are lost to it. It hears it once, on its own apartment's thread, when its process reads the
// bus again (a stopped process once it runs); its cookie still names its slot, for its unadvise.
// A sink without this interface hears nothing.
struct ISinkDropped : IUnknown {
    static constexpr IID Iid = MakeGuid("5C2E7A91-3D4B-4F6A-8E1C-9B0D2F7A4C63");
    virtual void OnSinkDropped() = 0;
};

// A connection point that lives inside its container and shares its reference count.
class CConnectionPoint final : public IConnectionPoint {
public:
    CConnectionPoint(IConnectionPointContainer &container, REFIID iid) : m_container(container), m_iid(iid) {}
    ~CConnectionPoint();
    CConnectionPoint(const CConnectionPoint &) = delete;
    CConnectionPoint &operator=(const CConnectionPoint &) = delete;

    HRESULT QueryInterface(REFIID riid, void **object) override;
    ULONG AddRef() override { return m_container.AddRef(); }
    ULONG Release() override { return m_container.Release(); }
    HRESULT GetConnectionInterface(IID *iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer **container) override;
    HRESULT Advise(IUnknown *sink, DWORD *cookie) override;
    HRESULT Unadvise(DWORD cookie) override;

    REFIID Iid() const { return m_iid; }
    // Each event call to a sink of another process ends within `milliseconds`: a sink that has
    // not returned by then, or whose process has gone (RPC_S_SERVER_UNAVAILABLE_HR), is dropped,
    // and `dropped` is told its cookie and the call's result, on the firing thread; a sink that did
    // not return in time is told too (ISinkDropped). Until this is called nothing is bounded or
    // dropped.
    using DropReport = std::function<void(DWORD cookie, HRESULT result)>;
    void SetSinkCallBound(DWORD milliseconds, DropReport dropped);
    // Whether the process of bus connection `connection` (CoGetCallerConnection of its calls; ""
    // for this process) has a sink advised here that has not been dropped: a client that has
    // unadvised, or been dropped, has none.
    bool HasSinkOf(const std::string &connection);
    // The number of slots, empty ones included.
    std::size_t SlotCount();
    // The sink in slot `index` with a reference of its own; null for an empty slot.
    CComPtr<IUnknown> SinkAt(std::size_t index);

    // Invokes `dispid` as a method on every dispatch sink; `args` in declaration order (they are
    // passed in reverse order, as Invoke expects). Sinks of other processes are called at once
    // and waited for together, each for at most the bound. Returns the HRESULT of the last
    // sink's Invoke (in slot order), S_OK when none was made.
    HRESULT FireDispatch(DISPID dispid, std::vector<CComVariant> args);
    // The same, but the calls to sinks of other processes are left under way: once more than
    // `underWay` are, the oldest is waited for (for at most the bound, as FireDispatch waits).
    // First it serves the calls its single-threaded apartment has queued, as the wait of an
    // outgoing call would, so a caller that fires without waiting still takes the calls made to
    // it in between. Returns the HRESULT of the last call that has ended, S_OK when none has. One
    // thread at a time fires ahead on a point; it ends with WaitForFiredAhead.
    HRESULT FireDispatchAhead(DISPID dispid, std::vector<CComVariant> args, std::size_t underWay);
    // Waits for every call FireDispatchAhead left under way; the HRESULT of the last.
    HRESULT WaitForFiredAhead();

private:
    struct SCall {
        std::size_t slot;
        CComPtr<IUnknown> sink; // null: a sink of this process, whose call has ended
        std::function<HRESULT(std::chrono::steady_clock::time_point)> end;
        std::chrono::steady_clock::time_point deadline;
    };
    // Starts the call of every sink: those of other processes are left under way.
    std::vector<SCall> StartCalls(DISPID dispid, std::vector<CComVariant> args);
    // Waits for the call's end; drops its sink when the bound is set and it did not end in time.
    HRESULT EndCall(const SCall &call);
    struct SSlot {
        IUnknown *sink = nullptr;
        bool dropped = false; // its sink was dropped and its owner has not unadvised yet
        std::string owner;    // the bus connection that advised it (CoGetCallerConnection)
    };
    // Empties the slot when it still holds `sink` and tells the drop report.
    void Drop(std::size_t index, IUnknown *sink, HRESULT result);

    IConnectionPointContainer &m_container;
    const IID m_iid;
    std::mutex m_lock;
    std::vector<SSlot> m_slots;
    DWORD m_boundMs = 0; // 0: unbounded
    DropReport m_dropped;
    std::deque<SCall> m_ahead; // the calls FireDispatchAhead left under way, oldest first
    HRESULT m_aheadResult = S_OK;
};

// Base of a connection-point container: the derived object adds its points in its constructor.
class CConnectionPointContainerImpl : public IConnectionPointContainer {
public:
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint **point) override;

protected:
    CConnectionPoint &AddConnectionPoint(REFIID iid);

private:
    std::vector<std::unique_ptr<CConnectionPoint>> m_points;
};

// Advises `sink` on the connection point of `iid` of `source` (AtlAdvise), and undoes it.
HRESULT AtlAdvise(IUnknown *source, IUnknown *sink, REFIID iid, DWORD *cookie);
HRESULT AtlUnadvise(IUnknown *source, REFIID iid, DWORD cookie);
