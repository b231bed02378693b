/*
 * Holds the dispatch tables of the three ribbon interfaces: the add-in's markup source, the ribbon
 * and the control handed to callbacks. Each table is built on the first call of its Table() and
 * lives as long as the process.
 */
#include "platform/office/Ribbon.h"

const SInterfaceTable &IRibbonExtensibility::Table()
{
    static const SInterfaceTable table{Iid,
                                       "IRibbonExtensibility",
                                       false,
                                       {DispMember<&IRibbonExtensibility::GetCustomUI>("GetCustomUI", 1)}};
    return table;
}

const SInterfaceTable &IRibbonUI::Table()
{
    static const SInterfaceTable table{Iid,
                                       "IRibbonUI",
                                       false,
                                       {DispMember<&IRibbonUI::Invalidate>("Invalidate", 1),
                                        DispMember<&IRibbonUI::InvalidateControl>("InvalidateControl", 2)}};
    return table;
}

const SInterfaceTable &IRibbonControl::Table()
{
    // The property-get flag makes these members readable as properties under their plain names, so
    // a late-bound caller reads Id, not get_Id.
    static const SInterfaceTable table{
        Iid,
        "IRibbonControl",
        false,
        {DispMember<&IRibbonControl::get_Id>("Id", 1, DISPATCH_PROPERTYGET),
         DispMember<&IRibbonControl::get_Context>("Context", 2, DISPATCH_PROPERTYGET),
         DispMember<&IRibbonControl::get_Tag>("Tag", 3, DISPATCH_PROPERTYGET)}};
    return table;
}
