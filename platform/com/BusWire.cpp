#include "platform/com/BusWire.h"

#include "platform/com/RecordInfo.h"
#include "platform/com/SafeArray.h"

#include <cstring>

namespace {

// Where a VARIANT keeps a value of `vt` (not an array).
void *Storage(VARIANT &value) { return &value.llVal; }

} // namespace

void CBusWriter::Raw(const void *data, std::size_t size)
{
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
}

void CBusWriter::Text(const std::string &text)
{
    U32(static_cast<std::uint32_t>(text.size()));
    Raw(text.data(), text.size());
}

void CBusWriter::Interface(IUnknown *object)
{
    const std::uint8_t present = object != nullptr;
    Raw(&present, 1);
    if (!object)
        return;
    const SObjectReference reference = m_export(object);
    Text(reference.busName);
    Text(reference.path);
}

void CBusWriter::Value(VARTYPE vt, const void *data)
{
    if (const std::size_t size = PlainValueSize(vt)) {
        Raw(data, size);
        return;
    }
    switch (vt) {
    case VT_BSTR: {
        BSTR text = *static_cast<const BSTR *>(data);
        const std::uint8_t present = text != nullptr;
        Raw(&present, 1);
        if (text) {
            U32(SysStringLen(text));
            Raw(text, SysStringByteLen(text));
        }
        break;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH:
        Interface(*static_cast<IUnknown *const *>(data));
        break;
    case VT_VARIANT:
        Variant(*static_cast<const VARIANT *>(data));
        break;
    default:
        break;
    }
}

void CBusWriter::Array(SAFEARRAY *array)
{
    VARTYPE element = VT_EMPTY;
    SafeArrayGetVartype(array, &element);
    Raw(&element, sizeof element);
    const std::uint8_t present = array != nullptr;
    Raw(&present, 1);
    if (!array)
        return;
    Raw(&array->rgsabound[0].lLbound, sizeof(LONG));
    U32(array->rgsabound[0].cElements);
    const SRecordDescription *record = nullptr;
    if (element == VT_RECORD) {
        CComPtr<IRecordInfo> info;
        SafeArrayGetRecordInfo(array, &info);
        record = &info->Description();
        Raw(&record->guid, sizeof(GUID));
    }
    const auto *data = static_cast<const std::uint8_t *>(array->pvData);
    for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) {
        const std::uint8_t *item = data + std::size_t(i) * array->cbElements;
        if (record) {
            for (const auto &field : record->fields)
                Value(field.vt, item + field.offset);
        } else {
            Value(element, item);
        }
    }
}

void CBusWriter::Variant(const VARIANT &value)
{
    const VARIANT plain = (value.vt & VT_BYREF) ? ByRefValue(value) : value;
    const VARTYPE vt = plain.vt;
    Raw(&vt, sizeof vt);
    if (vt & VT_ARRAY) {
        Array(plain.parray);
        return;
    }
    VARIANT copy = plain;
    Value(vt, Storage(copy));
}

bool CBusReader::Raw(void *data, std::size_t size)
{
    if (m_bytes.size() - m_next < size)
        return false;
    std::memcpy(data, m_bytes.data() + m_next, size);
    m_next += size;
    return true;
}

bool CBusReader::Text(std::string &text)
{
    std::uint32_t size = 0;
    if (!U32(size) || m_bytes.size() - m_next < size)
        return false;
    text.assign(reinterpret_cast<const char *>(m_bytes.data() + m_next), size);
    m_next += size;
    return true;
}

bool CBusReader::Interface(VARTYPE vt, IUnknown *&object)
{
    object = nullptr;
    std::uint8_t present = 0;
    if (!Raw(&present, 1))
        return false;
    if (!present)
        return true;
    SObjectReference reference;
    if (!Text(reference.busName) || !Text(reference.path))
        return false;
    object = m_import(reference, vt);
    return true;
}

