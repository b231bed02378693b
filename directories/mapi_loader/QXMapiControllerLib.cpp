/*
 * Supplies what a process needs to work with a contact loader in another process: proxy classes,
 * dispatch tables, the type library that gathers those tables, and the registry scripts of the
 * loader program. A call on a proxy becomes a dispatch id with its arguments, sent over the
 * proxy's channel, while the tables pair the same ids with the C++ members. An id is therefore
 * written in several places, which must agree. RegisterQXMapiControllerTypes has to run before the
 * first call to another process. Tables and descriptions are function-local statics, built on
 * first use and shared from then on.
 */
#include "directories/mapi_loader/QXMapiControllerLib.h"

#include "platform/com/Proxy.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// StartLoaderCall recognises this class by dynamic_cast and borrows its channel, so it is this
// type that lets a loader call start without waiting. The overrides below send the same ids, 1 and
// 2, but return the call's result directly.
class CIQXMapiContactLoaderProxy final : public CProxy<IQXMapiContactLoader> {
public:
    using CProxy::CProxy;
    HRESULT LoadContacts(VARIANT_BOOL defaultFolder) override { return Call(1, defaultFolder); }
    HRESULT CancelScan() override { return Call(2); }
};

// Each property has one id for both directions, and only the invoke kind tells a read from a
// write: Extension is read with id 6 and DISPATCH_PROPERTYGET, and written with id 6 and
// DISPATCH_PROPERTYPUT.
class CIQXOutlookContactProxy final : public CProxy<IQXOutlookContact> {
public:
    using CProxy::CProxy;
    HRESULT get_DisplayName(BSTR *value) override { return Get(1, value); }
    HRESULT put_DisplayName(BSTR value) override { return Put(1, value); }
    HRESULT get_GivenName(BSTR *value) override { return Get(2, value); }
    HRESULT put_GivenName(BSTR value) override { return Put(2, value); }
    HRESULT get_LastName(BSTR *value) override { return Get(3, value); }
    HRESULT put_LastName(BSTR value) override { return Put(3, value); }
    HRESULT get_HomePhone(BSTR *value) override { return Get(4, value); }
    HRESULT put_HomePhone(BSTR value) override { return Put(4, value); }
    HRESULT get_BusinessPhone(BSTR *value) override { return Get(5, value); }
    HRESULT put_BusinessPhone(BSTR value) override { return Put(5, value); }
    HRESULT get_Extension(BSTR *value) override { return Get(6, value); }
    HRESULT put_Extension(BSTR value) override { return Put(6, value); }
    HRESULT get_PrimaryPhone(BSTR *value) override { return Get(7, value); }
    HRESULT put_PrimaryPhone(BSTR value) override { return Put(7, value); }
    HRESULT get_MobilePhone(BSTR *value) override { return Get(8, value); }
    HRESULT put_MobilePhone(BSTR value) override { return Put(8, value); }
    HRESULT get_EntryId(BSTR *value) override { return Get(9, value); }
    HRESULT put_EntryId(BSTR value) override { return Put(9, value); }
    HRESULT get_StoreEntryId(BSTR *value) override { return Get(10, value); }
    HRESULT put_StoreEntryId(BSTR value) override { return Put(10, value); }

private:
    // The kind must be stated here because the id is shared with the put; the loader's plain
    // methods have no such pair and use Call.
    HRESULT Get(DISPID dispid, BSTR *value) { return CallAs(dispid, DISPATCH_PROPERTYGET, value); }
    HRESULT Put(DISPID dispid, BSTR value) { return CallAs(dispid, DISPATCH_PROPERTYPUT, value); }
};

// The interface adds nothing to IDispatch, so there is nothing to forward; the class exists so
// that this IID has a proxy to register too.
class CIQXMapiProcessorProxy final : public CProxy<IQXMapiProcessor> {
public:
    using CProxy::CProxy;
};

