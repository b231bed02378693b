#pragma once
// IStream: a byte stream with a position (Read, Write, Seek, Stat), as images are read from
// memory; and the stream over a global-memory block (CreateStreamOnHGlobal). The stream that
// carries a marshalled interface pointer between threads is an IStream with no bytes: its byte
// operations answer E_NOTIMPL.

#include "platform/com/Unknown.h"
#include "platform/win/GlobalMemory.h"

union LARGE_INTEGER {
    LONGLONG QuadPart;
};
union ULARGE_INTEGER {
    ULONGLONG QuadPart;
};

constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;
constexpr DWORD STGTY_STREAM = 2;
constexpr DWORD STATFLAG_DEFAULT = 0;
constexpr DWORD STATFLAG_NONAME = 1;

struct STATSTG {
    LPOLESTR pwcsName = nullptr; // never filled: streams over memory have no name
    DWORD type = 0;
    ULARGE_INTEGER cbSize{0};
};

constexpr HRESULT STG_E_INVALIDFUNCTION = MakeHResult(0x80030001u);
constexpr HRESULT STG_E_MEDIUMFULL = MakeHResult(0x80030070u);
constexpr HRESULT STG_E_INVALIDPOINTER = MakeHResult(0x80030009u);

struct IStream : IUnknown {
    static constexpr IID Iid = MakeGuid("0000000C-0000-0000-C000-000000000046");
    // S_FALSE when fewer bytes than asked were left.
    virtual HRESULT Read(void *buffer, ULONG count, ULONG *read) = 0;
    // Grows the stream when the bytes reach past its end.
    virtual HRESULT Write(const void *buffer, ULONG count, ULONG *written) = 0;
    // STG_E_INVALIDFUNCTION for a position before the start.
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *position) = 0;
    virtual HRESULT Stat(STATSTG *stat, DWORD flags) = 0;
};

// A stream over `memory` (null: a new movable block), starting at position 0 with the block's
// size; `deleteOnRelease` frees the block when the last reference goes.
HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, IStream **stream);
// The block under a stream made by CreateStreamOnHGlobal; E_INVALIDARG for any other stream.
HRESULT GetHGlobalFromStream(IStream *stream, HGLOBAL *memory);
