/*
 * Turns COM-style values into a flat run of bytes and back. Writer and reader mirror each other:
 * Variant() handles the type, then hands on to Value() or Array(), which return to Variant() for
 * nested values, so a layout change must be made on both sides. Interfaces cross as a bus name and
 * path, through the m_export and m_import callbacks, optionally with values carried along. Passing
 * a limit makes the writer drop its bytes, while the reader checks lengths against what is left
 * and returns false on failure. ByRefValue() and StoreByRef() read and replace what a by-reference
 * argument points to.
 */
#include "platform/com/BusWire.h"

#include "platform/com/RecordInfo.h"
#include "platform/com/SafeArray.h"

#include <algorithm>
#include <cstring>

namespace {

// Where a VARIANT keeps a value of `vt` (not an array).
void *Storage(VARIANT &value) { return &value.llVal; }

// VT_RECORD is listed although Value() has no case for it: Array() takes records apart itself and
// passes on their fields.
bool CanBeArrayElement(VARTYPE vt)
{
    return PlainValueSize(vt) != 0 || vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH || vt == VT_VARIANT ||
           vt == VT_RECORD;
}

// The fewest bytes one element of `vt` (of `record`) takes on the wire, at least 1: a BSTR or an
// interface its presence byte, a VARIANT its type, a record its fields together.
std::size_t SmallestOnWire(VARTYPE vt, const SRecordDescription *record)
{
    // A record with a four-byte number and a BSTR gives 4 + 1 = 5: the recursive call for the BSTR
    // finds no plain size and is raised to 1. That minimum also lets Array() divide by the result.
    std::size_t size = 0;
    if (record) {
        for (const auto &field : record->fields)
            size += SmallestOnWire(field.vt, nullptr);
    } else if (vt == VT_VARIANT) {
        size = sizeof(VARTYPE);
    } else {
        size = PlainValueSize(vt);
    }
    return std::max<std::size_t>(size, 1);
}

VARTYPE ArrayElementType(SAFEARRAY *array)
{
    VARTYPE element = VT_EMPTY;
    SafeArrayGetVartype(array, &element);
    return element;
}

} // namespace

bool IsCarriedType(VARTYPE vt) { return PlainValueSize(vt) != 0 || vt == VT_BSTR; }

SCarriedValues::~SCarriedValues()
{
    // This body runs before the members are destroyed, so the strings no longer look like strings
    // by the time the values themselves go.
    if (texts || lent)
        for (auto &[dispid, value] : values)
            if (value.vt == VT_BSTR)
                value.vt = VT_EMPTY; // the block's or the object's, not to be freed
}

void CBusWriter::Raw(const void *data, std::size_t size)
{
    // Once a limit has been passed, later writes do nothing, so callers can go on without checking
    // after each step.
    if (m_beyond)
        return;
    // Compared by subtraction because adding a huge size to the current one could wrap around. The
    // difference cannot go below zero, as this same test keeps m_bytes within the limit.
    if (size > kMaxBusMessageBytes - m_bytes.size())
        return Beyond();
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
}

void CBusWriter::Beyond()
{
    m_beyond = true;
    // Swapping with an empty vector gives the memory back at once, where clear() would keep the
    // capacity.
    std::vector<std::uint8_t>().swap(m_bytes);
}

void CBusWriter::Text(const std::string &text)
{
    // Tested before the cast below, which would cut a longer size down to 32 bits.
    if (text.size() > kMaxBusStringLength)
        return Beyond();
    U32(static_cast<std::uint32_t>(text.size()));
    Raw(text.data(), text.size());
}

void CBusWriter::Interface(IUnknown *object)
{
    if (!object) {
        const std::uint8_t absent = 0;
        Raw(&absent, 1);
        return;
    }
    // The form byte goes first since it tells the reader what follows: nothing for 0, a name and
    // path for kReference, and carried values after those for kReferenceWithValues.
    const SObjectReference reference = m_export(object);
    const std::uint8_t form = reference.carried ? kReferenceWithValues : kReference;
    Raw(&form, 1);
    Text(reference.busName);
    Text(reference.path);
    if (reference.carried)
        CarriedValues(*reference.carried);
}

