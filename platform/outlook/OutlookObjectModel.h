#pragma once
// The part of Outlook's automation object model that the system calls, in the project's own
// tables: the application object and its events, the MAPI namespace, folders and their items,
// contact and mail items, explorers with their selection, inspectors, and the events of each.
// Objects travel as IDispatch; the caller asks each for the interface it expects. Outlook itself
// (or its stand-in, hosts/outlook) serves them.
//
// Beside each raw member (its HRESULT) stands a typed wrapper that raises _com_error for a failing
// result: GetX/PutX for a property X, the method's own name with typed arguments for a method.
// An object the call gave as null stays null; one that lacks the expected interface raises
// E_NOINTERFACE.

#include "platform/browser/DeskBand.h"
#include "platform/com/BstrT.h"
#include "platform/com/ComError.h"
#include "platform/com/Dispatch.h"

#include <tuple>

inline constexpr CLSID CLSID_OutlookApplication = MakeGuid("0006F03A-0000-0000-C000-000000000046");

// OlDefaultFolders, OlItemType, OlPane, OlEditorType and OlBodyFormat values used.
constexpr LONG olFolderContacts = 10;
constexpr LONG olMailItem = 0;
constexpr LONG olContactItem = 2;
constexpr LONG olPreview = 3;
constexpr LONG olEditorText = 1;
constexpr LONG olEditorHTML = 2;
constexpr LONG olEditorRTF = 3;
constexpr LONG olFormatPlain = 1;
constexpr LONG olFormatHTML = 2;
constexpr LONG olFormatRichText = 3;

struct _NameSpace;
struct MAPIFolder;
struct _Folders;
struct _Items;
struct _Explorer;
struct _Explorers;
struct _Inspector;
struct _Inspectors;
struct Selection;

