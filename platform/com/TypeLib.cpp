#include "platform/com/TypeLib.h"

#include "platform/com/ModuleRegistry.h"

#include "platform/registry/Registry.h"

#include <algorithm>
#include <cstring>


namespace {

class CTypeInfo final : public CComObjectRoot<ITypeInfo> {
public:
    CTypeInfo(const SInterfaceTable *table, const SRecordDescription *record) : m_table(table), m_record(record) {}

    HRESULT GetGuid(GUID *guid) override
    {
        if (!guid)
            return E_POINTER;
        *guid = m_table ? m_table->iid : m_record->guid;
        return S_OK;
    }
    HRESULT GetName(BSTR *name) override
    {
        if (!name)
            return E_POINTER;
        *name = Utf8ToBstr(m_table ? m_table->name : m_record->name);
        return S_OK;
    }
    HRESULT GetIDsOfNames(LPOLESTR *names, UINT count, MEMBERID *dispids) override
    {
        return m_table ? GetIDsOfNamesFromTable(*m_table, names, count, dispids) : TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT Invoke(void *instance, MEMBERID dispid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
                   UINT *argError) override
    {
        if (!m_table)
            return TYPE_E_ELEMENTNOTFOUND;
        if (!instance)
            return E_INVALIDARG;
        return InvokeFromTable(*m_table, instance, dispid, flags, params, result, argError);
    }
    HRESULT GetDocumentation(MEMBERID dispid, BSTR *name, BSTR *docString, DWORD *helpContext,
                             BSTR *helpFile) override
    {
        const char *nameText = m_table ? m_table->name : m_record->name;
        const char *help = m_table ? m_table->helpString : nullptr;
        if (dispid != MEMBERID_NIL) {
            const SMethodEntry *method = nullptr;
            if (m_table)
                for (const auto &candidate : m_table->methods)
                    if (candidate.dispid == dispid && !method)
                        method = &candidate;
            if (!method)
                return TYPE_E_ELEMENTNOTFOUND;
            nameText = method->name;
            help = method->helpString;
        }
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
    const SInterfaceTable *InterfaceTable() override { return m_table; }
    const SRecordDescription *RecordDescription() override { return m_record; }

private:
    const SInterfaceTable *m_table;
    const SRecordDescription *m_record;
};

class CTypeLib final : public CComObjectRoot<ITypeLib> {
public:
    explicit CTypeLib(const STypeLibrary &library) : m_library(library) {}

    HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo **typeInfo) override
    {
        if (!typeInfo)
            return E_POINTER;
        *typeInfo = nullptr;
        for (const auto *table : m_library.interfaces)
            if (table->iid == guid)
                *typeInfo = new CTypeInfo(table, nullptr);
        for (const auto *record : m_library.records)
            if (record->guid == guid)
                *typeInfo = new CTypeInfo(nullptr, record);
        return *typeInfo ? S_OK : TYPE_E_ELEMENTNOTFOUND;
    }
    UINT GetTypeInfoCount() override
    {
        return static_cast<UINT>(m_library.interfaces.size() + m_library.records.size());
    }
    const STypeLibrary &Library() override { return m_library; }

private:
    const STypeLibrary &m_library;
};

template <class T> bool SameGuids(const std::vector<const T *> &a, const std::vector<const T *> &b, GUID T::*guid)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [guid](const T *x, const T *y) { return x->*guid == y->*guid; });
}

// The library's own entries and which types it declares; each type is compared on its own.
bool SameLibrary(const STypeLibrary *const &a, const STypeLibrary *const &b)
{
    return a->libid == b->libid && a->majorVersion == b->majorVersion && a->minorVersion == b->minorVersion &&
           std::strcmp(a->name, b->name) == 0 &&
           std::strcmp(a->helpString ? a->helpString : "", b->helpString ? b->helpString : "") == 0 &&
           SameGuids(a->interfaces, b->interfaces, &SInterfaceTable::iid) &&
           SameGuids(a->records, b->records, &SRecordDescription::guid);
}

const char *LibraryName(const STypeLibrary *const &library) { return library->name; }

// Never destroyed: modules withdraw their libraries while the process exits.
CModuleRegistry<const STypeLibrary *> &Libraries()
{
    static auto *registry = new CModuleRegistry<const STypeLibrary *>("type library", &SameLibrary, &LibraryName);
    return *registry;
}

LSTATUS SetDefault(HKEY key, const std::string &subKey, const std::string &value)
{
    HKEY opened = nullptr;
    LSTATUS status = RegCreateKeyEx(key, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    status = RegSetValueEx(opened, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1));
    RegCloseKey(opened);
    return status;
}

std::string VersionText(const STypeLibrary &library)
{
    return std::to_string(library.majorVersion) + "." + std::to_string(library.minorVersion);
}

} // namespace

HRESULT GetTypeInfoOfTable(const SInterfaceTable &table, ITypeInfo **typeInfo)
{
    if (!typeInfo)
        return E_POINTER;
    *typeInfo = new CTypeInfo(&table, nullptr);
    return S_OK;
}

bool RegisterModuleTypeLibrary(HMODULE module, const STypeLibrary *library)
{
    bool accepted = Libraries().Add(library->libid, module, library);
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
    if (!found || found->majorVersion != major || found->minorVersion < minor)
        return TYPE_E_LIBNOTREGISTERED;
    *library = new CTypeLib(*found);
    return S_OK;
}

HRESULT GetRecordInfoFromTypeInfo(ITypeInfo *typeInfo, IRecordInfo **recordInfo)
{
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

HRESULT RegisterTypeLibInRegistry(const STypeLibrary &library, const std::string &modulePath)
{
    const std::string base = "TypeLib\\" + GuidToString(library.libid) + "\\" + VersionText(library);
    LSTATUS status = SetDefault(HKEY_CLASSES_ROOT, base, library.helpString ? library.helpString : library.name);
    if (status == ERROR_SUCCESS)
        status = SetDefault(HKEY_CLASSES_ROOT, base + "\\0\\win64", modulePath);
    if (status == ERROR_SUCCESS)
        status = SetDefault(HKEY_CLASSES_ROOT, base + "\\FLAGS", "0");
    for (const auto *table : library.interfaces) {
        if (status != ERROR_SUCCESS)
            break;
        const std::string key = "Interface\\" + GuidToString(table->iid);
        status = SetDefault(HKEY_CLASSES_ROOT, key, table->name);
        if (status == ERROR_SUCCESS)
            status = SetDefault(HKEY_CLASSES_ROOT, key + "\\TypeLib", GuidToString(library.libid));
    }
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

HRESULT UnRegisterTypeLibInRegistry(const STypeLibrary &library)
{
    const std::string libKey = "TypeLib\\" + GuidToString(library.libid);
    RegDeleteTree(HKEY_CLASSES_ROOT, (libKey + "\\" + VersionText(library)).c_str());
    HKEY opened = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, libKey.c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS) {
        DWORD subKeys = 0;
        RegQueryInfoKey(opened, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr);
        RegCloseKey(opened);
        if (subKeys == 0)
            RegDeleteKey(HKEY_CLASSES_ROOT, libKey.c_str());
    }
    for (const auto *table : library.interfaces)
        RegDeleteTree(HKEY_CLASSES_ROOT, ("Interface\\" + GuidToString(table->iid)).c_str());
    return S_OK;
}
