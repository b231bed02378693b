#pragma once
// The part of Outlook's automation object model that the system calls, in the project's own
// tables: the application object, the MAPI namespace, a folder and its items, a contact item and
// its inspector, with only the members used. Objects travel as IDispatch; the caller asks each
// for the interface it expects. Outlook itself (or its stand-in, hosts/outlook) serves them.

#include "platform/com/Dispatch.h"

inline constexpr CLSID CLSID_OutlookApplication = MakeGuid("0006F03A-0000-0000-C000-000000000046");

// OlDefaultFolders and OlItemType values used.
constexpr LONG olFolderContacts = 10;
constexpr LONG olContactItem = 2;

struct _Application : IDispatch {
    static constexpr IID Iid = MakeGuid("00063001-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    // The namespace of `type` ("MAPI"), a _NameSpace.
    virtual HRESULT GetNamespace(BSTR type, IDispatch **nameSpace) = 0;
};

struct _NameSpace : IDispatch {
    static constexpr IID Iid = MakeGuid("00063002-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    // The item of the entry identifier, in the store of `storeId` (a text; empty: any store).
    virtual HRESULT GetItemFromID(BSTR entryId, VARIANT storeId, IDispatch **item) = 0;
    // A MAPIFolder.
    virtual HRESULT GetDefaultFolder(LONG folderType, IDispatch **folder) = 0;
};

struct MAPIFolder : IDispatch {
    static constexpr IID Iid = MakeGuid("00063006-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    // The folder's _Items.
    virtual HRESULT get_Items(IDispatch **items) = 0;
};

struct _Items : IDispatch {
    static constexpr IID Iid = MakeGuid("00063041-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    // A new, unsaved item of the type (an OlItemType).
    virtual HRESULT Add(VARIANT type, IDispatch **item) = 0;
};

struct _ContactItem : IDispatch {
    static constexpr IID Iid = MakeGuid("00063021-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    virtual HRESULT put_BusinessTelephoneNumber(BSTR number) = 0;
    virtual HRESULT put_FullName(BSTR name) = 0;
    // The item's window, an _Inspector.
    virtual HRESULT get_GetInspector(IDispatch **inspector) = 0;
};

struct _Inspector : IDispatch {
    static constexpr IID Iid = MakeGuid("00063005-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    // Brings the window up in front.
    virtual HRESULT Activate() = 0;
};

// Registers the tables and the proxy classes in the process. Idempotent, any thread.
void RegisterOutlookTypes();
