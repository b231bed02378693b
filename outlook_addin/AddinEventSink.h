#pragma once
// CAddinEventSink<nID, piid, dispid, declarations>: one of the add-in's event sinks (sink id nID)
// for an event without arguments on the source interface *piid, handing it to a member function
// of its owner. The sink is a counted object of its own that remembers the source it was advised
// on; the owner orphans it when it goes, so an event still on its way reaches a living sink that
// calls nothing. No error leaves the sink: a _com_error or any other exception of the handler is
// logged and the source is answered S_OK.

#include "outlook_addin/AddinTrace.h"

#include "platform/com/ComError.h"
#include "platform/com/DispEventSimpleImpl.h"

#include <cstdio>
#include <exception>

template <class TOwner, UINT nID, const IID *piid, DISPID dispid, const SInterfaceTable &(*declarations)()>
class CAddinEventSink final
    : public CComObjectRoot<
          IDispEventSimpleImpl<nID, CAddinEventSink<TOwner, nID, piid, dispid, declarations>, piid>> {
public:
    using Handler = HRESULT (TOwner::*)();

    CAddinEventSink(TOwner *owner, Handler handler) : m_owner(owner), m_handler(handler) {}

    static const std::vector<SSinkEntry> &SinkMap()
    {
        static const std::vector<SSinkEntry> map =
            SinkMapOf(declarations(), {SinkEntry<&CAddinEventSink::OnEvent>(nID, dispid)});
        return map;
    }

    HRESULT OnEvent()
    {
        if (!m_owner)
            return S_OK;
        try {
            (m_owner->*m_handler)();
        } catch (const _com_error &error) {
            char text[64];
            std::snprintf(text, sizeof text, "Sink %u: COM error 0x%08X", nID,
                          static_cast<unsigned>(error.Error()));
            TraceInfo("OnEvent", text);
        } catch (const std::exception &error) {
            TraceInfo("OnEvent", "Sink " + std::to_string(nID) + ": " + error.what());
        } catch (...) {
            TraceInfo("OnEvent", "Sink " + std::to_string(nID) + ": exception");
        }
        return S_OK;
    }

    // The owner goes: from now on events reach nobody.
    void Orphan() { m_owner = nullptr; }

private:
    TOwner *m_owner;
    Handler m_handler;
};
