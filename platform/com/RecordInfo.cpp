/*
 * Initialises, clears and copies records whose layout is known only from a table of field types
 * and offsets. CRecordInfo walks that table and leaves each field to ClearField or CopyField,
 * which treat strings, interface pointers and variants as owned and other types as plain bytes.
 * Beside it, a registry by GUID holds the descriptions that modules declare, comparing two of them
 * field by field to tell whether they agree.
 */
#include "platform/com/RecordInfo.h"

#include "platform/com/ModuleRegistry.h"

#include <algorithm>
#include <cstring>

namespace {

template <class T> T &FieldAt(void *record, const SRecordField &field)
{
    return *reinterpret_cast<T *>(static_cast<BYTE *>(record) + field.offset);
}

std::size_t FieldSize(VARTYPE vt)
{
    switch (vt) {
    case VT_BSTR:
        return sizeof(BSTR);
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return sizeof(IUnknown *);
    case VT_VARIANT:
        return sizeof(VARIANT);
    case VT_I2:
    case VT_BOOL:
        return 2;
    case VT_UI1:
        return 1;
    case VT_R8:
        return 8;
    // VT_I4, VT_INT and VT_UI4 land here. A new field type of another width needs its own case, or
    // CopyField copies the wrong number of bytes.
    default:
        return 4;
    }
}

// Leaves the old pointer in the field, so the caller must zero the record afterwards, as
// RecordClear does; a second clear would otherwise free it twice.
void ClearField(void *record, const SRecordField &field)
{
    switch (field.vt) {
    case VT_BSTR:
        SysFreeString(FieldAt<BSTR>(record, field));
        break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        if (auto *unknown = FieldAt<IUnknown *>(record, field))
            unknown->Release();
        break;
    case VT_VARIANT:
        VariantClear(&FieldAt<VARIANT>(record, field));
        break;
    default:
        break;
    }
}

// Overwrites the destination field without freeing it, so that field must have been cleared
// before.
HRESULT CopyField(const void *source, void *dest, const SRecordField &field)
{
    void *from = const_cast<void *>(source);
    switch (field.vt) {
    case VT_BSTR: {
        BSTR text = FieldAt<BSTR>(from, field);
        // Copying by the stored length keeps embedded nulls. A null source stays null and is not
        // taken for a failed allocation.
        BSTR copy = text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
        if (text && !copy)
            return E_OUTOFMEMORY;
        FieldAt<BSTR>(dest, field) = copy;
        return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH:
        // Both records then hold a reference of their own, which ClearField releases separately.
        if (auto *unknown = FieldAt<IUnknown *>(from, field))
            unknown->AddRef();
        FieldAt<IUnknown *>(dest, field) = FieldAt<IUnknown *>(from, field);
        return S_OK;
    case VT_VARIANT:
        // VariantCopy clears its destination first, so that must be a valid variant by then.
        VariantInit(&FieldAt<VARIANT>(dest, field));
        return VariantCopy(&FieldAt<VARIANT>(dest, field), &FieldAt<VARIANT>(from, field));
    default:
        std::memcpy(static_cast<BYTE *>(dest) + field.offset, static_cast<const BYTE *>(source) + field.offset,
                    FieldSize(field.vt));
        return S_OK;
    }
}

class CRecordInfo final : public CComObjectRoot<IRecordInfo> {
public:
    explicit CRecordInfo(const SRecordDescription &description) : m_description(description) {}

    HRESULT RecordInit(void *record) override
    {
        if (!record)
            return E_INVALIDARG;
        std::memset(record, 0, m_description.size);
        return S_OK;
    }
    HRESULT RecordClear(void *record) override
    {
        if (!record)
            return E_INVALIDARG;
        for (const auto &field : m_description.fields)
            ClearField(record, field);
        return RecordInit(record);
    }
    HRESULT RecordCopy(const void *source, void *dest) override
    {
        if (!source || !dest)
            return E_INVALIDARG;
        // Without this, clearing `dest` would free the source's fields before they are read.
        if (source == dest)
            return S_OK;
        // Frees what `dest` holds, so it must be an initialised record, not raw memory. The
        // zeroing also makes the rollback below work: if the third field fails, the later ones are
        // still null and clearing them does nothing.
        RecordClear(dest);
        for (const auto &field : m_description.fields) {
            const HRESULT hr = CopyField(source, dest, field);
            if (FAILED(hr)) {
                RecordClear(dest);
                return hr;
            }
        }
        return S_OK;
    }
    HRESULT GetGuid(GUID *guid) override
    {
        if (!guid)
            return E_POINTER;
        *guid = m_description.guid;
        return S_OK;
    }
    HRESULT GetName(BSTR *name) override
    {
        if (!name)
            return E_POINTER;
        *name = Utf8ToBstr(m_description.name);
        return S_OK;
    }
    HRESULT GetSize(ULONG *size) override
    {
        if (!size)
            return E_POINTER;
        *size = static_cast<ULONG>(m_description.size);
        return S_OK;
    }
    BOOL IsMatchingType(IRecordInfo *other) override
    {
        return other && other->Description().guid == m_description.guid;
    }
    const SRecordDescription &Description() override { return m_description; }

private:
    // Held by reference: the description must outlive this object.
    const SRecordDescription &m_description;
};

bool SameRecord(const SRecordDescription *const &a, const SRecordDescription *const &b)
{
    return SameRecordDescription(*a, *b);
}

const char *RecordName(const SRecordDescription *const &record) { return record->name; }

// Never destroyed: modules withdraw their descriptions while the process exits.
CModuleRegistry<const SRecordDescription *> &Registry()
{
    static auto *registry = new CModuleRegistry<const SRecordDescription *>("record", &SameRecord, &RecordName);
    return *registry;
}

} // namespace

IRecordInfo *CreateRecordInfo(const SRecordDescription *description)
{
    return description ? new CRecordInfo(*description) : nullptr;
}

bool RegisterModuleRecordDescription(HMODULE module, const SRecordDescription *description)
{
    return Registry().Add(description->guid, module, description);
}

bool SameRecordDescription(const SRecordDescription &a, const SRecordDescription &b)
{
    auto sameField = [](const SRecordField &x, const SRecordField &y) {
        return std::strcmp(x.name, y.name) == 0 && x.vt == y.vt && x.offset == y.offset;
    };
    // Field order matters, and the four-iterator std::equal also makes tables of different length
    // unequal.
    return a.guid == b.guid && std::strcmp(a.name, b.name) == 0 && a.size == b.size &&
           std::equal(a.fields.begin(), a.fields.end(), b.fields.begin(), b.fields.end(), sameField);
}

const SRecordDescription *FindRecordDescription(REFGUID guid) { return Registry().Find(guid); }