void CBusWriter::CarriedValues(const SCarriedValues &carried)
{
    Raw(&carried.iid, sizeof carried.iid);
    U32(static_cast<std::uint32_t>(carried.values.size()));
    for (const auto &[dispid, value] : carried.values) {
        U32(static_cast<std::uint32_t>(dispid));
        Raw(&value.vt, sizeof value.vt);
        // Storage() needs a VARIANT it may modify. The copy is shallow: its string still belongs
        // to the carried value and must not be freed here.
        VARIANT copy = value;
        Value(value.vt, Storage(copy));
    }
}

void CBusWriter::Value(VARTYPE vt, const void *data)
{
    // Plain values go out as they lie in memory, so both ends must agree on their size and byte
    // order.
    if (const std::size_t size = PlainValueSize(vt)) {
        Raw(data, size);
        return;
    }
    switch (vt) {
    case VT_BSTR: {
        BSTR text = *static_cast<const BSTR *>(data);
        if (text && SysStringLen(text) > kMaxBusStringLength)
            return Beyond();
        // The presence byte keeps a null BSTR apart from an empty one: null is a single 0, empty
        // is a 1 followed by a length of 0.
        const std::uint8_t present = text != nullptr;
        Raw(&present, 1);
        if (text) {
            // The length counts characters while the data is counted in bytes; the reader
            // multiplies by sizeof(OLECHAR) to get from one to the other.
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
    // VT_EMPTY and VT_NULL end up here: their type, already written by Variant(), says everything.
    default:
        break;
    }
}

void CBusWriter::Array(SAFEARRAY *array)
{
    VARTYPE element = VT_EMPTY;
    SafeArrayGetVartype(array, &element);
    Raw(&element, sizeof element);
    // A null array still sends its element type and a 0, because the reader expects both before it
    // decides whether to go on.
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
        // Records go field by field rather than as one block, so padding and raw pointers stay out
        // of the message. The reader walks the same description, found by the GUID, in the same
        // order.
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
    // The reference is followed before the type is written, so VT_BYREF | VT_I4 crosses as VT_I4
    // with its number. The result is borrowed from the argument and is not cleared here.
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

// One level of VARIANT, array or record being read, for as long as it is read.
class CBusReader::CLevel {
public:
    // Counts even when the level turns out to be too deep, so the destructor's decrement balances
    // on early returns too. A VARIANT holding an array of VARIANTs reaches depth 3: the outer one,
    // the array, then each element in turn.
    explicit CLevel(CBusReader &reader) : m_reader(reader) { ++m_reader.m_depth; }
    ~CLevel() { --m_reader.m_depth; }
    CLevel(const CLevel &) = delete;
    CLevel &operator=(const CLevel &) = delete;
    bool Allowed() const { return m_reader.m_depth <= kMaxBusNesting; }

private:
    CBusReader &m_reader;
};

bool CBusReader::Raw(void *data, std::size_t size)
{
    // On failure neither the output nor m_next is touched.
    if (m_tooLarge || Left() < size)
        return false;
    std::memcpy(data, m_bytes.data() + m_next, size);
    m_next += size;
    return true;
}

bool CBusReader::Text(std::string &text)
{
    std::uint32_t size = 0;
    if (!U32(size) || size > kMaxBusStringLength || Left() < size)
        return false;
    text.assign(reinterpret_cast<const char *>(m_bytes.data() + m_next), size);
    m_next += size;
    return true;
}

bool CBusReader::Interface(VARTYPE vt, IUnknown *&object)
{
    // Set first so that the caller holds null, not a leftover pointer, if reading fails. A null
    // object that was sent as such is a success; an import that yields null is a failure.
    object = nullptr;
    std::uint8_t form = 0;
    if (!Raw(&form, 1))
        return false;
    if (form == 0)
        return true;
    SObjectReference reference;
    if (form > kReferenceWithValues || !Text(reference.busName) || !Text(reference.path))
        return false;
    if (form == kReferenceWithValues) {
        auto carried = std::make_shared<SCarriedValues>();
        if (!CarriedValues(*carried))
            return false;
        reference.carried = std::move(carried);
    }
    object = m_import(reference, vt);
    return object != nullptr;
}

bool CBusReader::CarriedValues(SCarriedValues &carried)
{
    std::uint32_t count = 0;
    // The count is limited here, before it decides how many values are allocated below.
    if (!Raw(&carried.iid, sizeof carried.iid) || !U32(count) || count > kMaxCarriedValues)
        return false;
    // Twice over the values: first to measure their texts, then to read them, the texts into one
    // block (SCarriedValues), the numbers in place.
    const std::size_t start = m_next;
    std::size_t room = 0;
    for (std::uint32_t at = 0; at < count; ++at) {
        // A fresh head for each value matters: CarriedValueHead() leaves length unset for numbers
        // and null strings, so a reused one would keep the length of an earlier string.
        SCarriedValueHead head;
        if (!CarriedValueHead(head))
            return false;
        room += head.length ? BstrRoom(*head.length) : 0;
    }
    m_next = start;
    // Rounded up to whole 64-bit words: 13 bytes of room need (13 + 7) / 8 = 2 words. With no
    // strings texts stays null, and place is then not used.
    if (room > 0)
        carried.texts =
            std::make_unique<std::uint64_t[]>((room + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    auto *place = reinterpret_cast<std::uint8_t *>(carried.texts.get());
    carried.values.resize(count);
    for (auto &[dispid, value] : carried.values) {
        SCarriedValueHead head;
        CarriedValueHead(head); // as measured above
        dispid = static_cast<DISPID>(head.id);
        value.vt = head.vt;
        // A length that is set but 0 still gets a place in the block, so an empty string does not
        // come back as null.
        if (head.length) {
            const std::size_t bytes = std::size_t(*head.length) * sizeof(OLECHAR);
            value.bstrVal = PlaceBstr(place, *head.length);
            place += BstrRoom(*head.length);
            // CarriedValueHead() has already stepped past the characters, so they are the last
            // bytes before m_next. The same holds for the numbers below.
            std::memcpy(value.bstrVal, m_bytes.data() + m_next - bytes, bytes);
        } else if (head.vt == VT_BSTR) {
            value.bstrVal = nullptr;
        } else {
            std::memcpy(Storage(value), m_bytes.data() + m_next - PlainValueSize(head.vt),
                        PlainValueSize(head.vt));
        }
    }
    return true;
}

bool CBusReader::CarriedValueHead(SCarriedValueHead &head)
{
    // Numbers and strings only: nothing that would make this process hold another object.
    if (!U32(head.id) || !Raw(&head.vt, sizeof head.vt) || !IsCarriedType(head.vt))
        return false;
    // Only steps over the value; CarriedValues() copies it from behind m_next on its second pass.
    if (head.vt != VT_BSTR) {
        const std::size_t size = PlainValueSize(head.vt);
        if (Left() < size)
            return false;
        m_next += size;
        return true;
    }
    std::uint8_t present = 0;
    std::uint32_t length = 0;
    if (!Raw(&present, 1))
        return false;
    if (!present)
        return true;
    // Dividing what is left avoids overflow in multiplying the length. With two-byte characters, 7
    // bytes left allow a length of 3 at most.
    if (!U32(length) || length > kMaxBusStringLength || Left() / sizeof(OLECHAR) < length)
        return false;
    head.length = length;
    m_next += std::size_t(length) * sizeof(OLECHAR);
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
        if (!U32(length) || length > kMaxBusStringLength || Left() / sizeof(OLECHAR) < length)
            return false;
        // Allocated only after the length has been checked against the message, so the read that
        // follows has all its bytes. The new string belongs to whoever holds the storage.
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

bool CBusReader::Array(VARTYPE declared, SAFEARRAY *&array)
{
    array = nullptr;
    const CLevel level(*this);
    VARTYPE element = VT_EMPTY;
    std::uint8_t present = 0;
    if (!level.Allowed() || !Raw(&element, sizeof element) || !Raw(&present, 1))
        return false;
    // A null array is accepted before its element type is checked, as that type describes nothing.
    if (!present)
        return true;
    // Elements of another type than their VARIANT says would be read by its holder as that type.
    if ((declared != VT_EMPTY && element != declared) || !CanBeArrayElement(element))
        return false;
    LONG lowerBound = 0;
    std::uint32_t count = 0;
    if (!Raw(&lowerBound, sizeof lowerBound) || !U32(count))
        return false;
    const SRecordDescription *record = nullptr;
    CComPtr<IRecordInfo> info;
    if (element == VT_RECORD) {
        GUID guid;
        if (!Raw(&guid, sizeof guid) || !(record = FindRecordDescription(guid)))
            return false;
        // Attach() takes over the reference that CreateRecordInfo() returns, without adding
        // another.
        info.Attach(CreateRecordInfo(record));
    }
    // Before anything is allocated: the elements must fit in what is left of the message.
    if (count > Left() / SmallestOnWire(element, record))
        return false;
    array = SafeArrayCreateVectorEx(element, lowerBound, count, info.p());
    if (!array)
        return false;
    auto *data = static_cast<std::uint8_t *>(array->pvData);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t *item = data + std::size_t(i) * array->cbElements;
        bool ok = true;
        if (record) {
            // A record's fields count as a level of their own, on top of the array's.
            const CLevel fields(*this);
            ok = fields.Allowed();
            for (const auto &field : record->fields)
                ok = ok && Value(field.vt, item + field.offset);
        } else {
            ok = Value(element, item);
        }
        // Destroying the array also frees the elements read so far, and the caller is left with
        // null.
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
    // Done before anything can fail, so the caller has an empty value it can clear whatever the
    // result.
    VariantInit(&value);
    const CLevel level(*this);
    VARTYPE vt = VT_EMPTY;
    if (!level.Allowed() || !Raw(&vt, sizeof vt))
        return false;
    VARIANT read;
    read.vt = vt;
    bool ok = false;
    if (vt & VT_ARRAY) {
        // An array by value only: a reference (or any other flag) means storage the sender does not own.
        ok = (vt & ~(VT_ARRAY | VT_TYPEMASK)) == 0 && Array(vt & VT_TYPEMASK, read.parray);
        // The type is taken from the array actually built. A null array comes back as VT_EMPTY,
        // which StoreByRef() accepts for an array argument.
        if (ok)
            read.vt = read.parray ? VARTYPE(VT_ARRAY | ArrayElementType(read.parray)) : VARTYPE(VT_EMPTY);
    } else {
        // A VARIANT holds another only by reference, which never crosses: by value it would not
        // fit where the value goes.
        ok = vt != VT_VARIANT && Value(vt, Storage(read));
    }
    // Nothing needs freeing here: Array() and Value() leave nothing owned behind when they fail.
    if (!ok)
        return false;
    value = read;
    return true;
}

// The result is a shallow view: strings, arrays and interfaces still belong to what the argument
// points to, with no reference added, so the caller must not clear it.
VARIANT ByRefValue(const VARIANT &argument)
{
    VARIANT value;
    if (!argument.byref)
        return value;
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

// Takes over the contents of value and leaves it empty on every path. The argument's pointer must
// be valid, and what it held before is freed as the new content moves in.
void StoreByRef(const VARIANT &argument, VARIANT &value)
{
    const VARTYPE vt = argument.vt & ~VT_BYREF;
    if (vt == VT_VARIANT) {
        VariantClear(argument.pvarVal);
        *argument.pvarVal = value;
    } else if (value.vt != vt && !(vt & VT_ARRAY && value.vt == VT_EMPTY)) {
        // A value of the wrong type is freed and the target stays as it was: a string returned for
        // a VT_BYREF | VT_I4 argument leaves the old number in place.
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
    // The contents now belong to the target, so value is reset without being cleared; otherwise
    // clearing it later would free them a second time.
    value = VARIANT();
}
