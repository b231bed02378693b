/*
 * Describes the part of Outlook's object model used here twice, once for each end of a call. A
 * proxy class turns a C++ method call into a member number, an access flag and arguments; the
 * interface's table ties the same number, name and flag back to the C++ member. The two must
 * agree, since the number is what links them. Event interfaces have a table but no proxy.
 * RegisterOutlookTypes hands the tables and proxies to the COM layer.
 */
#include "platform/outlook/OutlookObjectModel.h"

#include "platform/com/Proxy.h"

#include <mutex>

namespace {

// The get and the put of a property share one number, so these flags are what tells them apart, in
// the proxies as in the tables.
constexpr WORD kGet = DISPATCH_PROPERTYGET;
constexpr WORD kPut = DISPATCH_PROPERTYPUT;

// Methods go out through Call with their number, property reads through CallAs with the flag as
// well. The numbers 1 to 6 are those of _Application::Table; changing one here alone would reach
// another member or none.
class CApplicationProxy final : public CProxy<_Application> {
public:
    using CProxy::CProxy;
    HRESULT GetNamespace(BSTR type, IDispatch **nameSpace) override { return Call(1, type, nameSpace); }
    // For example, this goes out as member 2 with the get flag, which is the "Version" entry of
    // the table.
    HRESULT get_Version(BSTR *version) override { return CallAs(2, kGet, version); }
    HRESULT ActiveExplorer(IDispatch **explorer) override { return Call(3, explorer); }
    HRESULT ActiveInspector(IDispatch **inspector) override { return Call(4, inspector); }
    HRESULT get_Explorers(IDispatch **explorers) override { return CallAs(5, kGet, explorers); }
    HRESULT get_Inspectors(IDispatch **inspectors) override { return CallAs(6, kGet, inspectors); }
};

// Both members are methods, so no flag is passed. The store identifier is a VARIANT because
// Outlook lets a caller leave it out.
class CNameSpaceProxy final : public CProxy<_NameSpace> {
public:
    using CProxy::CProxy;
    HRESULT GetItemFromID(BSTR entryId, VARIANT storeId, IDispatch **item) override
    {
        return Call(1, entryId, storeId, item);
    }
    HRESULT GetDefaultFolder(LONG folderType, IDispatch **folder) override
    {
        return Call(2, folderType, folder);
    }
};

// Nine methods share seven numbers: WebViewURL (4) and WebViewOn (5) can be both read and written.
class CFolderProxy final : public CProxy<MAPIFolder> {
public:
    using CProxy::CProxy;
    HRESULT get_Items(IDispatch **items) override { return CallAs(1, kGet, items); }
    HRESULT get_Name(BSTR *name) override { return CallAs(2, kGet, name); }
    HRESULT get_DefaultItemType(LONG *type) override { return CallAs(3, kGet, type); }
    HRESULT get_WebViewURL(BSTR *url) override { return CallAs(4, kGet, url); }
    HRESULT put_WebViewURL(BSTR url) override { return CallAs(4, kPut, url); }
    HRESULT get_WebViewOn(VARIANT_BOOL *on) override { return CallAs(5, kGet, on); }
    HRESULT put_WebViewOn(VARIANT_BOOL on) override { return CallAs(5, kPut, on); }
    HRESULT get_Folders(IDispatch **folders) override { return CallAs(6, kGet, folders); }
    // There is nothing to send or to receive here but the HRESULT.
    HRESULT Delete() override { return Call(7); }
};

// In Outlook, GetNext goes on from the position that GetFirst set in the same collection object,
// so a walk must keep one collection and not read the folder's Folders property again for each
// step.
class CFoldersProxy final : public CProxy<_Folders> {
public:
    using CProxy::CProxy;
    HRESULT GetFirst(IDispatch **folder) override { return Call(1, folder); }
    HRESULT GetNext(IDispatch **folder) override { return Call(2, folder); }
    // The index is a VARIANT because Outlook takes a position, counted from 1, or a folder's name.
    // Remove takes a position only.
    HRESULT Item(VARIANT index, IDispatch **folder) override { return Call(3, index, folder); }
    HRESULT Add(BSTR name, VARIANT type, IDispatch **folder) override { return Call(4, name, type, folder); }
    HRESULT Remove(LONG index) override { return Call(5, index); }
    HRESULT get_Count(LONG *count) override { return CallAs(6, kGet, count); }
};

// A new item comes back as a plain IDispatch; the caller asks it for the interface that fits the
// type it passed, such as _ContactItem.
class CItemsProxy final : public CProxy<_Items> {
public:
    using CProxy::CProxy;
    HRESULT Add(VARIANT type, IDispatch **item) override { return Call(1, type, item); }
    HRESULT get_Count(LONG *count) override { return CallAs(2, kGet, count); }
};

// The methods do not stand in the order of their numbers, and need not: each names its own. Four
// properties, 1, 2, 4 and 5, have a get and a put.
class CContactItemProxy final : public CProxy<_ContactItem> {
public:
    using CProxy::CProxy;
    HRESULT put_BusinessTelephoneNumber(BSTR number) override { return CallAs(1, kPut, number); }
    HRESULT put_FullName(BSTR name) override { return CallAs(2, kPut, name); }
    // GetInspector is a property in Outlook in spite of its name, so it is read with the get flag
    // and not called as a method.
    HRESULT get_GetInspector(IDispatch **inspector) override { return CallAs(3, kGet, inspector); }
    HRESULT get_BusinessTelephoneNumber(BSTR *number) override { return CallAs(1, kGet, number); }
    HRESULT get_FullName(BSTR *name) override { return CallAs(2, kGet, name); }
    HRESULT get_HomeTelephoneNumber(BSTR *number) override { return CallAs(4, kGet, number); }
    HRESULT put_HomeTelephoneNumber(BSTR number) override { return CallAs(4, kPut, number); }
    HRESULT get_MobileTelephoneNumber(BSTR *number) override { return CallAs(5, kGet, number); }
    HRESULT put_MobileTelephoneNumber(BSTR number) override { return CallAs(5, kPut, number); }
    // In Outlook an item has no entry identifier until it has been saved for the first time.
    HRESULT get_EntryID(BSTR *entryId) override { return CallAs(6, kGet, entryId); }
    HRESULT get_Saved(VARIANT_BOOL *saved) override { return CallAs(7, kGet, saved); }
};

// Every member is a property read, so a mail item cannot be changed through this interface.
class CMailItemProxy final : public CProxy<_MailItem> {
public:
    using CProxy::CProxy;
    HRESULT get_BodyFormat(LONG *format) override { return CallAs(1, kGet, format); }
    HRESULT get_Body(BSTR *body) override { return CallAs(2, kGet, body); }
    HRESULT get_HTMLBody(BSTR *body) override { return CallAs(3, kGet, body); }
    HRESULT get_Sent(VARIANT_BOOL *sent) override { return CallAs(4, kGet, sent); }
    HRESULT get_GetInspector(IDispatch **inspector) override { return CallAs(5, kGet, inspector); }
};

// Activate is the one method; the rest are property reads.
class CInspectorProxy final : public CProxy<_Inspector> {
public:
    using CProxy::CProxy;
    HRESULT Activate() override { return Call(1); }
    HRESULT get_CurrentItem(IDispatch **item) override { return CallAs(2, kGet, item); }
    HRESULT get_CommandBars(IDispatch **commandBars) override { return CallAs(3, kGet, commandBars); }
    HRESULT get_EditorType(LONG *type) override { return CallAs(4, kGet, type); }
    // Outlook has such a document only while the inspector uses its HTML editor, which
    // get_EditorType tells.
    HRESULT get_HTMLEditor(IDispatch **document) override { return CallAs(5, kGet, document); }
    HRESULT get_Left(LONG *left) override { return CallAs(6, kGet, left); }
    HRESULT get_Top(LONG *top) override { return CallAs(7, kGet, top); }
};

// Count is a property and Item a method, so only Count carries a flag. Positions in Outlook's
// collections run from 1 to Count.
class CInspectorsProxy final : public CProxy<_Inspectors> {
public:
    using CProxy::CProxy;
    HRESULT get_Count(LONG *count) override { return CallAs(1, kGet, count); }
    HRESULT Item(VARIANT index, IDispatch **inspector) override { return Call(2, index, inspector); }
};

// Unlike the index of the inspectors and explorers, this one is a LONG, so an item is reached by
// position only.
class CSelectionProxy final : public CProxy<Selection> {
public:
    using CProxy::CProxy;
    HRESULT get_Count(LONG *count) override { return CallAs(1, kGet, count); }
    HRESULT Item(LONG index, IDispatch **item) override { return Call(2, index, item); }
};

class CExplorerProxy final : public CProxy<_Explorer> {
public:
    using CProxy::CProxy;
    HRESULT get_CommandBars(IDispatch **commandBars) override { return CallAs(1, kGet, commandBars); }
    HRESULT get_CurrentFolder(IDispatch **folder) override { return CallAs(2, kGet, folder); }
    // The folder goes as a plain put, not as a put by reference, and the table's entry carries the
    // same flag; a change to one needs the other.
    HRESULT put_CurrentFolder(IDispatch *folder) override { return CallAs(2, kPut, folder); }
    HRESULT get_Selection(IDispatch **selection) override { return CallAs(3, kGet, selection); }
    // A method with an argument, although it reads like a property; the answer comes back through
    // the last pointer.
    HRESULT IsPaneVisible(LONG pane, VARIANT_BOOL *visible) override { return Call(4, pane, visible); }
    HRESULT get_HTMLDocument(IDispatch **document) override { return CallAs(5, kGet, document); }
};

// The same shape and numbers as the inspectors' collection, but its own class, because a proxy is
// tied to one interface.
class CExplorersProxy final : public CProxy<_Explorers> {
public:
    using CProxy::CProxy;
    HRESULT get_Count(LONG *count) override { return CallAs(1, kGet, count); }
    HRESULT Item(VARIANT index, IDispatch **explorer) override { return Call(2, index, explorer); }
};

} // namespace