// One get and one put entry per property, in dispatch-id order.
template <HRESULT (IQXOutlookContact::*Get)(BSTR *), HRESULT (IQXOutlookContact::*Put)(BSTR)>
void AddProperty(std::vector<SMethodEntry> &methods, DISPID dispid)
{
    // Ids count from 1 and the array from 0, so id 6 takes index 5, "Extension". An id outside 1
    // to 10 would read beyond the array.
    const char *name = kOutlookContactProperties[dispid - 1];
    methods.push_back(DispMember<Get>(name, dispid, DISPATCH_PROPERTYGET));
    methods.push_back(DispMember<Put>(name, dispid, DISPATCH_PROPERTYPUT));
}

// Gives 20 entries, get before put, in the order in which the interface declares them. Property n
// fills indexes 2n-2 and 2n-1: Extension, n = 6, has its get at 10 and its put at 11. A new
// property needs a line here, a name in kOutlookContactProperties and a pair of proxy overrides.
std::vector<SMethodEntry> OutlookContactMembers()
{
    using I = IQXOutlookContact;
    std::vector<SMethodEntry> methods;
    AddProperty<&I::get_DisplayName, &I::put_DisplayName>(methods, 1);
    AddProperty<&I::get_GivenName, &I::put_GivenName>(methods, 2);
    AddProperty<&I::get_LastName, &I::put_LastName>(methods, 3);
    AddProperty<&I::get_HomePhone, &I::put_HomePhone>(methods, 4);
    AddProperty<&I::get_BusinessPhone, &I::put_BusinessPhone>(methods, 5);
    AddProperty<&I::get_Extension, &I::put_Extension>(methods, 6);
    AddProperty<&I::get_PrimaryPhone, &I::put_PrimaryPhone>(methods, 7);
    AddProperty<&I::get_MobilePhone, &I::put_MobilePhone>(methods, 8);
    AddProperty<&I::get_EntryId, &I::put_EntryId>(methods, 9);
    AddProperty<&I::get_StoreEntryId, &I::put_StoreEntryId>(methods, 10);
    return methods;
}

const char *const kAppIdScript = R"(
HKCR
{
}
)";

// The braces nest registry keys, and "val" marks a named value instead of a subkey. NoRemove keeps
// the CLSID key, which all registered classes share, when this class is unregistered; ForceRemove
// clears the class's own key before writing it afresh. The identifiers are plain text here, so
// they must be kept equal to CLSID_QXMapiProcessor and LIBID_QXMapiControllerLib by hand.
const char *const kProcessorScript = R"(
HKCR
{
    NoRemove CLSID
    {
        ForceRemove {CA28DD86-5FA7-4754-93DB-14E79D42AB3F} = s 'QXMapiProcessor Class'
        {
            Programmable
            LocalServer32 = s '"%MODULE%"'
            {
                val ServerExecutable = s '%MODULE%'
            }
            TypeLib = s '{5665036C-5BDC-4938-B7DF-76BFE6882296}'
            Version = s '1.0'
        }
    }
}
)";

// Differs from the processor's script in its class and in the ThreadingModel value, which stands
// beside ServerExecutable under LocalServer32.
const char *const kLoaderScript = R"(
HKCR
{
    NoRemove CLSID
    {
        ForceRemove {AB230C6E-7923-41A6-BA79-CF84F7A9642E} = s 'QXMapiContactLoader Class'
        {
            Programmable
            LocalServer32 = s '"%MODULE%"'
            {
                val ServerExecutable = s '%MODULE%'
                val ThreadingModel = s 'Free'
            }
            TypeLib = s '{5665036C-5BDC-4938-B7DF-76BFE6882296}'
            Version = s '1.0'
        }
    }
}
)";

