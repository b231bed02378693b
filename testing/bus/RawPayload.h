#pragma once
// Payload bytes of the COM layer's bus requests laid out by hand, as a hostile or careless sender
// would lay them out: the reader's tests and the tests that send such requests to a real server
// build theirs with it.

#include "platform/com/Variant.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testing_bus {

class CRawPayload {
public:
    CRawPayload &Type(VARTYPE vt) { return Raw(&vt, sizeof vt); }
    CRawPayload &Byte(std::uint8_t value) { return Raw(&value, 1); }
    CRawPayload &U32(std::uint32_t value) { return Raw(&value, sizeof value); }
    CRawPayload &Guid(REFGUID guid) { return Raw(&guid, sizeof guid); }
    // A name or path: its length, then its bytes.
    CRawPayload &Text(const std::string &text)
    {
        U32(static_cast<std::uint32_t>(text.size()));
        return Raw(text.data(), text.size());
    }
    // An array's head: its element type, present, lower bound 0 and the element count.
    CRawPayload &ArrayHead(VARTYPE element, std::uint32_t count) { return Type(element).Byte(1).U32(0).U32(count); }
    CRawPayload &Padding(std::size_t size)
    {
        m_bytes.resize(m_bytes.size() + size, 0);
        return *this;
    }
    CRawPayload &Append(const CRawPayload &part, std::size_t times = 1)
    {
        for (std::size_t i = 0; i < times; ++i)
            m_bytes.insert(m_bytes.end(), part.m_bytes.begin(), part.m_bytes.end());
        return *this;
    }
    const std::vector<std::uint8_t> &Bytes() const { return m_bytes; }

private:
    CRawPayload &Raw(const void *data, std::size_t size)
    {
        const auto *bytes = static_cast<const std::uint8_t *>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
        return *this;
    }

    std::vector<std::uint8_t> m_bytes;
};

} // namespace testing_bus
