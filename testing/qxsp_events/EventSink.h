#pragma once
// Events of _IQXSPEvents as lines of text, both ways, and a client's sink that writes each event it
// receives as one line:
//   "TelephonyAddCall call-1|2|Ann|555|0"
// the event's name, then its arguments in declaration order separated by "|": texts as they are,
// numbers in decimal, VARIANT_BOOLs as true/false (any other value as its number), arrays of texts
// as [a,b], nothing as "-". The fake server process fires such lines (ParseEventLine), so a text
// cannot hold "|" (nor "," inside an array). The sink's handler runs on the sink's thread while the
// event is being delivered.

#include "server_process/contract/IQXSP.h"

#include "platform/com/ConnectionPoint.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qxsp_test {

// One value as text, as in the event lines; record arrays as "records <count>".
std::string VariantText(const VARIANT &value);
// A new array of the texts, lower bound 0.
SAFEARRAY *TextArray(const std::vector<std::string> &texts, LONG lowerBound = 0);
// The line of one event invocation (arguments as Invoke receives them: last first).
std::string EventLine(DISPID dispid, const DISPPARAMS *params);
// The event of a line: its DISPID and its arguments in declaration order, each of its declared
// type ("true" and "false" or a number for a VARIANT_BOOL). False, with `error` naming what is
// wrong, for a line that is no event of _IQXSPEvents with the right arguments.
bool ParseEventLine(const std::string &line, DISPID &dispid, std::vector<CComVariant> &args, std::string &error);

// `dropped`, when given, runs on the sink's thread when the server tells the sink that it dropped
// it from its events (ISinkDropped).
class CEventSink final : public CComObjectRoot<IDispatch> {
public:
    using Handler = std::function<void(DISPID dispid, const std::string &line)>;
    explicit CEventSink(Handler handler = {}, std::function<void()> dropped = {})
        : m_handler(std::move(handler)), m_dropped(*this, std::move(dropped))
    {
    }

    HRESULT QueryInterface(REFIID riid, void **object) override;
    HRESULT GetTypeInfoCount(UINT *count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *,
                   UINT *) override;

    std::vector<std::string> Events();

private:
    // The sink's ISinkDropped: a part of it that shares its count and identity.
    class CDroppedPart final : public ISinkDropped {
    public:
        CDroppedPart(CEventSink &sink, std::function<void()> dropped) : m_sink(sink), m_dropped(std::move(dropped)) {}
        HRESULT QueryInterface(REFIID riid, void **object) override { return m_sink.QueryInterface(riid, object); }
        ULONG AddRef() override { return m_sink.AddRef(); }
        ULONG Release() override { return m_sink.Release(); }
        void OnSinkDropped() override
        {
            if (m_dropped)
                m_dropped();
        }

    private:
        CEventSink &m_sink;
        const std::function<void()> m_dropped;
    };

    Handler m_handler;
    CDroppedPart m_dropped;
    std::mutex m_lock;
    std::vector<std::string> m_events;
};

} // namespace qxsp_test
