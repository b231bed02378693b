#pragma once
// The byte form in which call arguments and results cross the session bus: VARIANTs by type
// (numbers, BSTRs, arrays of any element type including records, which travel field by field as
// their registered description says), and interface pointers as references (bus name, object
// path, and the property values an object sends along with it) that the receiver turns into
// proxies.
//
// Any process of the user can send a message, so the reader trusts nothing it reads: a message,
// a string and the nesting of values have bounds, an element count is checked against the bytes
// left before anything is allocated, and every value goes only into storage of its own type. The
// transport refuses a request whose object references name another process than its sender (a
// process passes only objects of its own), and answers a malformed one at once (BusFaultLog.h).

#include "platform/com/Variant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The bounds of what the reader accepts. The contracts' largest real message (the current calls:
// at most 100 records of names and numbers of at most 50 characters) takes about 25 KB, and their
// longest text a few hundred characters; the bounds are far above that, and low enough that one
// message can make a process allocate only some tens of megabytes (a VARIANT takes 24 bytes for
// the 2 it may take on the wire).
constexpr std::size_t kMaxBusMessageBytes = 4 * 1024 * 1024;
// Characters (UTF-16 units) of a BSTR; bytes of a bus name or object path.
constexpr std::uint32_t kMaxBusStringLength = 1024 * 1024;
// VARIANTs, arrays and records inside one another.
constexpr int kMaxBusNesting = 32;

// Property values that travel with a reference (CarriedProperties.h): the interface they belong
// to and the value of each of its property gets by DISPID, numbers and strings only.
// Read from the wire, the texts among the values are BSTRs laid out in one block of the record
// (PlaceBstr) instead of one allocation each: a reader only copies them. Read from an object that
// lends them (CarriedProperties.h), they are the object's own, for as long as the reference that
// carries them is written. The record frees neither kind.
struct SCarriedValues {
    SCarriedValues() = default;
    SCarriedValues(const SCarriedValues &) = delete;
    SCarriedValues &operator=(const SCarriedValues &) = delete;
    ~SCarriedValues();

    IID iid;
    std::vector<std::pair<DISPID, CComVariant>> values;
    std::unique_ptr<std::uint64_t[]> texts; // null when the values own their texts
    bool lent = false;
};
// Values a reference carries at most.
constexpr std::uint32_t kMaxCarriedValues = 64;
// The types a carried value may have: numbers and strings.
bool IsCarriedType(VARTYPE vt);

struct SObjectReference {
    std::string busName;
    std::string path;
    std::shared_ptr<const SCarriedValues> carried; // null when the reference carries none
};

// The first byte of an interface reference: none, a reference, a reference with carried values.
constexpr std::uint8_t kReference = 1;
constexpr std::uint8_t kReferenceWithValues = 2;

// The writer holds the sender to the reader's bounds on size: once what it wrote is more than a
// reader accepts (a text longer than kMaxBusStringLength, or more than kMaxBusMessageBytes in
// all), it keeps nothing more, and the bytes are never to be sent.
class CBusWriter {
public:
    // `exportObject` turns a local interface pointer into a reference the peer can call.
    explicit CBusWriter(std::function<SObjectReference(IUnknown *)> exportObject)
        : m_export(std::move(exportObject))
    {
        m_bytes.reserve(kUsualMessageBytes);
    }
    void Variant(const VARIANT &value);
    void U32(std::uint32_t value) { Raw(&value, sizeof value); }
    void Text(const std::string &text);
    std::vector<std::uint8_t> &Bytes() { return m_bytes; }
    const std::vector<std::uint8_t> &Bytes() const { return m_bytes; }
    // False once the bytes went beyond a bound (what is left of them is then no message).
    bool WithinBounds() const { return !m_beyond; }

private:
    // The room a writer starts with: a call or an answer with a few texts fits in it, so that its
    // bytes are not moved again and again as they grow.
    static constexpr std::size_t kUsualMessageBytes = 1024;

    void Raw(const void *data, std::size_t size);
    // What is written goes beyond a bound: the bytes so far are let go.
    void Beyond();
    void Value(VARTYPE vt, const void *data);
    void Array(SAFEARRAY *array);
    void Interface(IUnknown *object);
    void CarriedValues(const SCarriedValues &carried);

    std::function<SObjectReference(IUnknown *)> m_export;
    std::vector<std::uint8_t> m_bytes;
    bool m_beyond = false;
};

class CBusReader {
public:
    // `importObject` turns a reference into a proxy (with a reference) for the interface; null
    // refuses the reference, and with it the bytes.
    CBusReader(const std::vector<std::uint8_t> &bytes,
               std::function<IUnknown *(const SObjectReference &, VARTYPE)> importObject)
        : m_bytes(bytes), m_tooLarge(bytes.size() > kMaxBusMessageBytes), m_import(std::move(importObject))
    {
    }
    // False when the bytes are malformed or beyond a bound (the value is then left empty).
    bool Variant(VARIANT &value);
    bool U32(std::uint32_t &value) { return Raw(&value, sizeof value); }
    bool Text(std::string &text);
    bool AtEnd() const { return m_next == m_bytes.size(); }

private:
    class CLevel;

    bool Raw(void *data, std::size_t size);
    std::size_t Left() const { return m_bytes.size() - m_next; }
    // Reads a value of `vt` into `data`, storage of that type (a VARIANT only where one fits).
    bool Value(VARTYPE vt, void *data);
    // An array whose VARIANT declares elements of `declared` (VT_EMPTY: any type).
    bool Array(VARTYPE declared, SAFEARRAY *&array);
    bool Interface(VARTYPE vt, IUnknown *&object);
    bool CarriedValues(SCarriedValues &carried);
    // What comes before a carried value's data, read past the value: its DISPID, its type, and
    // for a text that is not null its length.
    struct SCarriedValueHead {
        std::uint32_t id = 0;
        VARTYPE vt = VT_EMPTY;
        std::optional<std::uint32_t> length;
    };
    bool CarriedValueHead(SCarriedValueHead &head);

    const std::vector<std::uint8_t> &m_bytes;
    const bool m_tooLarge;
    std::size_t m_next = 0;
    int m_depth = 0; // VARIANTs, arrays and records being read
    std::function<IUnknown *(const SObjectReference &, VARTYPE)> m_import;
};

// A BYREF argument's target written as a plain value of its type (empty when it points nowhere),
// and read back into it.
VARIANT ByRefValue(const VARIANT &argument);
// Moves `value` into the storage of the BYREF `argument` (freeing what was there).
void StoreByRef(const VARIANT &argument, VARIANT &value);
