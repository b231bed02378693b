#pragma once
// The interfaces of the MAPI contact loader, a local server of its own: the loader
// (IQXMapiContactLoader), the event dispinterface it fires at its clients' sinks
// (_IQXMapiContactLoaderEvents), the contact object each event carries (IQXOutlookContact) and the
// processor (IQXMapiProcessor, which has no members of its own).
// The order of declaration is the vtable order; the dispatch ids are fixed. Neither may change.

#include "platform/com/Dispatch.h"

inline constexpr GUID LIBID_QXMapiControllerLib = MakeGuid("5665036C-5BDC-4938-B7DF-76BFE6882296");
inline constexpr CLSID CLSID_QXMapiContactLoader = MakeGuid("AB230C6E-7923-41A6-BA79-CF84F7A9642E");
inline constexpr CLSID CLSID_QXOutlookContact = MakeGuid("B3A60B8E-3DF8-430F-BB29-16FC4C796ED6");
inline constexpr CLSID CLSID_QXMapiProcessor = MakeGuid("CA28DD86-5FA7-4754-93DB-14E79D42AB3F");
inline constexpr IID IID_IQXMapiContactLoader = MakeGuid("B8F83DBA-C338-4C73-8CE8-501432485341");
inline constexpr IID DIID__IQXMapiContactLoaderEvents = MakeGuid("476FF3DF-5758-42AC-AE8F-B56A3BD36208");
inline constexpr IID IID_IQXOutlookContact = MakeGuid("A062E0ED-FF0C-4196-B667-7A29C30ECF31");
inline constexpr IID IID_IQXMapiProcessor = MakeGuid("3C18BAF5-4EA1-43A3-9AA8-2EAD30A34F2B");

struct IQXMapiContactLoader : IDispatch {
    static constexpr IID Iid = IID_IQXMapiContactLoader;
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();

    // Scans the default contact folders (true) or every contact folder (false) and fires one
    // OnOutlookContact per contact while it runs; returns when the scan is over.
    virtual HRESULT LoadContacts(VARIANT_BOOL defaultFolder) = 0; // 1
    // Ends a running scan at its next check.
    virtual HRESULT CancelScan() = 0; // 2
};

constexpr DISPID DISPID_OnOutlookContact = 1;
// _IQXMapiContactLoaderEvents: 1 OnOutlookContact(IDispatch *contact).
const SInterfaceTable &QXMapiContactLoaderEventsTable();

// One contact as the loader read it: ten texts, each empty when the item has no such value.
// Extension is the part of the business number after its first "x"; the two identifiers are the
// hexadecimal entry identifiers of the item and of its message store.
struct IQXOutlookContact : IDispatch {
    static constexpr IID Iid = IID_IQXOutlookContact;
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();

    virtual HRESULT get_DisplayName(BSTR *value) = 0; // 1
    virtual HRESULT put_DisplayName(BSTR value) = 0;
    virtual HRESULT get_GivenName(BSTR *value) = 0; // 2
    virtual HRESULT put_GivenName(BSTR value) = 0;
    virtual HRESULT get_LastName(BSTR *value) = 0; // 3
    virtual HRESULT put_LastName(BSTR value) = 0;
    virtual HRESULT get_HomePhone(BSTR *value) = 0; // 4
    virtual HRESULT put_HomePhone(BSTR value) = 0;
    virtual HRESULT get_BusinessPhone(BSTR *value) = 0; // 5
    virtual HRESULT put_BusinessPhone(BSTR value) = 0;
    virtual HRESULT get_Extension(BSTR *value) = 0; // 6
    virtual HRESULT put_Extension(BSTR value) = 0;
    virtual HRESULT get_PrimaryPhone(BSTR *value) = 0; // 7
    virtual HRESULT put_PrimaryPhone(BSTR value) = 0;
    virtual HRESULT get_MobilePhone(BSTR *value) = 0; // 8
    virtual HRESULT put_MobilePhone(BSTR value) = 0;
    virtual HRESULT get_EntryId(BSTR *value) = 0; // 9
    virtual HRESULT put_EntryId(BSTR value) = 0;
    virtual HRESULT get_StoreEntryId(BSTR *value) = 0; // 10
    virtual HRESULT put_StoreEntryId(BSTR value) = 0;
};

// The ten properties by dispatch id (1 to 10), in the order above.
inline constexpr const char *kOutlookContactProperties[] = {
    "DisplayName", "GivenName", "LastName", "HomePhone", "BusinessPhone",
    "Extension",   "PrimaryPhone", "MobilePhone", "EntryId", "StoreEntryId"};

struct IQXMapiProcessor : IDispatch {
    static constexpr IID Iid = IID_IQXMapiProcessor;
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
};
