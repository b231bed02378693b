/*
 * Answers type-library and type-info queries from description tables in memory, and writes or
 * removes the matching registry entries. RegisterModuleTypeLibrary puts a library into a
 * process-wide registry, where LoadRegTypeLib finds it by libid and wraps it in a CTypeLib, which
 * makes CTypeInfo objects on request. Both classes are thin views that own none of the
 * descriptions they point to, so the descriptions must outlive them. A type info that knows its
 * library can lead back to it, and record info is made from the record description a type info
 * exposes.
 */
#include "platform/com/TypeLib.h"

#include "platform/com/ModuleRegistry.h"

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryRemoval.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// One type: an interface table, a record description or a coclass (exactly one of them), with the
// library that declares it, when there is one.
struct SType {
    const SInterfaceTable *table = nullptr;
    const SRecordDescription *record = nullptr;
    const SCoclassDescription *coclass = nullptr;
};

// Compares addresses, not contents: entry must be the very object in the list, and an equal table
// elsewhere is not found. The offset is the number of types in the groups that come before this
// list.
template <class T>
std::optional<UINT> Position(const std::vector<const T *> &list, const T *entry, std::size_t offset)
{
    const auto found = std::find(list.begin(), list.end(), entry);
    return found == list.end() ? std::nullopt
                               : std::optional<UINT>(static_cast<UINT>(offset + (found - list.begin())));
}

// The type's position in its library: interfaces first, then records, then coclasses.
std::optional<UINT> PositionIn(const STypeLibrary &library, const SType &type)
{
    // With 3 interfaces and 2 records, the second record has position 3 + 1 = 4 and the first
    // coclass position 5.
    if (type.table)
        return Position(library.interfaces, type.table, 0);
    if (type.record)
        return Position(library.records, type.record, library.interfaces.size());
    return Position(library.coclasses, type.coclass, library.interfaces.size() + library.records.size());
}

// A view of one SType. Calls that need methods work only for an interface, and calls about
// implemented interfaces only for a coclass; other kinds answer TYPE_E_ELEMENTNOTFOUND.
class CTypeInfo final : public CComObjectRoot<ITypeInfo> {
public:
    CTypeInfo(SType type, const STypeLibrary *library) : m_type(type), m_library(library) {}

