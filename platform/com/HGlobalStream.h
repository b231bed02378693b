#pragma once
// The stream of CreateStreamOnHGlobal (Stream.h): bytes in a global-memory block, which grows as
// writes reach past its end. The stream locks the block only while it copies.

#include "platform/com/Stream.h"

#include <mutex>

class CHGlobalStream final : public CComObjectRoot<IStream> {
public:
    CHGlobalStream(HGLOBAL memory, bool deleteOnRelease);
    ~CHGlobalStream() override;

    HRESULT Read(void *buffer, ULONG count, ULONG *read) override;
    HRESULT Write(const void *buffer, ULONG count, ULONG *written) override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *position) override;
    HRESULT Stat(STATSTG *stat, DWORD flags) override;
    HGLOBAL Memory() const { return m_memory; }

private:
    std::mutex m_lock;
    HGLOBAL m_memory;
    const bool m_deleteOnRelease;
    std::size_t m_size;
    std::size_t m_position = 0;
};
