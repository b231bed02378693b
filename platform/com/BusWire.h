#pragma once
// The byte form in which call arguments and results cross the session bus: VARIANTs by type
// (numbers, BSTRs, arrays of any element type including records, which travel field by field as
// their registered description says), and interface pointers as references (bus name, object
// path) that the receiver turns into proxies.

#include "platform/com/Variant.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SObjectReference {
    std::string busName;
    std::string path;
};

class CBusWriter {
public:
    // `exportObject` turns a local interface pointer into a reference the peer can call.
    explicit CBusWriter(std::function<SObjectReference(IUnknown *)> exportObject)
        : m_export(std::move(exportObject))
    {
    }
    void Variant(const VARIANT &value);
    void U32(std::uint32_t value) { Raw(&value, sizeof value); }
    void Text(const std::string &text);
    std::vector<std::uint8_t> &Bytes() { return m_bytes; }

private:
    void Raw(const void *data, std::size_t size);
    void Value(VARTYPE vt, const void *data);
    void Array(SAFEARRAY *array);
    void Interface(IUnknown *object);

    std::function<SObjectReference(IUnknown *)> m_export;
    std::vector<std::uint8_t> m_bytes;
};

class CBusReader {
public:
    // `importObject` turns a reference into a proxy (with a reference) for the interface.
    CBusReader(const std::vector<std::uint8_t> &bytes,
               std::function<IUnknown *(const SObjectReference &, VARTYPE)> importObject)
        : m_bytes(bytes), m_import(std::move(importObject))
    {
    }
    // False when the bytes are malformed (the value is then left empty).
    bool Variant(VARIANT &value);
    bool U32(std::uint32_t &value) { return Raw(&value, sizeof value); }
    bool Text(std::string &text);
    bool AtEnd() const { return m_next == m_bytes.size(); }

private:
    bool Raw(void *data, std::size_t size);
    bool Value(VARTYPE vt, void *data);
    bool Array(VARTYPE elementVt, SAFEARRAY *&array);
    bool Interface(VARTYPE vt, IUnknown *&object);

    const std::vector<std::uint8_t> &m_bytes;
    std::size_t m_next = 0;
    std::function<IUnknown *(const SObjectReference &, VARTYPE)> m_import;
};

// A BYREF argument's target written as a plain value of its type, and read back into it.
VARIANT ByRefValue(const VARIANT &argument);
// Moves `value` into the storage of the BYREF `argument` (freeing what was there).
void StoreByRef(const VARIANT &argument, VARIANT &value);