    HRESULT GetGuid(GUID *guid) override
    {
        if (!guid)
            return E_POINTER;
        *guid = m_type.table    ? m_type.table->iid
                : m_type.record ? m_type.record->guid
                                : m_type.coclass->clsid;
        return S_OK;
    }
    HRESULT GetName(BSTR *name) override
    {
        if (!name)
            return E_POINTER;
        *name = Utf8ToBstr(Name());
        return S_OK;
    }
    HRESULT GetIDsOfNames(LPOLESTR *names, UINT count, MEMBERID *dispids) override
    {
        return m_type.table ? GetIDsOfNamesFromTable(*m_type.table, names, count, dispids)
                            : TYPE_E_ELEMENTNOTFOUND;
    }
    // The EXCEPINFO is left untouched; a failure shows in the HRESULT and, where the table call
    // sets it, in argError.
    HRESULT Invoke(void *instance, MEMBERID dispid, WORD flags, DISPPARAMS *params, VARIANT *result,
                   EXCEPINFO *, UINT *argError) override
    {
        if (!m_type.table)
            return TYPE_E_ELEMENTNOTFOUND;
        if (!instance)
            return E_INVALIDARG;
        return InvokeFromTable(*m_type.table, instance, dispid, flags, params, result, argError);
    }
    HRESULT GetDocumentation(MEMBERID dispid, BSTR *name, BSTR *docString, DWORD *helpContext,
                             BSTR *helpFile) override
    {
        const char *nameText = Name();
        // Records carry no help string here, so they end up with null.
        const char *help = m_type.table     ? m_type.table->helpString
                           : m_type.coclass ? m_type.coclass->helpString
                                            : nullptr;
        // MEMBERID_NIL asks about the type itself. Any other id must belong to a method of an
        // interface table, and then the method's name and help replace the type's.
        if (dispid != MEMBERID_NIL) {
            const SMethodEntry *method = nullptr;
            // Several entries may share a dispid, as the get and put of a property do; the first
            // in the table wins.
            if (m_type.table)
                for (const auto &candidate : m_type.table->methods)
                    if (candidate.dispid == dispid && !method)
                        method = &candidate;
            if (!method)
                return TYPE_E_ELEMENTNOTFOUND;
            nameText = method->name;
            help = method->helpString;
        }
        // Each output is optional and skipped when its pointer is null. A missing help text gives
        // a null docString and still S_OK.
        if (name)
            *name = Utf8ToBstr(nameText);
        if (docString)
            *docString = help ? Utf8ToBstr(help) : nullptr;
        if (helpContext)
            *helpContext = 0;
        if (helpFile)
            *helpFile = nullptr;
        return S_OK;
    }
    HRESULT GetTypeAttr(TYPEATTR **attributes) override
    {
        if (!attributes)
            return E_POINTER;
        // The caller owns this structure until it hands it to ReleaseTypeAttr, which deletes it.
        auto *made = new TYPEATTR{};
        GetGuid(&made->guid);
        made->typekind = m_type.table ? TKIND_DISPATCH : m_type.record ? TKIND_RECORD : TKIND_COCLASS;
        // Only the count that fits the kind of type is filled; the other two stay 0 from the value
        // initialisation.
        if (m_type.table)
            made->cFuncs = static_cast<WORD>(m_type.table->methods.size());
        if (m_type.record)
            made->cVars = static_cast<WORD>(m_type.record->fields.size());
        if (m_type.coclass)
            made->cImplTypes = static_cast<WORD>(m_type.coclass->interfaces.size());
        // Without a library both version numbers stay 0.
        if (m_library) {
            made->wMajorVerNum = m_library->majorVersion;
            made->wMinorVerNum = m_library->minorVersion;
        }
        *attributes = made;
        return S_OK;
    }
    void ReleaseTypeAttr(TYPEATTR *attributes) override { delete attributes; }
    // The reference is simply the interface's index in the coclass, checked here. It means
    // something only to GetRefTypeInfo of a type info for the same coclass.
    HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE *reference) override
    {
        if (!reference)
            return E_POINTER;
        if (!ImplType(index))
            return TYPE_E_ELEMENTNOTFOUND;
        *reference = index;
        return S_OK;
    }
    HRESULT GetImplTypeFlags(UINT index, INT *flags) override
    {
        if (!flags)
            return E_POINTER;
        const SCoclassInterface *implemented = ImplType(index);
        if (!implemented)
            return TYPE_E_ELEMENTNOTFOUND;
        *flags = implemented->flags;
        return S_OK;
    }
    // Resolves a reference from GetRefTypeOfImplType. The library is passed on only if it lists
    // the interface's table; the test is on the optional itself, so position 0 counts as listed.
    HRESULT GetRefTypeInfo(HREFTYPE reference, ITypeInfo **typeInfo) override
    {
        if (!typeInfo)
            return E_POINTER;
        *typeInfo = nullptr;
        const SCoclassInterface *implemented = ImplType(reference);
        if (!implemented)
            return TYPE_E_ELEMENTNOTFOUND;
        // An interface of another library (an event interface it repeats) keeps no library here.
        const SType referenced{implemented->table};
        *typeInfo =
            new CTypeInfo(referenced, m_library && PositionIn(*m_library, referenced) ? m_library : nullptr);
        return S_OK;
    }
    // Defined after CTypeLib, because it creates one.
    HRESULT GetContainingTypeLib(ITypeLib **library, UINT *index) override;
    const SInterfaceTable *InterfaceTable() override { return m_type.table; }
    const SRecordDescription *RecordDescription() override { return m_type.record; }