// The table is built on the first call and lives until the program ends, so its address can be
// handed out. Each cast names one signature, which a template argument needs when the member's
// name is overloaded. Entries without a flag are methods.
const SInterfaceTable &_Application::Table()
{
    using I = _Application;
    static const SInterfaceTable table{
        Iid,
        "_Application",
        false,
        {DispMember<static_cast<HRESULT (I::*)(BSTR, IDispatch **)>(&I::GetNamespace)>("GetNamespace", 1),
         DispMember<&I::get_Version>("Version", 2, kGet),
         DispMember<static_cast<HRESULT (I::*)(IDispatch **)>(&I::ActiveExplorer)>("ActiveExplorer", 3),
         DispMember<static_cast<HRESULT (I::*)(IDispatch **)>(&I::ActiveInspector)>("ActiveInspector", 4),
         DispMember<&I::get_Explorers>("Explorers", 5, kGet),
         DispMember<&I::get_Inspectors>("Inspectors", 6, kGet)}};
    return table;
}

// The signatures in the casts are those the proxy overrides, so a changed parameter must be
// changed in both places.
const SInterfaceTable &_NameSpace::Table()
{
    using I = _NameSpace;
    static const SInterfaceTable table{
        Iid,
        "_NameSpace",
        false,
        {DispMember<static_cast<HRESULT (I::*)(BSTR, VARIANT, IDispatch **)>(&I::GetItemFromID)>(
             "GetItemFromID", 1),
         DispMember<static_cast<HRESULT (I::*)(LONG, IDispatch **)>(&I::GetDefaultFolder)>("GetDefaultFolder",
                                                                                           2)}};
    return table;
}