// The ProgID without a version holds no CLSID of its own: a lookup goes through CurVer to the ".1"
// key and from there to the class. The class key points back with ProgID and
// VersionIndependentProgID, so a new version number has to be changed in each of these places.
const char *const kContactScript = R"(
HKCR
{
    QXMapiController.QXOutlookContact.1 = s 'QXOutlookContact Class'
    {
        CLSID = s '{B3A60B8E-3DF8-430F-BB29-16FC4C796ED6}'
    }
    QXMapiController.QXOutlookContact = s 'QXOutlookContact Class'
    {
        CurVer = s 'QXMapiController.QXOutlookContact.1'
    }
    NoRemove CLSID
    {
        ForceRemove {B3A60B8E-3DF8-430F-BB29-16FC4C796ED6} = s 'QXOutlookContact Class'
        {
            ProgID = s 'QXMapiController.QXOutlookContact.1'
            VersionIndependentProgID = s 'QXMapiController.QXOutlookContact'
            Programmable
            LocalServer32 = s '"%MODULE%"'
            {
                val ServerExecutable = s '%MODULE%'
                val ThreadingModel = s 'Free'
            }
            TypeLib = s '{5665036C-5BDC-4938-B7DF-76BFE6882296}'
            Version = s '1.0'
        }
    }
}
)";

} // namespace

namespace {

// The loader's member `dispid` with `arguments` (in declaration order), through the channel of the
// loader's proxy, given up at `bound` when there is one and else at the channel's; `direct` calls
// it when the loader is no proxy.
IRpcChannel::CallEnd StartLoaderCall(IQXMapiContactLoader *loader, DISPID dispid, std::vector<VARIANT> arguments,
                                     const std::function<HRESULT()> &direct,
                                     std::optional<IRpcChannel::Clock::time_point> bound = {})
{
    // A null loader also fails this cast and drops through to the E_POINTER result below.
    if (auto *proxy = dynamic_cast<CIQXMapiContactLoaderProxy *>(loader)) {
        // DISPPARAMS holds its arguments last to first, whereas callers pass them in declaration
        // order. With the single argument of LoadContacts this changes nothing, but a member with
        // two would arrive swapped without it.
        std::reverse(arguments.begin(), arguments.end());
        // CancelScan has no arguments and so passes a null array with a count of 0. The second
        // null and the last 0 say that no argument is named.
        DISPPARAMS params{arguments.empty() ? nullptr : arguments.data(), nullptr,
                          static_cast<UINT>(arguments.size()), 0};
        IRpcChannel &channel = *proxy->Channel();
        // Without a bound the channel applies its own limit, as for CancelScan; a scan passes one
        // because it may run longer than that.
        return bound ? channel.StartUntil(IID_IQXMapiContactLoader, dispid, DISPATCH_METHOD, &params, *bound)
                     : channel.Start(IID_IQXMapiContactLoader, dispid, DISPATCH_METHOD, &params);
    }
    // This call runs to its end before the function returns, so `bound` has no effect on it.
    const HRESULT hr = loader ? direct() : E_POINTER;
    // The result is already known, so the returned function ignores its deadline and can be called
    // at once; callers handle both kinds of loader alike.
    return [hr](IRpcChannel::Clock::time_point) { return hr; };
}

} // namespace

IRpcChannel::CallEnd StartLoadContacts(IQXMapiContactLoader *loader, VARIANT_BOOL defaultFolder,
                                       IRpcChannel::Clock::time_point bound)
{
    // The variant carries the flag to a proxy, and the lambda carries it to a loader in this
    // process. The lambda may capture by reference because StartLoaderCall runs it, if at all,
    // before returning.
    VARIANT argument;
    argument.vt = VT_BOOL;
    argument.boolVal = defaultFolder;
    return StartLoaderCall(loader, 1, {argument}, [&] { return loader->LoadContacts(defaultFolder); }, bound);
}

IRpcChannel::CallEnd StartCancelScan(IQXMapiContactLoader *loader)
{
    // The id must stay that of CancelScan in the loader's table and proxy.
    return StartLoaderCall(loader, 2, {}, [&] { return loader->CancelScan(); });
}

const SInterfaceTable &IQXMapiContactLoader::Table()
{
    // The ids repeat those that the proxy and the two Start functions send; changing one alone
    // would call the wrong member.
    static const SInterfaceTable table{Iid,
                                       "IQXMapiContactLoader",
                                       false,
                                       {DispMember<&IQXMapiContactLoader::LoadContacts>("LoadContacts", 1),
                                        DispMember<&IQXMapiContactLoader::CancelScan>("CancelScan", 2)}};
    return table;
}