private:
    const char *Name() const
    {
        return m_type.table ? m_type.table->name : m_type.record ? m_type.record->name : m_type.coclass->name;
    }
    // Null for an interface, a record or an index past the end, which lets the callers treat all
    // three as not found.
    const SCoclassInterface *ImplType(UINT index) const
    {
        return m_type.coclass && index < m_type.coclass->interfaces.size()
                   ? &m_type.coclass->interfaces[index]
                   : nullptr;
    }

    SType m_type;
    // Borrowed, and null for a type info made from a bare table or for an interface its coclass's
    // library does not list.
    const STypeLibrary *m_library;
};

class CTypeLib final : public CComObjectRoot<ITypeLib> {
public:
    explicit CTypeLib(const STypeLibrary &library) : m_library(library) {}

    HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo **typeInfo) override
    {
        if (!typeInfo)
            return E_POINTER;
        *typeInfo = nullptr;
        const std::optional<SType> type = Find(m_library, guid);
        if (!type)
            return TYPE_E_ELEMENTNOTFOUND;
        *typeInfo = new CTypeInfo(*type, &m_library);
        return S_OK;
    }
    // Covers the same three groups as PositionIn, so valid positions run from 0 to this count less
    // 1.
    UINT GetTypeInfoCount() override
    {
        return static_cast<UINT>(m_library.interfaces.size() + m_library.records.size() +
                                 m_library.coclasses.size());
    }
    const STypeLibrary &Library() override { return m_library; }

    // Searches interfaces, then records, then coclasses, and returns the first match. Being
    // static, it also serves GetCoclassTypeInfo, which has no CTypeLib at hand.
    static std::optional<SType> Find(const STypeLibrary &library, REFGUID guid)
    {
        for (const auto *table : library.interfaces)
            if (table->iid == guid)
                return SType{table};
        // The braces fill SType in field order, so the leading nulls here and below depend on the
        // order table, record, coclass.
        for (const auto *record : library.records)
            if (record->guid == guid)
                return SType{nullptr, record};
        for (const auto *coclass : library.coclasses)
            if (coclass->clsid == guid)
                return SType{nullptr, nullptr, coclass};
        return std::nullopt;
    }

private:
    const STypeLibrary &m_library;
};

HRESULT CTypeInfo::GetContainingTypeLib(ITypeLib **library, UINT *index)
{
    if (!library)
        return E_POINTER;
    *library = nullptr;
    if (!m_library)
        return TYPE_E_LIBNOTREGISTERED;
    // A type info gets a library only when that library lists its type, so a position is found and
    // the 0 is just a fallback.
    if (index)
        *index = PositionIn(*m_library, m_type).value_or(0);
    *library = new CTypeLib(*m_library);
    return S_OK;
}

// Lists of different length are unequal, and so are the same GUIDs in another order. The member
// pointer picks which GUID field of T to compare.
template <class T>
bool SameGuids(const std::vector<const T *> &a, const std::vector<const T *> &b, GUID T::*guid)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [guid](const T *x, const T *y) { return x->*guid == y->*guid; });
}

// The library's own entries and which types it declares; each type is compared on its own.
bool SameLibrary(const STypeLibrary *const &a, const STypeLibrary *const &b)
{
    // Names are compared by text, since two modules may hold separate copies of the same library.
    // A null help string counts as an empty one, because strcmp must not be given null.
    return a->libid == b->libid && a->majorVersion == b->majorVersion && a->minorVersion == b->minorVersion &&
           std::strcmp(a->name, b->name) == 0 &&
           std::strcmp(a->helpString ? a->helpString : "", b->helpString ? b->helpString : "") == 0 &&
           SameGuids(a->interfaces, b->interfaces, &SInterfaceTable::iid) &&
           SameGuids(a->records, b->records, &SRecordDescription::guid) &&
           SameGuids(a->coclasses, b->coclasses, &SCoclassDescription::clsid);
}

