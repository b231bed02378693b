/*
 * Builds the dispatch tables of the proxy interface and of its empty event interface, each once,
 * on the first call.
 */
#include "outlook_addin/IQXTBProxy2.h"

#include "clients/QXSPClientProxyTable.h"

const SInterfaceTable &IQXTBProxy2::Table()
{
    static const SInterfaceTable table = [] {
        SInterfaceTable made{Iid, "IQXTBProxy2", false, QXSPClientProxyMembers<IQXTBProxy2>("GetUserName"),
                             "IQXTBProxy2 Interface"};
        // Appended after the shared members because GetLocalizedString is also the last method the
        // interface declares; the table must keep that order.
        made.methods.push_back(Documented(
            DispMember<&IQXTBProxy2::GetLocalizedString>("GetLocalizedString", 47), "Get Localized String"));
        return made;
    }();
    return table;
}

const SInterfaceTable &QXTBProxy2EventsTable()
{
    static const SInterfaceTable table{
        DIID__IQXTBProxy2Events, "_IQXTBProxy2Events", true, {}, "_IQXTBProxy2Events Interface"};
    return table;
}