struct _Application : IDispatch {
    static constexpr IID Iid = MakeGuid("00063001-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    // The namespace of `type` ("MAPI"), a _NameSpace.
    virtual HRESULT GetNamespace(BSTR type, IDispatch **nameSpace) = 0;
    // "12.0.6425.1000": major version, minor version, build.
    virtual HRESULT get_Version(BSTR *version) = 0;
    // The explorer in front, an _Explorer; S_OK with null when Outlook shows none.
    virtual HRESULT ActiveExplorer(IDispatch **explorer) = 0;
    // The inspector in front, an _Inspector; S_OK with null when none is open.
    virtual HRESULT ActiveInspector(IDispatch **inspector) = 0;
    virtual HRESULT get_Explorers(IDispatch **explorers) = 0;
    virtual HRESULT get_Inspectors(IDispatch **inspectors) = 0;

    CComPtr<_NameSpace> GetNamespace(const _bstr_t &type);
    _bstr_t GetVersion();
    CComPtr<_Explorer> ActiveExplorer();
    CComPtr<_Inspector> ActiveInspector();
    CComPtr<_Explorers> GetExplorers();
    CComPtr<_Inspectors> GetInspectors();
};

struct _NameSpace : IDispatch {
    static constexpr IID Iid = MakeGuid("00063002-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    // The item of the entry identifier (compared without regard to case), in the store of
    // `storeId` (a text; empty: any store).
    virtual HRESULT GetItemFromID(BSTR entryId, VARIANT storeId, IDispatch **item) = 0;
    // A MAPIFolder.
    virtual HRESULT GetDefaultFolder(LONG folderType, IDispatch **folder) = 0;

    CComPtr<IDispatch> GetItemFromID(const _bstr_t &entryId, const _bstr_t &storeId = _bstr_t());
    CComPtr<MAPIFolder> GetDefaultFolder(LONG folderType);
};

struct MAPIFolder : IDispatch {
    static constexpr IID Iid = MakeGuid("00063006-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    // The folder's _Items.
    virtual HRESULT get_Items(IDispatch **items) = 0;
    virtual HRESULT get_Name(BSTR *name) = 0;
    // An OlItemType.
    virtual HRESULT get_DefaultItemType(LONG *type) = 0;
    // The folder's home page, shown in place of its items while WebViewOn is set.
    virtual HRESULT get_WebViewURL(BSTR *url) = 0;
    virtual HRESULT put_WebViewURL(BSTR url) = 0;
    virtual HRESULT get_WebViewOn(VARIANT_BOOL *on) = 0;
    virtual HRESULT put_WebViewOn(VARIANT_BOOL on) = 0;
    // The subfolders, a _Folders.
    virtual HRESULT get_Folders(IDispatch **folders) = 0;
    // Deletes the folder with its items and subfolders.
    virtual HRESULT Delete() = 0;

    CComPtr<_Items> GetItems();
    _bstr_t GetName();
    LONG GetDefaultItemType();
    _bstr_t GetWebViewURL();
    void PutWebViewURL(const _bstr_t &url);
    bool GetWebViewOn();
    void PutWebViewOn(bool on);
    CComPtr<_Folders> GetFolders();
    void DeleteFolder();
};

struct _Folders : IDispatch {
    static constexpr IID Iid = MakeGuid("00063040-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    // The walk: the first folder, then the one after the last given; null after the last.
    virtual HRESULT GetFirst(IDispatch **folder) = 0;
    virtual HRESULT GetNext(IDispatch **folder) = 0;
    // By position from 1 (VT_I4) or by name (VT_BSTR).
    virtual HRESULT Item(VARIANT index, IDispatch **folder) = 0;
    // A new subfolder of the name; `type` an OlDefaultFolders value (VT_I4) or VT_EMPTY.
    virtual HRESULT Add(BSTR name, VARIANT type, IDispatch **folder) = 0;
    // Deletes the subfolder at the position from 1.
    virtual HRESULT Remove(LONG index) = 0;
    virtual HRESULT get_Count(LONG *count) = 0;

    CComPtr<MAPIFolder> GetFirst();
    CComPtr<MAPIFolder> GetNext();
    CComPtr<MAPIFolder> Item(LONG index);
    CComPtr<MAPIFolder> Add(const _bstr_t &name, LONG type);
    LONG GetCount();
};

struct _Items : IDispatch {
    static constexpr IID Iid = MakeGuid("00063041-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    // A new, unsaved item of the type (an OlItemType).
    virtual HRESULT Add(VARIANT type, IDispatch **item) = 0;
    virtual HRESULT get_Count(LONG *count) = 0;

    CComPtr<IDispatch> Add(LONG type);
    LONG GetCount();
};

struct _ContactItem : IDispatch {
    static constexpr IID Iid = MakeGuid("00063021-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    virtual HRESULT put_BusinessTelephoneNumber(BSTR number) = 0;
    virtual HRESULT put_FullName(BSTR name) = 0;
    // The item's window, an _Inspector.
    virtual HRESULT get_GetInspector(IDispatch **inspector) = 0;
    virtual HRESULT get_BusinessTelephoneNumber(BSTR *number) = 0;
    virtual HRESULT get_FullName(BSTR *name) = 0;
    virtual HRESULT get_HomeTelephoneNumber(BSTR *number) = 0;
    virtual HRESULT put_HomeTelephoneNumber(BSTR number) = 0;
    virtual HRESULT get_MobileTelephoneNumber(BSTR *number) = 0;
    virtual HRESULT put_MobileTelephoneNumber(BSTR number) = 0;
    // Empty for an item never saved.
    virtual HRESULT get_EntryID(BSTR *entryId) = 0;
    // VARIANT_FALSE while the item holds changes not saved.
    virtual HRESULT get_Saved(VARIANT_BOOL *saved) = 0;

    CComPtr<_Inspector> GetGetInspector();
    _bstr_t GetBusinessTelephoneNumber();
    void PutBusinessTelephoneNumber(const _bstr_t &number);
    _bstr_t GetFullName();
    void PutFullName(const _bstr_t &name);
    _bstr_t GetHomeTelephoneNumber();
    void PutHomeTelephoneNumber(const _bstr_t &number);
    _bstr_t GetMobileTelephoneNumber();
    void PutMobileTelephoneNumber(const _bstr_t &number);
    _bstr_t GetEntryID();
    bool GetSaved();
};

struct _MailItem : IDispatch {
    static constexpr IID Iid = MakeGuid("00063034-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    // An OlBodyFormat.
    virtual HRESULT get_BodyFormat(LONG *format) = 0;
    virtual HRESULT get_Body(BSTR *body) = 0;
    virtual HRESULT get_HTMLBody(BSTR *body) = 0;
    // VARIANT_TRUE for a received or sent message (read form), VARIANT_FALSE while composed.
    virtual HRESULT get_Sent(VARIANT_BOOL *sent) = 0;
    virtual HRESULT get_GetInspector(IDispatch **inspector) = 0;

    LONG GetBodyFormat();
    _bstr_t GetBody();
    _bstr_t GetHTMLBody();
    bool GetSent();
    CComPtr<_Inspector> GetGetInspector();
};

struct _Inspector : IDispatch {
    static constexpr IID Iid = MakeGuid("00063005-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    // Brings the window up in front.
    virtual HRESULT Activate() = 0;
    // The item shown (a _ContactItem, a _MailItem); fails once the inspector has closed.
    virtual HRESULT get_CurrentItem(IDispatch **item) = 0;
    virtual HRESULT get_CommandBars(IDispatch **commandBars) = 0;
    // An OlEditorType.
    virtual HRESULT get_EditorType(LONG *type) = 0;
    // The HTML document of an HTML editor (an IHTMLDocument2); null for the other editors.
    virtual HRESULT get_HTMLEditor(IDispatch **document) = 0;
    // The window's position on the screen.
    virtual HRESULT get_Left(LONG *left) = 0;
    virtual HRESULT get_Top(LONG *top) = 0;

    CComPtr<IDispatch> GetCurrentItem();
    CComPtr<IDispatch> GetCommandBars();
    LONG GetEditorType();
    CComPtr<IDispatch> GetHTMLEditor();
    LONG GetLeft();
    LONG GetTop();
};

struct _Inspectors : IDispatch {
    static constexpr IID Iid = MakeGuid("00063008-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    virtual HRESULT get_Count(LONG *count) = 0;
    // By position from 1.
    virtual HRESULT Item(VARIANT index, IDispatch **inspector) = 0;

    LONG GetCount();
    CComPtr<_Inspector> Item(LONG index);
};

struct Selection : IDispatch {
    static constexpr IID Iid = MakeGuid("00063087-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    virtual HRESULT get_Count(LONG *count) = 0;
    // The selected item at the position from 1.
    virtual HRESULT Item(LONG index, IDispatch **item) = 0;

    LONG GetCount();
    CComPtr<IDispatch> Item(LONG index);
};

struct _Explorer : IDispatch {
    static constexpr IID Iid = MakeGuid("00063003-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    virtual HRESULT get_CommandBars(IDispatch **commandBars) = 0;
    // A MAPIFolder.
    virtual HRESULT get_CurrentFolder(IDispatch **folder) = 0;
    virtual HRESULT put_CurrentFolder(IDispatch *folder) = 0;
    // The selected items, a Selection.
    virtual HRESULT get_Selection(IDispatch **selection) = 0;
    // Whether the pane (an OlPane) shows.
    virtual HRESULT IsPaneVisible(LONG pane, VARIANT_BOOL *visible) = 0;
    // The page of a folder shown as a web view (an IHTMLDocument2); null for an ordinary view.
    virtual HRESULT get_HTMLDocument(IDispatch **document) = 0;

    CComPtr<IDispatch> GetCommandBars();
    CComPtr<MAPIFolder> GetCurrentFolder();
    void PutCurrentFolder(MAPIFolder *folder);
    CComPtr<Selection> GetSelection();
    bool IsPaneVisible(LONG pane);
    CComPtr<IDispatch> GetHTMLDocument();
};

struct _Explorers : IDispatch {
    static constexpr IID Iid = MakeGuid("0006300A-0000-0000-C000-000000000046");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    virtual HRESULT get_Count(LONG *count) = 0;
    // By position from 1.
    virtual HRESULT Item(VARIANT index, IDispatch **explorer) = 0;

