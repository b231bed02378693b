#pragma once
// A minimal type library: a table of the interfaces, records and coclasses a library declares,
// registered in the process by the code that carries it (the tables are compiled in), and written
// to the registry under HKEY_CLASSES_ROOT\TypeLib by the servers' registration. ITypeLib and
// ITypeInfo answer what the system asks of them: type information by GUID, the record information
// of a record type, names and DISPIDs of an interface, the interfaces of a coclass.

#include "platform/com/Dispatch.h"
#include "platform/com/RecordInfo.h"

// Implementation flags of a coclass's interface: the default one of its kind, and whether the
// class is the source of the interface (its events) rather than implementing it.
inline constexpr INT IMPLTYPEFLAG_FDEFAULT = 0x1;
inline constexpr INT IMPLTYPEFLAG_FSOURCE = 0x2;

struct SCoclassInterface {
    const SInterfaceTable *table;
    INT flags; // IMPLTYPEFLAG_*
};

// A class the library describes, with the interfaces it implements or is the source of.
struct SCoclassDescription {
    CLSID clsid;
    const char *name;
    const char *helpString;
    std::vector<SCoclassInterface> interfaces;
};

struct STypeLibrary {
    GUID libid;
    WORD majorVersion;
    WORD minorVersion;
    const char *name;
    const char *helpString;
    std::vector<const SInterfaceTable *> interfaces;
    std::vector<const SRecordDescription *> records;
    std::vector<const SCoclassDescription *> coclasses = {};
};

inline constexpr MEMBERID MEMBERID_NIL = -1;

enum TYPEKIND { TKIND_ENUM, TKIND_RECORD, TKIND_MODULE, TKIND_INTERFACE, TKIND_DISPATCH, TKIND_COCLASS };
// Refers to another type from a coclass: the position of the interface in the coclass's list.
using HREFTYPE = DWORD;

// What GetTypeAttr tells of a type. Every interface of a table is reached through IDispatch
// (duals and dispinterfaces alike), so it is of the dispatch kind. The version is the containing
// library's (0.0 for a type of no library).
struct TYPEATTR {
    GUID guid;
    TYPEKIND typekind;
    WORD cFuncs;     // an interface's members
    WORD cVars;      // a record's fields
    WORD cImplTypes; // a coclass's interfaces
    WORD wMajorVerNum;
    WORD wMinorVerNum;
};

struct ITypeLib;

struct ITypeInfo : IUnknown {
    static constexpr IID Iid = MakeGuid("00020401-0000-0000-C000-000000000046");
    virtual HRESULT GetGuid(GUID *guid) = 0;
    virtual HRESULT GetName(BSTR *name) = 0;
    virtual HRESULT GetIDsOfNames(LPOLESTR *names, UINT count, MEMBERID *dispids) = 0;
    // Calls a member on `instance`, an interface pointer of this type.
    virtual HRESULT Invoke(void *instance, MEMBERID dispid, WORD flags, DISPPARAMS *params, VARIANT *result,
                           EXCEPINFO *exception, UINT *argError) = 0;
    // The name and help string of a member, or of the type itself for MEMBERID_NIL; each output
    // may be null. There is no help file or context (0 and null).
    virtual HRESULT GetDocumentation(MEMBERID dispid, BSTR *name, BSTR *docString, DWORD *helpContext,
                                     BSTR *helpFile) = 0;
    // Allocates the attributes, which the caller hands back to ReleaseTypeAttr.
    virtual HRESULT GetTypeAttr(TYPEATTR **attributes) = 0;
    virtual void ReleaseTypeAttr(TYPEATTR *attributes) = 0;
    // A coclass's interface `index`: the reference to its type, and its IMPLTYPEFLAG_* flags.
    // TYPE_E_ELEMENTNOTFOUND for another kind of type or an index past the list.
    virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE *reference) = 0;
    virtual HRESULT GetImplTypeFlags(UINT index, INT *flags) = 0;
    // The type a reference of GetRefTypeOfImplType names.
    virtual HRESULT GetRefTypeInfo(HREFTYPE reference, ITypeInfo **typeInfo) = 0;
    // The library that declares this type and the type's position in it (`index` may be null).
    // TYPE_E_LIBNOTREGISTERED for a type that came without its library (GetTypeInfoOfTable, or a
    // coclass's interface that another library declares).
    virtual HRESULT GetContainingTypeLib(ITypeLib **library, UINT *index) = 0;
    // The interface table or the record description behind this type (both null for a coclass).
    virtual const SInterfaceTable *InterfaceTable() = 0;
    virtual const SRecordDescription *RecordDescription() = 0;
};

struct ITypeLib : IUnknown {
    static constexpr IID Iid = MakeGuid("00020402-0000-0000-C000-000000000046");
    virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo **typeInfo) = 0;
    virtual UINT GetTypeInfoCount() = 0;
    virtual const STypeLibrary &Library() = 0;
};

// Makes the library's tables known to the process, as declarations of `module`
// (ModuleRegistrations.h): LoadRegTypeLib finds it, and its interfaces and records become known
// to the dispatch and transport code. False when any of them differs from one registered.
bool RegisterModuleTypeLibrary(HMODULE module, const STypeLibrary *library);
[[gnu::visibility("hidden")]] inline bool RegisterTypeLibrary(const STypeLibrary *library)
{
    return RegisterModuleTypeLibrary(RegisteringModule(), library);
}

// The type information of the coclass `clsid` of `library` (TYPE_E_ELEMENTNOTFOUND when the
// library describes no such class): what an object's IProvideClassInfo answers from its own
// compiled-in library.
HRESULT GetCoclassTypeInfo(const STypeLibrary &library, REFCLSID clsid, ITypeInfo **typeInfo);

// The library registered in the process with that LIBID and major version (minor version at
// least the one asked for). TYPE_E_LIBNOTREGISTERED when there is none.
HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID locale, ITypeLib **library);
HRESULT GetRecordInfoFromTypeInfo(ITypeInfo *typeInfo, IRecordInfo **recordInfo);
HRESULT GetRecordInfoFromGuids(REFGUID libid, ULONG major, ULONG minor, LCID locale, REFGUID typeGuid,
                               IRecordInfo **recordInfo);

// Registry entries of the library (HKEY_CLASSES_ROOT\TypeLib\{LIBID}\major.minor with its help
// string and the module path under 0\win64, and Interface\{IID} for each interface), and their
// removal: an entry already gone counts as removed, and one the registry refuses to remove (an
// access or I/O failure) is the result, after the others were removed.
HRESULT RegisterTypeLibInRegistry(const STypeLibrary &library, const std::string &modulePath);
HRESULT UnRegisterTypeLibInRegistry(const STypeLibrary &library);
