/*
 * Builds the interface's dispatch table once, on first use, and shares it afterwards.
 */
#include "ie_toolbars/common/IQXTBProxy.h"

#include "clients/QXSPClientProxyTable.h"

const SInterfaceTable &IQXTBProxy::Table()
{
    static const SInterfaceTable table{
        Iid, "IQXTBProxy", false, QXSPClientProxyMembers<IQXTBProxy>("GetUserNameA"), "IQXTBProxy Interface",
    };
    return table;
}