    LONG GetCount();
    CComPtr<_Explorer> Item(LONG index);
};

// The event interfaces (dispinterfaces: sinks are reached through IDispatch::Invoke) and their
// events, none with arguments but NewInspector (the new _Inspector, VT_DISPATCH).
struct ApplicationEvents {
    static constexpr IID Iid = MakeGuid("0006300E-0000-0000-C000-000000000046");
    static const SInterfaceTable &Table();
};
struct ExplorerEvents {
    static constexpr IID Iid = MakeGuid("0006304F-0000-0000-C000-000000000046");
    static const SInterfaceTable &Table();
};
struct InspectorsEvents {
    static constexpr IID Iid = MakeGuid("00063079-0000-0000-C000-000000000046");
    static const SInterfaceTable &Table();
};
struct InspectorEvents {
    static constexpr IID Iid = MakeGuid("0006307D-0000-0000-C000-000000000046");
    static const SInterfaceTable &Table();
};
constexpr DISPID DISPID_ApplicationQuit = 0xF007;
constexpr DISPID DISPID_ExplorerActivate = 0xF001;
constexpr DISPID DISPID_ExplorerFolderSwitch = 0xF002;
constexpr DISPID DISPID_ExplorerDeactivate = 0xF006;
constexpr DISPID DISPID_ExplorerSelectionChange = 0xF007;
constexpr DISPID DISPID_ExplorerClose = 0xF008;
constexpr DISPID DISPID_InspectorsNewInspector = 0xF001;
constexpr DISPID DISPID_InspectorActivate = 0xF001;
constexpr DISPID DISPID_InspectorClose = 0xF008;

// Registers the tables and the proxy classes in the process. Idempotent, any thread.
void RegisterOutlookTypes();

#include "platform/outlook/OutlookWrappers.h"