const SInterfaceTable &QXMapiContactLoaderEventsTable()
{
    // No C++ interface declares the event, so its argument type is listed by hand instead of being
    // taken from a member pointer. The flag is true here and false for the dual interfaces.
    static const SInterfaceTable table{DIID__IQXMapiContactLoaderEvents,
                                       "_IQXMapiContactLoaderEvents",
                                       true,
                                       {DispEvent("OnOutlookContact", DISPID_OnOutlookContact, {VT_DISPATCH})}};
    return table;
}

const SInterfaceTable &IQXOutlookContact::Table()
{
    static const SInterfaceTable table{Iid, "IQXOutlookContact", false, OutlookContactMembers()};
    return table;
}

const SInterfaceTable &IQXMapiProcessor::Table()
{
    static const SInterfaceTable table{Iid, "IQXMapiProcessor", false, {}};
    return table;
}

const SRecordDescription &QXOutlookContact1Description()
{
    using R = QXOutlookContact1;
    // The field list follows the struct's order, and sizeof(R) covers ten BSTR pointers, 80 bytes
    // in a 64-bit process. A field added to the struct must be added here as well, or size and
    // list no longer match.
    static const SRecordDescription description{GUID_QXOutlookContact1,
                                                "QXOutlookContact1",
                                                sizeof(R),
                                                {QX_RECORD_FIELD(R, bstrDisplayName, VT_BSTR),
                                                 QX_RECORD_FIELD(R, bstrGivenName, VT_BSTR),
                                                 QX_RECORD_FIELD(R, bstrLastName, VT_BSTR),
                                                 QX_RECORD_FIELD(R, bstrHomePhone, VT_BSTR),
                                                 QX_RECORD_FIELD(R, bstrBusinessPhone, VT_BSTR),
                                                 QX_RECORD_FIELD(R, bstrExtension, VT_BSTR),
                                                 QX_RECORD_FIELD(R, bstrPrimaryPhone, VT_BSTR),
                                                 QX_RECORD_FIELD(R, bstrMobilePhone, VT_BSTR),
                                                 QX_RECORD_FIELD(R, bstrEntryId, VT_BSTR),
                                                 QX_RECORD_FIELD(R, bstrStoreEntryId, VT_BSTR)}};
    return description;
}

const STypeLibrary &QXMapiControllerLib()
{
    // Version 1.0, with four interface tables and one record. The classes themselves are not
    // listed; their registry entries come from the scripts above.
    static const STypeLibrary library{LIBID_QXMapiControllerLib,
                                      1,
                                      0,
                                      "QXMapiControllerLib",
                                      "QXMapiController 1.0 Type Library",
                                      {&IQXMapiProcessor::Table(), &QXMapiContactLoaderEventsTable(),
                                       &IQXMapiContactLoader::Table(), &IQXOutlookContact::Table()},
                                      {&QXOutlookContact1Description()}};
    return library;
}

void RegisterQXMapiControllerTypes()
{
    static std::once_flag once;
    // Threads that arrive during the first registration wait until it has finished, so each caller
    // returns with the types registered. Should the registration throw, the next call tries again.
    std::call_once(once, [] {
        RegisterTypeLibrary(&QXMapiControllerLib());
        RegisterProxyClass<CIQXMapiContactLoaderProxy>();
        RegisterProxyClass<CIQXOutlookContactProxy>();
        RegisterProxyClass<CIQXMapiProcessorProxy>();
    });
}

// Returns the text with its "%MODULE%" placeholders still in place; filling them in is left to the
// caller. The text is static and must not be freed.
const char *QXMapiControllerRegistrarScript(UINT resourceId)
{
    switch (resourceId) {
    case IDR_QXMAPICONTROLLER:
        return kAppIdScript;
    case IDR_QXMAPIPROCESSOR:
        return kProcessorScript;
    case IDR_QXMAPICONTACTLOADER:
        return kLoaderScript;
    case IDR_QXOUTLOOKCONTACT:
        return kContactScript;
    default:
        return nullptr;
    }
}
