#pragma once
// Records (user-defined types) of automation: a record is described by a table of its fields,
// whose offsets and size come from the C++ struct itself (offsetof, sizeof), so the layout is
// that of the build. IRecordInfo answers for one description: initialise, clear and copy a
// record, its GUID, name and size. Descriptions are registered process-wide by GUID (a type
// library registers those it declares), so the transport can find them.

#include "platform/com/ModuleRegistrations.h"
#include "platform/com/Variant.h"

#include <cstddef>
#include <vector>

struct SRecordField {
    const char *name;
    VARTYPE vt; // VT_BSTR, VT_I4, VT_INT, VT_UI4, VT_I2, VT_BOOL, VT_UI1, VT_R8, VT_VARIANT, VT_UNKNOWN, VT_DISPATCH
    std::size_t offset;
};

struct SRecordDescription {
    GUID guid;
    const char *name;
    std::size_t size;
    std::vector<SRecordField> fields;
};

// One field of a record struct, e.g. QX_RECORD_FIELD(SCallInfo, bstrCallID, VT_BSTR).
#define QX_RECORD_FIELD(Type, member, type) SRecordField{#member, type, offsetof(Type, member)}

struct IRecordInfo : IUnknown {
    static constexpr IID Iid = MakeGuid("0000002F-0000-0000-C000-000000000046");
    // Zero-fills the record.
    virtual HRESULT RecordInit(void *record) = 0;
    // Frees what the record's fields hold and zero-fills it.
    virtual HRESULT RecordClear(void *record) = 0;
    // Clears `dest`, then copies every field of `source` deeply.
    virtual HRESULT RecordCopy(const void *source, void *dest) = 0;
    virtual HRESULT GetGuid(GUID *guid) = 0;
    virtual HRESULT GetName(BSTR *name) = 0;
    virtual HRESULT GetSize(ULONG *size) = 0;
    virtual BOOL IsMatchingType(IRecordInfo *other) = 0;
    // The description behind this record information.
    virtual const SRecordDescription &Description() = 0;
};

// Record information for a description (which must outlive it); null for a null description.
IRecordInfo *CreateRecordInfo(const SRecordDescription *description);

// Process-wide descriptions by record GUID, registered by module (ModuleRegistrations.h): false
// when `module` describes the record differently from the description registered.
bool RegisterModuleRecordDescription(HMODULE module, const SRecordDescription *description);
[[gnu::visibility("hidden")]] inline bool RegisterRecordDescription(const SRecordDescription *description)
{
    return RegisterModuleRecordDescription(RegisteringModule(), description);
}
const SRecordDescription *FindRecordDescription(REFGUID guid);
bool SameRecordDescription(const SRecordDescription &a, const SRecordDescription &b);
