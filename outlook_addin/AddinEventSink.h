#pragma once
// CAddinEventSink<TOwner, TEvents, dispid, Args...>: one of the add-in's event sinks, for the event
// `dispid` of the source dispinterface TEvents (its Iid and declaration Table), handing the event's
// arguments (Args) to a member function of its owner. Its id in the add-in's sink map is given at
// creation and names it in the log. The sink is a counted object of its own that remembers the
// source it was advised on; the owner orphans it when it goes, so an event still on its way reaches
// a living sink that calls nothing. No error leaves the sink: a _com_error or any other exception
// of the handler is logged and the source is answered S_OK. The owner stays alive while its
// handler runs: Outlook may release it from inside the handler's wait for the server.

#include "outlook_addin/AddinHandler.h"
#include "outlook_addin/AddinTrace.h"

#include "platform/com/ComError.h"
#include "platform/com/DispEventSimpleImpl.h"

#include <cstdio>
#include <exception>
#include <type_traits>
#include <utility>

// What the add-in does with any of its sinks, whatever event it carries.
class IAddinSink {
public:
    virtual UINT SinkId() const = 0;
    // Advises the sink on `source`; what the source answered.
    virtual HRESULT Advise(IUnknown *source) = 0;
    virtual HRESULT Unadvise() = 0;
    // The owner goes: from now on events reach nobody.
    virtual void Orphan() = 0;

protected:
    ~IAddinSink() = default;
};

template <class TOwner, class TEvents, DISPID dispid, class... Args>
class CAddinEventSink final
    : public CComObjectRoot<
          IDispEventSimpleImpl<1, CAddinEventSink<TOwner, TEvents, dispid, Args...>, &TEvents::Iid>>,
      public IAddinSink {
public:
    using Handler = HRESULT (TOwner::*)(Args...);

    CAddinEventSink(UINT sinkId, TOwner *owner, Handler handler)
        : m_sinkId(sinkId), m_owner(owner), m_handler(handler)
    {
    }

    // One dispatch table serves every sink of this event, whatever its id. The entry is made here
    // rather than deduced: a click's last parameter (CancelDefault) is an in-out flag, not a
    // return value.
    static const std::vector<SSinkEntry> &SinkMap()
    {
        static const std::vector<SSinkEntry> map = SinkMapOf(
            TEvents::Table(), {SSinkEntry{1, SMethodEntry{"",
                                                          dispid,
                                                          DISPATCH_METHOD,
                                                          {platform::com::detail::ParamType<Args>()...},
                                                          VT_EMPTY,
                                                          &Invoke}}});
        return map;
    }

    HRESULT OnEvent(Args... args)
    {
        if (!m_owner)
            return S_OK;
        // Outlook may release the owner from inside the handler (its Quit, served while the
        // handler waits for the server): the handler holds it, and this sink, until it returns.
        const CComPtr<CAddinEventSink> self(this);
        [[maybe_unused]] const auto owner = Hold(m_owner);
        try {
            (m_owner->*m_handler)(args...);
        } catch (const _com_error &error) {
            char text[64];
            std::snprintf(text, sizeof text, "Sink %u: COM error 0x%08X", m_sinkId,
                          static_cast<unsigned>(error.Error()));
            TraceInfo("OnEvent", text);
        } catch (const SOutlookQuit &) {
            LogOutlookQuit("OnEvent");
        } catch (const std::exception &error) {
            TraceInfo("OnEvent", "Sink " + std::to_string(m_sinkId) + ": " + error.what());
        } catch (...) {
            TraceInfo("OnEvent", "Sink " + std::to_string(m_sinkId) + ": exception");
        }
        return S_OK;
    }

    UINT SinkId() const override { return m_sinkId; }
    HRESULT Advise(IUnknown *source) override { return this->DispEventAdvise(source); }
    HRESULT Unadvise() override { return this->DispEventUnadvise(); }
    void Orphan() override { m_owner = nullptr; }

private:
    // A counted owner held; any other (a record the add-in owns) is not.
    static auto Hold(TOwner *owner)
    {
        if constexpr (requires { owner->AddRef(); })
            return CComPtr<TOwner>(owner);
        else
            return owner;
    }
    template <class T> static T Argument(VARIANT &argument)
    {
        if constexpr (std::is_same_v<T, IDispatch *>)
            return argument.pdispVal;
        else if constexpr (std::is_same_v<T, VARIANT_BOOL *>)
            return argument.pboolVal;
        else
            static_assert(sizeof(T) == 0, "an event argument the add-in's sinks do not take");
    }
    static HRESULT Invoke(void *sink, VARIANT *args, VARIANT *)
    {
        return [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            return static_cast<CAddinEventSink *>(sink)->OnEvent(Argument<Args>(args[I])...);
        }
        (std::index_sequence_for<Args...>{});
    }

    UINT m_sinkId;
    TOwner *m_owner;
    Handler m_handler;
};