const char *LibraryName(const STypeLibrary *const &library) { return library->name; }

// Never destroyed: modules withdraw their libraries while the process exits.
CModuleRegistry<const STypeLibrary *> &Libraries()
{
    // Built on the first call, which may come while modules are still registering during start-up,
    // and deliberately left allocated.
    static auto *registry =
        new CModuleRegistry<const STypeLibrary *>("type library", &SameLibrary, &LibraryName);
    return *registry;
}

// Writes a key's default value, creating the key and missing parents first. An existing key is
// opened and its default value overwritten.
LSTATUS SetDefault(HKEY key, const std::string &subKey, const std::string &value)
{
    HKEY opened = nullptr;
    LSTATUS status = RegCreateKeyEx(key, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    // A null value name means the default value. The size counts the terminating null, as REG_SZ
    // data requires: the text "1.0" is written as 4 bytes.
    status = RegSetValueEx(opened, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1));
    // Closed whether or not the value was written; the status returned is that of the write.
    RegCloseKey(opened);
    return status;
}

// Registration and removal both take the version key from here, so a change of format would leave
// keys already written behind. Major 1 and minor 2 give "1.2".
std::string VersionText(const STypeLibrary &library)
{
    return std::to_string(library.majorVersion) + "." + std::to_string(library.minorVersion);
}

} // namespace

// The result knows no library: its version is 0 and GetContainingTypeLib fails.
HRESULT GetTypeInfoOfTable(const SInterfaceTable &table, ITypeInfo **typeInfo)
{
    if (!typeInfo)
        return E_POINTER;
    *typeInfo = new CTypeInfo(SType{&table}, nullptr);
    return S_OK;
}

HRESULT GetCoclassTypeInfo(const STypeLibrary &library, REFCLSID clsid, ITypeInfo **typeInfo)
{
    if (!typeInfo)
        return E_POINTER;
    *typeInfo = nullptr;
    const std::optional<SType> type = CTypeLib::Find(library, clsid);
    // The search also matches interfaces and records, so a GUID that belongs to one of those is
    // refused here.
    if (!type || !type->coclass)
        return TYPE_E_ELEMENTNOTFOUND;
    *typeInfo = new CTypeInfo(*type, &library);
    return S_OK;
}

bool RegisterModuleTypeLibrary(HMODULE module, const STypeLibrary *library)
{
    bool accepted = Libraries().Add(library->libid, module, library);
    // The call stands to the left of && so that it runs even after an earlier refusal. Swapping
    // the operands would skip the remaining tables once accepted is false.
    for (const auto *table : library->interfaces)
        accepted = RegisterModuleInterfaceTable(module, table) && accepted;
    for (const auto *record : library->records)
        accepted = RegisterModuleRecordDescription(module, record) && accepted;
    return accepted;
}

HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID, ITypeLib **library)
{
    if (!library)
        return E_POINTER;
    *library = nullptr;
    const STypeLibrary *found = Libraries().Find(libid);
    // The major version must match exactly and the minor must be at least the one asked for: a
    // library of version 2.3 serves requests for 2.1 and 2.3, but not for 2.4 or 1.3. The locale
    // is ignored.
    if (!found || found->majorVersion != major || found->minorVersion < minor)
        return TYPE_E_LIBNOTREGISTERED;
    *library = new CTypeLib(*found);
    return S_OK;
}

HRESULT GetRecordInfoFromTypeInfo(ITypeInfo *typeInfo, IRecordInfo **recordInfo)
{
    // A type info for an interface or a coclass passes this check but has a null record
    // description; a null from CreateRecordInfo becomes E_INVALIDARG below.
    if (!typeInfo || !recordInfo)
        return E_INVALIDARG;
    *recordInfo = CreateRecordInfo(typeInfo->RecordDescription());
    return *recordInfo ? S_OK : E_INVALIDARG;
}

