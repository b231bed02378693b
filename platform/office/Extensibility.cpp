/*
 * Describes the add-in interface to the dispatch layer and registers that table and the ribbon's
 * three with the process.
 */
#include "platform/office/Extensibility.h"
#include "platform/office/Ribbon.h"

#include <mutex>

const SInterfaceTable &_IDTExtensibility2::Table()
{
    using I = _IDTExtensibility2;
    // A caller using IDispatch::Invoke reaches a method by its number alone, so each number must
    // stay with its method: 4 is OnStartupComplete.
    static const SInterfaceTable table{Iid,
                                       "_IDTExtensibility2",
                                       false,
                                       {DispMember<&I::OnConnection>("OnConnection", 1),
                                        DispMember<&I::OnDisconnection>("OnDisconnection", 2),
                                        DispMember<&I::OnAddInsUpdate>("OnAddInsUpdate", 3),
                                        DispMember<&I::OnStartupComplete>("OnStartupComplete", 4),
                                        DispMember<&I::OnBeginShutdown>("OnBeginShutdown", 5)}};
    return table;
}

void RegisterOfficeTypes()
{
    static std::once_flag once;
    // A concurrent second caller waits here until the first has registered all four tables, so
    // none returns to a half-filled registry.
    std::call_once(once, [] {
        RegisterInterfaceTable(&_IDTExtensibility2::Table());
        for (const SInterfaceTable *table :
             {&IRibbonExtensibility::Table(), &IRibbonUI::Table(), &IRibbonControl::Table()})
            RegisterInterfaceTable(table);
    });
}
