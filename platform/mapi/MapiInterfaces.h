#pragma once
// The Extended MAPI interfaces that a caller reaches through a mail client's MAPI library, in the
// project's own declarations with only the members the system calls, and the types of the
// library's exported functions, which a caller takes by name from the loaded library. No MAPI is
// linked into the system: a library registered for a mail client serves it (hosts/mapi_provider
// stands in for one).

#include "platform/com/Unknown.h"
#include "platform/mapi/MapiDefs.h"

using LPCIID = const IID *;
using LPUNKNOWN = IUnknown *;

struct IMAPITable;

// An object with properties.
struct IMAPIProp : IUnknown {
    static constexpr IID Iid = MakeGuid("00020303-0000-0000-C000-000000000046");
    // The values of the tags in `tags`, in that order, as one block of the library (freed with its
    // MAPIFreeBuffer). A value the object does not have comes back as a PT_ERROR value and the
    // call answers MAPI_W_ERRORS_RETURNED.
    virtual HRESULT GetProps(LPSPropTagArray tags, ULONG flags, ULONG *count, LPSPropValue *values) = 0;
    // A property that is an object (a folder's PR_CONTAINER_HIERARCHY as an IMAPITable), as `iid`.
    virtual HRESULT OpenProperty(ULONG tag, LPCIID iid, ULONG interfaceOptions, ULONG flags, LPUNKNOWN *object) = 0;
};

// An object that holds others.
struct IMAPIContainer : IMAPIProp {
    static constexpr IID Iid = MakeGuid("0002030B-0000-0000-C000-000000000046");
    using Bases = std::tuple<IMAPIProp>;
    // The table of the items it holds.
    virtual HRESULT GetContentsTable(ULONG flags, IMAPITable **table) = 0;
    // The object of an entry identifier as `iid` (null: its default interface), and its type
    // (MAPI_FOLDER for a folder).
    virtual HRESULT OpenEntry(ULONG entryIdSize, LPENTRYID entryId, LPCIID iid, ULONG flags, ULONG *objectType,
                              LPUNKNOWN *object) = 0;
};

struct IMAPIFolder : IMAPIContainer {
    static constexpr IID Iid = MakeGuid("0002030C-0000-0000-C000-000000000046");
    using Bases = std::tuple<IMAPIContainer, IMAPIProp>;
};

struct IMsgStore : IMAPIProp {
    static constexpr IID Iid = MakeGuid("00020306-0000-0000-C000-000000000046");
    using Bases = std::tuple<IMAPIProp>;
    // The entry identifier of the folder that receives messages of `messageClass` (null: the
    // default receive folder, the Inbox), as a block of the library. `explicitClass`, when given,
    // receives the class that matched, also a block of the library.
    virtual HRESULT GetReceiveFolder(LPSTR messageClass, ULONG flags, ULONG *entryIdSize, LPENTRYID *entryId,
                                     LPSTR *explicitClass) = 0;
    virtual HRESULT OpenEntry(ULONG entryIdSize, LPENTRYID entryId, LPCIID iid, ULONG flags, ULONG *objectType,
                              LPUNKNOWN *object) = 0;
};

// Rows of properties, read from a position that QueryRows moves on.
struct IMAPITable : IUnknown {
    static constexpr IID Iid = MakeGuid("00020301-0000-0000-C000-000000000046");
    // The properties of each row that QueryRows returns, in this order.
    virtual HRESULT SetColumns(LPSPropTagArray columns, ULONG flags) = 0;
    // Up to `rowCount` rows from the position, as a block of the library whose rows' property
    // arrays are blocks of their own: free each row's lpProps, then the set. MAPI_E_BUSY: the
    // table is not ready; WaitForCompletion, then ask again.
    virtual HRESULT QueryRows(LONG rowCount, ULONG flags, LPSRowSet *rows) = 0;
    // Waits at most `timeout` milliseconds for the table to become ready; MAPI_E_NO_SUPPORT when
    // the table cannot be waited for.
    virtual HRESULT WaitForCompletion(ULONG flags, ULONG timeout, ULONG *tableStatus) = 0;
};

// The stores of one logged-on profile.
struct IMAPISession : IUnknown {
    static constexpr IID Iid = MakeGuid("00020300-0000-0000-C000-000000000046");
    virtual HRESULT GetMsgStoresTable(ULONG flags, IMAPITable **table) = 0;
    virtual HRESULT OpenMsgStore(ULONG_PTR window, ULONG entryIdSize, LPENTRYID entryId, LPCIID iid, ULONG flags,
                                 IMsgStore **store) = 0;
    virtual HRESULT Logoff(ULONG_PTR window, ULONG flags, ULONG reserved) = 0;
};

// The profiles of the user.
struct IProfAdmin : IUnknown {
    static constexpr IID Iid = MakeGuid("0002031C-0000-0000-C000-000000000046");
    virtual HRESULT GetProfileTable(ULONG flags, IMAPITable **table) = 0;
};

inline constexpr IID IID_IMAPIProp = IMAPIProp::Iid;
inline constexpr IID IID_IMAPIContainer = IMAPIContainer::Iid;
inline constexpr IID IID_IMAPIFolder = IMAPIFolder::Iid;
inline constexpr IID IID_IMsgStore = IMsgStore::Iid;
inline constexpr IID IID_IMAPITable = IMAPITable::Iid;
inline constexpr IID IID_IMAPISession = IMAPISession::Iid;
inline constexpr IID IID_IProfAdmin = IProfAdmin::Iid;

// The functions a caller takes by name from the library ("MAPIInitialize", ...). Profile names
// are narrow texts.
using LPMAPIINITIALIZE = HRESULT (*)(void *init);
using LPMAPIUNINITIALIZE = void (*)();
using LPMAPIADMINPROFILES = HRESULT (*)(ULONG flags, IProfAdmin **profAdmin);
using LPMAPILOGONEX = HRESULT (*)(ULONG_PTR window, LPSTR profileName, LPSTR password, ULONG flags,
                                  IMAPISession **session);
using LPMAPIFREEBUFFER = ULONG (*)(void *buffer);
