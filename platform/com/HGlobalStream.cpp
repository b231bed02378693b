/*
 * Serves a global-memory block as a byte stream and maps a handle to a stream and back. Size and
 * position are kept apart from the block, under one mutex that reads, writes, seeks and size
 * queries take. Writing past the block's capacity reallocates it, which can replace the handle
 * that the destructor frees and GetHGlobalFromStream returns.
 */
#include "platform/com/HGlobalStream.h"

#include <algorithm>
#include <cstring>

CHGlobalStream::CHGlobalStream(HGLOBAL memory, bool deleteOnRelease)
    : m_memory(memory), m_deleteOnRelease(deleteOnRelease), m_size(GlobalSize(memory))
{
}

CHGlobalStream::~CHGlobalStream()
{
    if (m_deleteOnRelease)
        GlobalFree(m_memory);
}

HRESULT CHGlobalStream::Read(void *buffer, ULONG count, ULONG *read)
{
    if (!buffer)
        return STG_E_INVALIDPOINTER;
    std::lock_guard lock(m_lock);
    // A seek may leave the position past the end; the test keeps the unsigned subtraction from
    // wrapping. With size 10 and position 8, a read of 5 copies 2 and returns S_FALSE.
    const std::size_t available = m_position < m_size ? m_size - m_position : 0;
    const ULONG copied = static_cast<ULONG>(std::min<std::size_t>(count, available));
    if (copied > 0) {
        const auto *data = static_cast<const char *>(GlobalLock(m_memory));
        if (!data)
            return E_UNEXPECTED;
        std::memcpy(buffer, data + m_position, copied);
        GlobalUnlock(m_memory);
        m_position += copied;
    }
    if (read)
        *read = copied;
    return copied == count ? S_OK : S_FALSE;
}

HRESULT CHGlobalStream::Write(const void *buffer, ULONG count, ULONG *written)
{
    if (!buffer)
        return STG_E_INVALIDPOINTER;
    std::lock_guard lock(m_lock);
    const std::size_t end = m_position + count;
    // A failed reallocation leaves the old block, the size and the position as they were.
    if (end > GlobalSize(m_memory)) {
        HGLOBAL grown = GlobalReAlloc(m_memory, end, GMEM_MOVEABLE);
        if (!grown)
            return STG_E_MEDIUMFULL;
        m_memory = grown;
    }
    auto *data = static_cast<char *>(GlobalLock(m_memory));
    if (!data)
        return E_UNEXPECTED;
    std::memcpy(data + m_position, buffer, count);
    GlobalUnlock(m_memory);
    m_position = end;
    // Overwriting earlier bytes must not shrink the stream: with size 10, 3 bytes written at
    // position 2 end at 5 and the size stays 10.
    m_size = std::max(m_size, end);
    if (written)
        *written = count;
    return S_OK;
}

HRESULT CHGlobalStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *position)
{
    std::lock_guard lock(m_lock);
    const std::int64_t bases[] = {0, static_cast<std::int64_t>(m_position), static_cast<std::int64_t>(m_size)};
    if (origin > STREAM_SEEK_END)
        return STG_E_INVALIDFUNCTION;
    // A target beyond the size is accepted without growing the block; a negative one leaves the
    // position unchanged.
    const std::int64_t target = bases[origin] + move.QuadPart;
    if (target < 0)
        return STG_E_INVALIDFUNCTION;
    m_position = static_cast<std::size_t>(target);
    if (position)
        position->QuadPart = m_position;
    return S_OK;
}

HRESULT CHGlobalStream::Stat(STATSTG *stat, DWORD)
{
    if (!stat)
        return STG_E_INVALIDPOINTER;
    std::lock_guard lock(m_lock);
    *stat = STATSTG();
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = m_size;
    return S_OK;
}

HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, IStream **stream)
{
    if (!stream)
        return E_INVALIDARG;
    *stream = nullptr;
    if (!memory) {
        memory = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (!memory)
            return E_OUTOFMEMORY;
    } else if (!GlobalLock(memory)) {
        return E_INVALIDARG;
    } else {
        // The lock only tested the handle, so it is undone at once.
        GlobalUnlock(memory);
    }
    *stream = new CHGlobalStream(memory, deleteOnRelease != FALSE);
    return S_OK;
}

HRESULT GetHGlobalFromStream(IStream *stream, HGLOBAL *memory)
{
    // The cast yields null for a null stream and for another IStream implementation, so both get
    // E_INVALIDARG.
    auto *own = dynamic_cast<CHGlobalStream *>(stream);
    if (!own || !memory)
        return E_INVALIDARG;
    *memory = own->Memory();
    return S_OK;
}