bool CBusReader::Value(VARTYPE vt, void *data)
{
    if (const std::size_t size = PlainValueSize(vt))
        return Raw(data, size);
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    case VT_BSTR: {
        std::uint8_t present = 0;
        std::uint32_t length = 0;
        if (!Raw(&present, 1))
            return false;
        if (!present) {
            *static_cast<BSTR *>(data) = nullptr;
            return true;
        }
        if (!U32(length) || (m_bytes.size() - m_next) / sizeof(OLECHAR) < length)
            return false;
        BSTR text = SysAllocStringLen(nullptr, length);
        if (!text)
            return false;
        Raw(text, std::size_t(length) * sizeof(OLECHAR));
        *static_cast<BSTR *>(data) = text;
        return true;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return Interface(vt, *static_cast<IUnknown **>(data));
    case VT_VARIANT:
        return Variant(*static_cast<VARIANT *>(data));
    default:
        return false;
    }
}

bool CBusReader::Array(VARTYPE, SAFEARRAY *&array)
{
    array = nullptr;
    VARTYPE element = VT_EMPTY;
    std::uint8_t present = 0;
    if (!Raw(&element, sizeof element) || !Raw(&present, 1))
        return false;
    if (!present)
        return true;
    LONG lowerBound = 0;
    std::uint32_t count = 0;
    if (!Raw(&lowerBound, sizeof lowerBound) || !U32(count) || count > m_bytes.size() - m_next)
        return false; // every element takes at least one byte
    const SRecordDescription *record = nullptr;
    CComPtr<IRecordInfo> info;
    if (element == VT_RECORD) {
        GUID guid;
        if (!Raw(&guid, sizeof guid) || !(record = FindRecordDescription(guid)))
            return false;
        info.Attach(CreateRecordInfo(record));
    }
    array = SafeArrayCreateVectorEx(element, lowerBound, count, info.p());
    if (!array)
        return false;
    auto *data = static_cast<std::uint8_t *>(array->pvData);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t *item = data + std::size_t(i) * array->cbElements;
        bool ok = true;
        if (record) {
            for (const auto &field : record->fields)
                ok = ok && Value(field.vt, item + field.offset);
        } else {
            ok = Value(element, item);
        }
        if (!ok) {
            SafeArrayDestroy(array);
            array = nullptr;
            return false;
        }
    }
    return true;
}

bool CBusReader::Variant(VARIANT &value)
{
    VariantInit(&value);
    VARTYPE vt = VT_EMPTY;
    if (!Raw(&vt, sizeof vt))
        return false;
    VARIANT read;
    read.vt = vt;
    bool ok = false;
    if (vt & VT_ARRAY) {
        ok = Array(vt & VT_TYPEMASK, read.parray);
        if (ok && !read.parray)
            read.vt = VT_EMPTY;
    } else {
        ok = Value(vt, Storage(read));
    }
    if (!ok) {
        read.vt = VT_EMPTY;
        return false;
    }
    value = read;
    return true;
}

VARIANT ByRefValue(const VARIANT &argument)
{
    VARIANT value;
    const VARTYPE vt = argument.vt & ~VT_BYREF;
    if (vt == VT_VARIANT)
        return *argument.pvarVal;
    value.vt = vt;
    if (vt & VT_ARRAY)
        value.parray = *argument.pparray;
    else if (vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH)
        value.byref = *static_cast<void **>(argument.byref);
    else
        std::memcpy(Storage(value), argument.byref, PlainValueSize(vt));
    return value;
}

void StoreByRef(const VARIANT &argument, VARIANT &value)
{
    const VARTYPE vt = argument.vt & ~VT_BYREF;
    if (vt == VT_VARIANT) {
        VariantClear(argument.pvarVal);
        *argument.pvarVal = value;
    } else if (value.vt != vt && !(vt & VT_ARRAY && value.vt == VT_EMPTY)) {
        VariantClear(&value);
        return;
    } else if (vt & VT_ARRAY) {
        SafeArrayDestroy(*argument.pparray);
        *argument.pparray = value.vt == VT_EMPTY ? nullptr : value.parray;
    } else if (vt == VT_BSTR) {
        SysFreeString(*argument.pbstrVal);
        *argument.pbstrVal = value.bstrVal;
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        if (*argument.ppunkVal)
            (*argument.ppunkVal)->Release();
        *argument.ppunkVal = value.punkVal;
    } else {
        std::memcpy(argument.byref, Storage(value), PlainValueSize(vt));
    }
    value = VARIANT();
}
