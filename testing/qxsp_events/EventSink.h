#pragma once
// A client's sink of _IQXSPEvents that turns each event into one line of text:
//   "TelephonyAddCall call-1|2|Ann|555|0"
// texts as they are, numbers in decimal, VARIANT_BOOLs as true/false (any other value as its
// number), arrays of texts as [a,b], nothing as "-". The handler runs on the sink's thread while
// the event is being delivered.

#include "server_process/contract/IQXSP.h"

#include "platform/com/ConnectionPoint.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qxsp_test {

// One value as text, as in the event lines; record arrays as "records <count>".
std::string VariantText(const VARIANT &value);
// The line of one event invocation (arguments as Invoke receives them: last first).
std::string EventLine(DISPID dispid, const DISPPARAMS *params);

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