// WebViewURL and WebViewOn are listed twice, each time with the same name and number but another
// flag and member. A property listed with only kGet, such as Name, has no entry for a write.
const SInterfaceTable &MAPIFolder::Table()
{
    using I = MAPIFolder;
    static const SInterfaceTable table{Iid,
                                       "MAPIFolder",
                                       false,
                                       {DispMember<&I::get_Items>("Items", 1, kGet),
                                        DispMember<&I::get_Name>("Name", 2, kGet),
                                        DispMember<&I::get_DefaultItemType>("DefaultItemType", 3, kGet),
                                        DispMember<&I::get_WebViewURL>("WebViewURL", 4, kGet),
                                        DispMember<&I::put_WebViewURL>("WebViewURL", 4, kPut),
                                        DispMember<&I::get_WebViewOn>("WebViewOn", 5, kGet),
                                        DispMember<&I::put_WebViewOn>("WebViewOn", 5, kPut),
                                        DispMember<&I::get_Folders>("Folders", 6, kGet),
                                        DispMember<&I::Delete>("Delete", 7)}};
    return table;
}

// GetFirst, GetNext, Item and Add hand back a folder through their last parameter and are cast to
// one signature; Remove and Count are taken by name alone.
const SInterfaceTable &_Folders::Table()
{
    using I = _Folders;
    static const SInterfaceTable table{
        Iid,
        "_Folders",
        false,
        {DispMember<static_cast<HRESULT (I::*)(IDispatch **)>(&I::GetFirst)>("GetFirst", 1),
         DispMember<static_cast<HRESULT (I::*)(IDispatch **)>(&I::GetNext)>("GetNext", 2),
         DispMember<static_cast<HRESULT (I::*)(VARIANT, IDispatch **)>(&I::Item)>("Item", 3),
         DispMember<static_cast<HRESULT (I::*)(BSTR, VARIANT, IDispatch **)>(&I::Add)>("Add", 4),
         DispMember<&I::Remove>("Remove", 5), DispMember<&I::get_Count>("Count", 6, kGet)}};
    return table;
}

