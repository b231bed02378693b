/*
 * Drives streams over global memory through reading, seeking, growing and release, with and
 * without ownership of the memory block. A stream made for marshalling an interface between
 * threads is checked as well: it refuses byte access and serves only to get the interface back.
 */
#include "tests/platform/com/ComTestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

LARGE_INTEGER Offset(LONGLONG value) { return LARGE_INTEGER{value}; }

TEST(StreamTest, AStreamOverGlobalMemoryReadsWritesSeeksAndGrows)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 5);
    std::memcpy(GlobalLock(memory), "hello", 5);
    GlobalUnlock(memory);
    CComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(memory, FALSE, &stream), S_OK);

    char buffer[8] = {};
    ULONG read = 0;
    EXPECT_EQ(stream->Read(buffer, 3, &read), S_OK);
    EXPECT_EQ(std::string(buffer, read), "hel");
    EXPECT_EQ(stream->Read(buffer, 8, &read), S_FALSE) << "fewer bytes left than asked";
    EXPECT_EQ(std::string(buffer, read), "lo");

    ULARGE_INTEGER position{0};
    // Two back from the end of five bytes is position 3. Writing four bytes there keeps "hel",
    // overwrites "lo" and grows the block to 3 + 4 = 7.
    EXPECT_EQ(stream->Seek(Offset(-2), STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 3u);
    EXPECT_EQ(stream->Write("p me", 4, nullptr), S_OK);
    // The position is 7 after the write, so ten back would be -3, before the start.
    EXPECT_EQ(stream->Seek(Offset(-10), STREAM_SEEK_CUR, nullptr), STG_E_INVALIDFUNCTION);
    STATSTG stat;
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.type, STGTY_STREAM);
    EXPECT_EQ(stat.cbSize.QuadPart, 7u);

    HGLOBAL under = nullptr;
    // The handle is fetched before the release, while the stream can still name its block.
    ASSERT_EQ(GetHGlobalFromStream(stream, &under), S_OK);
    stream.Release();
    ASSERT_EQ(GlobalSize(under), 7u) << "without delete-on-release the block outlives the stream";
    EXPECT_EQ(std::string(static_cast<const char *>(GlobalLock(under)), 7), "help me");
    GlobalUnlock(under);
    EXPECT_EQ(GlobalFree(under), nullptr);
}

TEST(StreamTest, NewMemoryAndDeleteOnReleaseAndTheMarshallingStreamHasNoBytes)
{
    CComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ASSERT_EQ(stream->Write("abc", 3, nullptr), S_OK);
    HGLOBAL memory = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(stream, &memory), S_OK);
    EXPECT_EQ(GlobalSize(memory), 3u);
    stream.Release();
    EXPECT_EQ(GlobalSize(memory), 0u) << "freed with the stream";
    EXPECT_EQ(CreateStreamOnHGlobal(memory, TRUE, &stream), E_INVALIDARG);

    com_test::CComThread com;
    CComPtr<IDispatch> object;
    ASSERT_EQ(CreateTestObject(IID_IDispatch, reinterpret_cast<void **>(&object)), S_OK);
    CComPtr<IStream> marshalled;
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IDispatch, object, &marshalled), S_OK);
    char byte = 0;
    EXPECT_EQ(marshalled->Read(&byte, 1, nullptr), E_NOTIMPL);
    EXPECT_EQ(GetHGlobalFromStream(marshalled, &memory), E_INVALIDARG);
    CComPtr<IDispatch> back;
    // The call releases the stream itself, so Detach gives up the smart pointer's reference;
    // keeping it would release the stream twice.
    EXPECT_EQ(CoGetInterfaceAndReleaseStream(marshalled.Detach(), IID_IDispatch, reinterpret_cast<void **>(&back)), S_OK);
}

} // namespace
