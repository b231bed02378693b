#include "platform/outlook/OutlookObjectModel.h"

#include "platform/com/Proxy.h"

#include <mutex>

namespace {

class CApplicationProxy final : public CProxy<_Application> {
public:
    using CProxy::CProxy;
    HRESULT GetNamespace(BSTR type, IDispatch **nameSpace) override { return Call(1, type, nameSpace); }
};

class CNameSpaceProxy final : public CProxy<_NameSpace> {
public:
    using CProxy::CProxy;
    HRESULT GetItemFromID(BSTR entryId, VARIANT storeId, IDispatch **item) override
    {
        return Call(1, entryId, storeId, item);
    }
    HRESULT GetDefaultFolder(LONG folderType, IDispatch **folder) override { return Call(2, folderType, folder); }
};

class CFolderProxy final : public CProxy<MAPIFolder> {
public:
    using CProxy::CProxy;
    HRESULT get_Items(IDispatch **items) override { return CallAs(1, DISPATCH_PROPERTYGET, items); }
};

class CItemsProxy final : public CProxy<_Items> {
public:
    using CProxy::CProxy;
    HRESULT Add(VARIANT type, IDispatch **item) override { return Call(1, type, item); }
};

class CContactItemProxy final : public CProxy<_ContactItem> {
public:
    using CProxy::CProxy;
    HRESULT put_BusinessTelephoneNumber(BSTR number) override { return CallAs(1, DISPATCH_PROPERTYPUT, number); }
    HRESULT put_FullName(BSTR name) override { return CallAs(2, DISPATCH_PROPERTYPUT, name); }
    HRESULT get_GetInspector(IDispatch **inspector) override { return CallAs(3, DISPATCH_PROPERTYGET, inspector); }
};

class CInspectorProxy final : public CProxy<_Inspector> {
public:
    using CProxy::CProxy;
    HRESULT Activate() override { return Call(1); }
};

} // namespace

const SInterfaceTable &_Application::Table()
{
    static const SInterfaceTable table{Iid, "_Application", false,
                                       {DispMember<&_Application::GetNamespace>("GetNamespace", 1)}};
    return table;
}

const SInterfaceTable &_NameSpace::Table()
{
    static const SInterfaceTable table{Iid,
                                       "_NameSpace",
                                       false,
                                       {DispMember<&_NameSpace::GetItemFromID>("GetItemFromID", 1),
                                        DispMember<&_NameSpace::GetDefaultFolder>("GetDefaultFolder", 2)}};
    return table;
}

const SInterfaceTable &MAPIFolder::Table()
{
    static const SInterfaceTable table{Iid, "MAPIFolder", false,
                                       {DispMember<&MAPIFolder::get_Items>("Items", 1, DISPATCH_PROPERTYGET)}};
    return table;
}

const SInterfaceTable &_Items::Table()
{
    static const SInterfaceTable table{Iid, "_Items", false, {DispMember<&_Items::Add>("Add", 1)}};
    return table;
}

const SInterfaceTable &_ContactItem::Table()
{
    using I = _ContactItem;
    static const SInterfaceTable table{
        Iid,
        "_ContactItem",
        false,
        {DispMember<&I::put_BusinessTelephoneNumber>("BusinessTelephoneNumber", 1, DISPATCH_PROPERTYPUT),
         DispMember<&I::put_FullName>("FullName", 2, DISPATCH_PROPERTYPUT),
         DispMember<&I::get_GetInspector>("GetInspector", 3, DISPATCH_PROPERTYGET)}};
    return table;
}

const SInterfaceTable &_Inspector::Table()
{
    static const SInterfaceTable table{Iid, "_Inspector", false, {DispMember<&_Inspector::Activate>("Activate", 1)}};
    return table;
}

void RegisterOutlookTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const SInterfaceTable *table : {&_Application::Table(), &_NameSpace::Table(), &MAPIFolder::Table(),
                                             &_Items::Table(), &_ContactItem::Table(), &_Inspector::Table()})
            RegisterInterfaceTable(table);
        RegisterProxyClass<CApplicationProxy>();
        RegisterProxyClass<CNameSpaceProxy>();
        RegisterProxyClass<CFolderProxy>();
        RegisterProxyClass<CItemsProxy>();
        RegisterProxyClass<CContactItemProxy>();
        RegisterProxyClass<CInspectorProxy>();
    });
}
