#pragma once
// A minimal type library: a table of the interfaces and records a library declares, registered
// in the process by the code that carries it (the tables are compiled in), and written to the
// registry under HKEY_CLASSES_ROOT\TypeLib by the servers' registration. ITypeLib and ITypeInfo
// answer what the system asks of them: type information by GUID, the record information of a
// record type, names and DISPIDs of an interface.

#include "platform/com/Dispatch.h"
#include "platform/com/RecordInfo.h"

struct STypeLibrary {
    GUID libid;
    WORD majorVersion;
    WORD minorVersion;
    const char *name;
    const char *helpString;
    std::vector<const SInterfaceTable *> interfaces;
    std::vector<const SRecordDescription *> records;
};

inline constexpr MEMBERID MEMBERID_NIL = -1;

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
    // The interface table or the record description behind this type (one of them is null).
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

// The library registered in the process with that LIBID and major version (minor version at
// least the one asked for). TYPE_E_LIBNOTREGISTERED when there is none.
HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID locale, ITypeLib **library);
HRESULT GetRecordInfoFromTypeInfo(ITypeInfo *typeInfo, IRecordInfo **recordInfo);
HRESULT GetRecordInfoFromGuids(REFGUID libid, ULONG major, ULONG minor, LCID locale, REFGUID typeGuid,
                               IRecordInfo **recordInfo);

// Registry entries of the library (HKEY_CLASSES_ROOT\TypeLib\{LIBID}\major.minor with its help
// string and the module path under 0\win64, and Interface\{IID} for each interface), and their
// removal.
HRESULT RegisterTypeLibInRegistry(const STypeLibrary &library, const std::string &modulePath);
HRESULT UnRegisterTypeLibInRegistry(const STypeLibrary &library);