HRESULT GetRecordInfoFromGuids(REFGUID libid, ULONG major, ULONG minor, LCID locale, REFGUID typeGuid,
                               IRecordInfo **recordInfo)
{
    if (!recordInfo)
        return E_INVALIDARG;
    *recordInfo = nullptr;
    // The library and type info serve only for the lookup and are released on return; the
    // descriptions they point to do not belong to them.
    CComPtr<ITypeLib> library;
    HRESULT hr = LoadRegTypeLib(libid, static_cast<WORD>(major), static_cast<WORD>(minor), locale, &library);
    if (FAILED(hr))
        return hr;
    CComPtr<ITypeInfo> typeInfo;
    hr = library->GetTypeInfoOfGuid(typeGuid, &typeInfo);
    if (FAILED(hr))
        return hr;
    return GetRecordInfoFromTypeInfo(typeInfo, recordInfo);
}

// Writes the library's version key with its module path and flags, then an Interface key for each
// table that points back to the libid. It stops at the first failure and returns it; keys written
// before that stay in place.
HRESULT RegisterTypeLibInRegistry(const STypeLibrary &library, const std::string &modulePath)
{
    const std::string base = "TypeLib\\" + GuidToString(library.libid) + "\\" + VersionText(library);
    LSTATUS status =
        SetDefault(HKEY_CLASSES_ROOT, base, library.helpString ? library.helpString : library.name);
    if (status == ERROR_SUCCESS)
        status = SetDefault(HKEY_CLASSES_ROOT, base + "\\0\\win64", modulePath);
    if (status == ERROR_SUCCESS)
        status = SetDefault(HKEY_CLASSES_ROOT, base + "\\FLAGS", "0");
    for (const auto *table : library.interfaces) {
        // Leaves the loop before status can be overwritten, so the first error is the one
        // returned.
        if (status != ERROR_SUCCESS)
            break;
        const std::string key = "Interface\\" + GuidToString(table->iid);
        status = SetDefault(HKEY_CLASSES_ROOT, key, table->name);
        if (status == ERROR_SUCCESS)
            status = SetDefault(HKEY_CLASSES_ROOT, key + "\\TypeLib", GuidToString(library.libid));
    }
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

// Unlike registration, this goes on after a failure: each result is passed to Note, and the
// outcome is taken from removal at the end, so one key that cannot be deleted does not keep the
// others.
HRESULT UnRegisterTypeLibInRegistry(const STypeLibrary &library)
{
    platform::registry::CRegistryRemoval removal;
    const std::string libKey = "TypeLib\\" + GuidToString(library.libid);
    removal.Note(RegDeleteTree(HKEY_CLASSES_ROOT, (libKey + "\\" + VersionText(library)).c_str()));
    // The library's key goes with its last version.
    HKEY opened = nullptr;
    const LSTATUS open = RegOpenKeyEx(HKEY_CLASSES_ROOT, libKey.c_str(), 0, KEY_READ, &opened);
    removal.Note(open);
    // Counts the versions still registered. If 1.0 was just removed and 2.0 remains, subKeys is 1
    // and the library's key stays.
    if (open == ERROR_SUCCESS) {
        DWORD subKeys = 0;
        const LSTATUS query = RegQueryInfoKey(opened, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr);
        // Closed before the deletion below, since Windows keeps a deleted key around until its
        // last open handle is closed.
        RegCloseKey(opened);
        removal.Note(query);
        if (query == ERROR_SUCCESS && subKeys == 0)
            removal.Note(RegDeleteKey(HKEY_CLASSES_ROOT, libKey.c_str()));
    }
    // Deleting the whole tree also takes the TypeLib subkey that registration wrote under each
    // interface.
    for (const auto *table : library.interfaces)
        removal.Note(RegDeleteTree(HKEY_CLASSES_ROOT, ("Interface\\" + GuidToString(table->iid)).c_str()));
    return removal.Result();
}