// Add and Count are the only members described, so the items of a folder can be counted and added
// to but not fetched through this interface.
const SInterfaceTable &_Items::Table()
{
    using I = _Items;
    static const SInterfaceTable table{
        Iid,
        "_Items",
        false,
        {DispMember<static_cast<HRESULT (I::*)(VARIANT, IDispatch **)>(&I::Add)>("Add", 1),
         DispMember<&I::get_Count>("Count", 2, kGet)}};
    return table;
}

// The entries are not in numeric order: what counts is the number written in each, not its place.
// BusinessTelephoneNumber, for one, has its put first and its get three entries later, both under
// 1.
const SInterfaceTable &_ContactItem::Table()
{
    using I = _ContactItem;
    static const SInterfaceTable table{
        Iid,
        "_ContactItem",
        false,
        {DispMember<&I::put_BusinessTelephoneNumber>("BusinessTelephoneNumber", 1, kPut),
         DispMember<&I::put_FullName>("FullName", 2, kPut),
         DispMember<&I::get_GetInspector>("GetInspector", 3, kGet),
         DispMember<&I::get_BusinessTelephoneNumber>("BusinessTelephoneNumber", 1, kGet),
         DispMember<&I::get_FullName>("FullName", 2, kGet),
         DispMember<&I::get_HomeTelephoneNumber>("HomeTelephoneNumber", 4, kGet),
         DispMember<&I::put_HomeTelephoneNumber>("HomeTelephoneNumber", 4, kPut),
         DispMember<&I::get_MobileTelephoneNumber>("MobileTelephoneNumber", 5, kGet),
         DispMember<&I::put_MobileTelephoneNumber>("MobileTelephoneNumber", 5, kPut),
         DispMember<&I::get_EntryID>("EntryID", 6, kGet), DispMember<&I::get_Saved>("Saved", 7, kGet)}};
    return table;
}

// There is no put entry, which matches the proxy: mail items are read only through this interface.
const SInterfaceTable &_MailItem::Table()
{
    using I = _MailItem;
    static const SInterfaceTable table{
        Iid,
        "_MailItem",
        false,
        {DispMember<&I::get_BodyFormat>("BodyFormat", 1, kGet), DispMember<&I::get_Body>("Body", 2, kGet),
         DispMember<&I::get_HTMLBody>("HTMLBody", 3, kGet), DispMember<&I::get_Sent>("Sent", 4, kGet),
         DispMember<&I::get_GetInspector>("GetInspector", 5, kGet)}};
    return table;
}

// Activate has no flag because it is a method; the six properties after it are marked as reads.
const SInterfaceTable &_Inspector::Table()
{
    using I = _Inspector;
    static const SInterfaceTable table{
        Iid,
        "_Inspector",
        false,
        {DispMember<&I::Activate>("Activate", 1), DispMember<&I::get_CurrentItem>("CurrentItem", 2, kGet),
         DispMember<&I::get_CommandBars>("CommandBars", 3, kGet),
         DispMember<&I::get_EditorType>("EditorType", 4, kGet),
         DispMember<&I::get_HTMLEditor>("HTMLEditor", 5, kGet), DispMember<&I::get_Left>("Left", 6, kGet),
         DispMember<&I::get_Top>("Top", 7, kGet)}};
    return table;
}

// Item's index is a VARIANT here, as in the proxy.
const SInterfaceTable &_Inspectors::Table()
{
    using I = _Inspectors;
    static const SInterfaceTable table{
        Iid,
        "_Inspectors",
        false,
        {DispMember<&I::get_Count>("Count", 1, kGet),
         DispMember<static_cast<HRESULT (I::*)(VARIANT, IDispatch **)>(&I::Item)>("Item", 2)}};
    return table;
}

// The cast spells out the LONG index, where the other Item members take a VARIANT; the proxy sends
// a LONG too.
const SInterfaceTable &Selection::Table()
{
    using I = Selection;
    static const SInterfaceTable table{
        Iid,
        "Selection",
        false,
        {DispMember<&I::get_Count>("Count", 1, kGet),
         DispMember<static_cast<HRESULT (I::*)(LONG, IDispatch **)>(&I::Item)>("Item", 2)}};
    return table;
}

