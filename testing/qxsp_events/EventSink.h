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

class CEventSink final : public CComObjectRoot<IDispatch> {
public:
    using Handler = std::function<void(DISPID dispid, const std::string &line)>;
    explicit CEventSink(Handler handler = {}) : m_handler(std::move(handler)) {}

    HRESULT QueryInterface(REFIID riid, void **object) override;
    HRESULT GetTypeInfoCount(UINT *count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *,
                   UINT *) override;

    std::vector<std::string> Events();

private:
    Handler m_handler;
    std::mutex m_lock;
    std::vector<std::string> m_events;
};

} // namespace qxsp_test
