/*
 * Turns event invocations into single lines of text, turns such lines back into typed arguments,
 * and keeps the lines a sink received. Both directions rely on QXSPEventsTable: EventLine finds
 * the event by its DISPID, ParseEventLine by its name, and the declared parameter types then
 * decide how each field is read. Invoke makes its line with EventLine, stores it under m_lock and
 * then calls the handler. Separators are not escaped, so a text that contains one does not survive
 * the way back.
 */
#include "testing/qxsp_events/EventSink.h"

#include <charconv>

namespace qxsp_test {
namespace {

std::vector<std::string> Split(const std::string &text, char separator)
{
    // Starting with one empty part makes n separators give n + 1 parts: "a||b" gives three, and an
    // empty text gives one empty part, not none.
    std::vector<std::string> parts{""};
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

bool ParseNumber(const std::string &text, LONG &value)
{
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The whole text must be the number: "12x" stops before the end, and a value too large for a
    // LONG sets the error.
    return !text.empty() && error == std::errc() && stop == end;
}

CComVariant Text(const std::string &text)
{
    CComVariant value;
    value.vt = VT_BSTR;
    value.bstrVal = Utf8ToBstr(text);
    return value;
}

// One argument of its declared type; false when the text is none.
bool ParseArgument(const std::string &text, VARTYPE type, CComVariant &value)
{
    LONG number = 0;
    switch (type) {
    case VT_BSTR:
        value = Text(text);
        return true;
    case VT_I4:
        if (!ParseNumber(text, number))
            return false;
        value = CComVariant(number);
        return true;
    case VT_BOOL:
        // The range check keeps the cast to the 16-bit VARIANT_BOOL from changing the value. "1"
        // stays 1 and is printed as "1" again, while "-1" equals VARIANT_TRUE and is printed as
        // "true".
        if (text != "true" && text != "false" && (!ParseNumber(text, number) || number < -32768 || number > 32767))
            return false;
        value.vt = VT_BOOL;
        value.boolVal = text == "true" ? VARIANT_TRUE : text == "false" ? VARIANT_FALSE : VARIANT_BOOL(number);
        return true;
    case VT_ARRAY | VT_BSTR: {
        if (text.size() < 2 || text.front() != '[' || text.back() != ']')
            return false;
        // "[a,,b]" gives three texts, the middle one empty. "[]" is taken as no elements, because
        // Split alone would make one empty text of it.
        const std::string inner = text.substr(1, text.size() - 2);
        value.Clear();
        value.vt = VT_ARRAY | VT_BSTR;
        value.parray = TextArray(inner.empty() ? std::vector<std::string>{} : Split(inner, ','));
        return true;
    }
    default:
        return false;
    }
}

} // namespace

std::string VariantText(const VARIANT &value)
{
    switch (value.vt) {
    case VT_BSTR:
        return BstrToUtf8(value.bstrVal);
    case VT_I4:
        return std::to_string(value.lVal);
    case VT_BOOL:
        return value.boolVal == VARIANT_TRUE    ? "true"
               : value.boolVal == VARIANT_FALSE ? "false"
                                                : std::to_string(value.boolVal);
    case VT_ARRAY | VT_BSTR: {
        std::string text = "[";
        const ULONG count = value.parray ? value.parray->rgsabound[0].cElements : 0;
        for (LONG i = 0; i < static_cast<LONG>(count); ++i) {
            BSTR element = nullptr;
            // This hands out a copy of the string, which has to be freed in each round.
            SafeArrayGetElement(value.parray, &i, &element);
            text += (i ? "," : "") + BstrToUtf8(element);
            SysFreeString(element);
        }
        return text + "]";
    }
    case VT_ARRAY | VT_RECORD:
        return "records " + std::to_string(value.parray ? value.parray->rgsabound[0].cElements : 0);
    case VT_EMPTY:
        return "-";
    default:
        return "vt" + std::to_string(value.vt);
    }
}

std::string EventLine(DISPID dispid, const DISPPARAMS *params)
{
    const SMethodEntry *event = QXSPEventsTable().Find(dispid, DISPATCH_METHOD);
    std::string line = event ? event->name : "dispid" + std::to_string(dispid);
    const UINT count = params ? params->cArgs : 0;
    // Counting down restores declaration order: of three arguments rgvarg[2] is the first and
    // follows the blank, the others follow a "|". Without arguments the line is the bare name.
    for (UINT i = count; i-- > 0;)
        line += (i == count - 1 ? " " : "|") + VariantText(params->rgvarg[i]);
    return line;
}

SAFEARRAY *TextArray(const std::vector<std::string> &texts, LONG lowerBound)
{
    SAFEARRAY *array = SafeArrayCreateVector(VT_BSTR, lowerBound, static_cast<ULONG>(texts.size()));
    for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i) {
        // The array stores its own copy of the string, so this one is freed after the call.
        BSTR text = Utf8ToBstr(texts[i]);
        LONG index = lowerBound + i;
        SafeArrayPutElement(array, &index, text);
        SysFreeString(text);
    }
    return array;
}

bool ParseEventLine(const std::string &line, DISPID &dispid, std::vector<CComVariant> &args, std::string &error)
{
    const std::size_t blank = line.find(' ');
    const std::string name = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    const SMethodEntry *event = nullptr;
    for (const SMethodEntry &candidate : QXSPEventsTable().methods)
        if (name == candidate.name)
            event = &candidate;
    if (!event) {
        error = "no event '" + name + "'";
        return false;
    }
    // A bare name means no arguments only for an event that declares none. For an event with one
    // parameter it is one empty field, which is a valid text but not a valid number.
    const std::vector<std::string> fields =
        event->params.empty() && blank == std::string::npos ? std::vector<std::string>{} : Split(rest, '|');
    if (fields.size() != event->params.size()) {
        error = name + " takes " + std::to_string(event->params.size()) + " arguments, not " +
                std::to_string(fields.size());
        return false;
    }
    // The arguments are collected here first, so a failure at a later field leaves the caller's
    // `dispid` and `args` untouched.
    std::vector<CComVariant> parsed(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (!ParseArgument(fields[i], event->params[i], parsed[i])) {
            error = name + " argument " + std::to_string(i + 1) + " '" + fields[i] + "' is not of its type";
            return false;
        }
    dispid = event->dispid;
    args = std::move(parsed);
    return true;
}

HRESULT CEventSink::QueryInterface(REFIID riid, void **object)
{
    if (object && riid == DIID__IQXSPEvents) {
        *object = static_cast<IDispatch *>(this);
        AddRef();
        return S_OK;
    }
    if (object && riid == ISinkDropped::Iid) {
        *object = static_cast<ISinkDropped *>(&m_dropped);
        AddRef();
        return S_OK;
    }
    return CComObjectRoot<IDispatch>::QueryInterface(riid, object);
}

HRESULT CEventSink::GetTypeInfoCount(UINT *count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT CEventSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *,
                           UINT *)
{
    const std::string line = EventLine(dispid, params);
    {
        // The lock ends before the handler runs, so the handler may call Events() without a
        // deadlock, and it already finds its own event there.
        std::lock_guard lock(m_lock);
        m_events.push_back(line);
    }
    if (m_handler)
        m_handler(dispid, line);
    return S_OK;
}

std::vector<std::string> CEventSink::Events()
{
    std::lock_guard lock(m_lock);
    return m_events;
}

} // namespace qxsp_test