// CurrentFolder has a get and a put under number 2, so a folder can be switched as well as read.
// The other properties have only a get.
const SInterfaceTable &_Explorer::Table()
{
    using I = _Explorer;
    static const SInterfaceTable table{
        Iid,
        "_Explorer",
        false,
        {DispMember<&I::get_CommandBars>("CommandBars", 1, kGet),
         DispMember<&I::get_CurrentFolder>("CurrentFolder", 2, kGet),
         DispMember<&I::put_CurrentFolder>("CurrentFolder", 2, kPut),
         DispMember<&I::get_Selection>("Selection", 3, kGet),
         DispMember<static_cast<HRESULT (I::*)(LONG, VARIANT_BOOL *)>(&I::IsPaneVisible)>("IsPaneVisible", 4),
         DispMember<&I::get_HTMLDocument>("HTMLDocument", 5, kGet)}};
    return table;
}

// The numbers match those of _Inspectors, but the interface identifier and the members are this
// interface's own.
const SInterfaceTable &_Explorers::Table()
{
    using I = _Explorers;
    static const SInterfaceTable table{
        Iid,
        "_Explorers",
        false,
        {DispMember<&I::get_Count>("Count", 1, kGet),
         DispMember<static_cast<HRESULT (I::*)(VARIANT, IDispatch **)>(&I::Item)>("Item", 2)}};
    return table;
}

// An event has no C++ member behind it, only a name, a number and the types of its arguments; Quit
// has none. The third field is true in the four event tables and false in the twelve others.
const SInterfaceTable &ApplicationEvents::Table()
{
    static const SInterfaceTable table{
        Iid, "ApplicationEvents", true, {DispEvent("Quit", DISPID_ApplicationQuit, {})}};
    return table;
}

// None of these events carries an argument: after a FolderSwitch or SelectionChange, a handler has
// to ask the explorer for its CurrentFolder or Selection.
const SInterfaceTable &ExplorerEvents::Table()
{
    static const SInterfaceTable table{Iid,
                                       "ExplorerEvents",
                                       true,
                                       {DispEvent("Activate", DISPID_ExplorerActivate, {}),
                                        DispEvent("FolderSwitch", DISPID_ExplorerFolderSwitch, {}),
                                        DispEvent("Deactivate", DISPID_ExplorerDeactivate, {}),
                                        DispEvent("SelectionChange", DISPID_ExplorerSelectionChange, {}),
                                        DispEvent("Close", DISPID_ExplorerClose, {})}};
    return table;
}

// The one event here with an argument: the new inspector, passed as an IDispatch.
const SInterfaceTable &InspectorsEvents::Table()
{
    static const SInterfaceTable table{
        Iid,
        "InspectorsEvents",
        true,
        {DispEvent("NewInspector", DISPID_InspectorsNewInspector, {VT_DISPATCH})}};
    return table;
}

// Neither event says which inspector it came from, so a handler that serves several has to know
// that from its own connection.
const SInterfaceTable &InspectorEvents::Table()
{
    static const SInterfaceTable table{
        Iid,
        "InspectorEvents",
        true,
        {DispEvent("Activate", DISPID_InspectorActivate, {}), DispEvent("Close", DISPID_InspectorClose, {})}};
    return table;
}

// Can be called from several places and threads: the work is done once, and a caller that arrives
// meanwhile waits until it is finished.
void RegisterOutlookTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The sixteen tables are registered by address, which holds because each is a static of
        // its Table function.
        for (const SInterfaceTable *table :
             {&_Application::Table(), &_NameSpace::Table(), &MAPIFolder::Table(), &_Folders::Table(),
              &_Items::Table(), &_ContactItem::Table(), &_MailItem::Table(), &_Inspector::Table(),
              &_Inspectors::Table(), &Selection::Table(), &_Explorer::Table(), &_Explorers::Table(),
              &ApplicationEvents::Table(), &ExplorerEvents::Table(), &InspectorsEvents::Table(),
              &InspectorEvents::Table()})
            RegisterInterfaceTable(table);
        // One proxy class for each of the twelve interfaces that are called; the four event
        // interfaces get none. A new interface needs its class and its table, and an entry in both
        // parts of this function.
        RegisterProxyClass<CApplicationProxy>();
        RegisterProxyClass<CNameSpaceProxy>();
        RegisterProxyClass<CFolderProxy>();
        RegisterProxyClass<CFoldersProxy>();
        RegisterProxyClass<CItemsProxy>();
        RegisterProxyClass<CContactItemProxy>();
        RegisterProxyClass<CMailItemProxy>();
        RegisterProxyClass<CInspectorProxy>();
        RegisterProxyClass<CInspectorsProxy>();
        RegisterProxyClass<CSelectionProxy>();
        RegisterProxyClass<CExplorerProxy>();
        RegisterProxyClass<CExplorersProxy>();
    });
}
