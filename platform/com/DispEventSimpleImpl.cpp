/*
 * Turns a sink's handler entries into a dispatch table. SinkMapOf checks each entry against the
 * source dispinterface and copies the declared name and types into it; SinkTableOf then picks the
 * entries of one sink id for IDispEventSimpleImpl to invoke through.
 */
#include "platform/com/DispEventSimpleImpl.h"

#include <stdexcept>
#include <string>

namespace {

// A handler's parameter, as its C++ type gives it, fits the declared one when they agree; an
// array parameter (SAFEARRAY*) takes an array of the declared element type.
bool Fits(VARTYPE deduced, VARTYPE declared)
{
    return deduced == declared || (deduced == VT_ARRAY && (declared & VT_ARRAY) && !(declared & VT_BYREF));
}

} // namespace

std::vector<SSinkEntry> SinkMapOf(const SInterfaceTable &declarations, std::vector<SSinkEntry> entries)
{
    for (SSinkEntry &entry : entries) {
        const SMethodEntry *declared = declarations.Find(entry.handler.dispid, DISPATCH_METHOD);
        if (!declared)
            throw std::logic_error(std::string(declarations.name) + " declares no event " +
                                   std::to_string(entry.handler.dispid));
        const auto &params = entry.handler.params;
        // A handler whose last parameter is a pointer such as LONG * is deduced to have a retval
        // and is refused.
        bool fits = params.size() == declared->params.size() && entry.handler.retval == VT_EMPTY;
        for (std::size_t i = 0; fits && i < params.size(); ++i)
            fits = Fits(params[i], declared->params[i]);
        if (!fits)
            throw std::logic_error(std::string("the handler of ") + declared->name + " does not fit its declaration");
        entry.handler.name = declared->name;
        // Arguments are later checked against these declared types, for example VT_ARRAY | VT_BSTR
        // instead of the bare VT_ARRAY deduced from a SAFEARRAY * parameter.
        entry.handler.params = declared->params;
    }
    return entries;
}

SInterfaceTable SinkTableOf(const std::vector<SSinkEntry> &map, UINT sinkId, REFIID iid)
{
    SInterfaceTable table{iid, "sink", false, {}};
    for (const SSinkEntry &entry : map)
        if (entry.sinkId == sinkId)
            table.methods.push_back(entry.handler);
    return table;
}
