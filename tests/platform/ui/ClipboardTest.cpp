/*
 * Checks the clipboard functions: who may open it, what needs it open, which data it takes, who
 * owns that data afterwards, and how format names are registered and read back. Memory blocks and
 * bitmaps are made by the tests and handed over with SetClipboardData. Ownership is the thread
 * running through them: accepted data belongs to the clipboard and goes when it is replaced or
 * emptied, while refused data stays with the test, which has to free it. Results are judged by
 * return value together with the last error.
 */
#include "platform/image/Image.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Gdi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The block has exactly the given bytes and no closing NUL, so BytesOf gives the same string back.
// The caller owns it until the clipboard accepts it.
HGLOBAL MemoryWith(const std::string &bytes)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes.size());
    std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
    GlobalUnlock(memory);
    return memory;
}

// Takes the length from GlobalSize and not from a NUL, and copies before unlocking, as the pointer
// holds only while the block is locked.
std::string BytesOf(HGLOBAL memory)
{
    const auto *data = static_cast<const char *>(GlobalLock(memory));
    std::string bytes(data, GlobalSize(memory));
    GlobalUnlock(memory);
    return bytes;
}

// Works on handles that may already be freed. GlobalSize also returns 0 on failure, so the last
// error decides; it is cleared first because a successful call need not reset it.
bool IsLiveMemory(HGLOBAL memory)
{
    SetLastError(ERROR_SUCCESS);
    GlobalSize(memory);
    return GetLastError() == ERROR_SUCCESS;
}

// Each test starts and ends with a closed, empty clipboard that nobody else holds.
class ClipboardTest : public testing::Test {
protected:
    void TearDown() override
    {
        // Must come first: while the clipboard is held elsewhere, the OpenClipboard below would
        // fail.
        platform::HoldClipboardElsewhere(false);
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
    }

    // The result of `call` made on another thread.
    template <class Call> static auto OnAnotherThread(Call call)
    {
        decltype(call()) result{};
        DWORD error = 0;
        std::thread([&] {
            result = call();
            // The last error belongs to a thread, so it is read on the worker before that ends and
            // set again on the caller, where the tests ask for it. Joining at once keeps the
            // captured locals valid.
            error = GetLastError();
        }).join();
        SetLastError(error);
        return result;
    }
};

TEST_F(ClipboardTest, OneOpenerAtATime)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(OpenClipboard(nullptr)) << "the holder may open it again";
    EXPECT_FALSE(OnAnotherThread([] { return OpenClipboard(nullptr); }));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(OnAnotherThread([] { return CloseClipboard(); })) << "only the holder closes it";
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    // One close is enough after two opens: opens do not add up, and the next close fails.
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());

    // Opens and closes within one thread, because another thread could not close it afterwards.
    EXPECT_TRUE(OnAnotherThread([] { return OpenClipboard(nullptr) && CloseClipboard(); }));

    platform::HoldClipboardElsewhere(true);
    EXPECT_FALSE(OpenClipboard(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    platform::HoldClipboardElsewhere(false);
    EXPECT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(CloseClipboard());
}

TEST_F(ClipboardTest, ChangingOrReadingNeedsItOpenCountingDoesNot)
{
    // Puts in one real format first, so that the reading calls below fail because the clipboard is
    // closed and not because it is empty.
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(SetClipboardData(CF_TEXT, MemoryWith("x")));
    ASSERT_TRUE(CloseClipboard());

    HGLOBAL spare = MemoryWith("y");
    const struct {
        const char *name;
        std::function<bool()> fails;
    } cases[] = {
        {"EmptyClipboard", [] { return !EmptyClipboard(); }},
        {"SetClipboardData", [&] { return SetClipboardData(CF_OEMTEXT, spare) == nullptr; }},
        {"GetClipboardData", [] { return GetClipboardData(CF_TEXT) == nullptr; }},
        {"EnumClipboardFormats", [] { return EnumClipboardFormats(0) == 0; }},
    };
    for (const auto &c : cases) {
        // Cleared for each case, or the error left by the case before could pass for this one's.
        SetLastError(ERROR_SUCCESS);
        EXPECT_TRUE(c.fails()) << c.name;
        EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN) << c.name;
    }
    EXPECT_TRUE(IsLiveMemory(spare)) << "refused data stays the caller's";
    GlobalFree(spare);
    // These three queries run while the clipboard is closed and still answer.
    EXPECT_EQ(CountClipboardFormats(), 1);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_OEMTEXT));
}

TEST_F(ClipboardTest, HoldsFormatsInTheOrderSetAndOwnsWhatItGets)
{
    const UINT rich = RegisterClipboardFormat("Rich Text Format");
    HGLOBAL text = MemoryWith("555 1234");
    HBITMAP face = CreateBitmapRecord(16, 16, 8);
    HGLOBAL rtf = MemoryWith("{\\rtf1 555 1234}");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(SetClipboardData(CF_TEXT, text), text);
    EXPECT_EQ(SetClipboardData(CF_BITMAP, face), face);
    EXPECT_EQ(SetClipboardData(rich, rtf), rtf);

    std::vector<UINT> order;
    // Passing 0 asks for the first format, passing a format asks for the one after it, and 0 comes
    // back at the end. As a failure gives 0 too, the last error is checked right after the loop.
    for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format))
        order.push_back(format);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "the end of the list is no failure";
    EXPECT_EQ(order, (std::vector<UINT>{CF_TEXT, CF_BITMAP, rich}));
    EXPECT_EQ(EnumClipboardFormats(CF_DIB), 0u) << "a format it does not hold has no next";
    EXPECT_EQ(CountClipboardFormats(), 3);
    EXPECT_EQ(GetClipboardData(CF_BITMAP), face);
    EXPECT_EQ(BytesOf(GetClipboardData(rich)), "{\\rtf1 555 1234}");
    // No DIB is made up from the bitmap that is held; just the formats that were set can be read.
    EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);

    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GlobalSize(GetClipboardData(CF_BITMAP)), 0u) << "a bitmap is no global memory";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalLock(GetClipboardData(CF_BITMAP)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    HGLOBAL newer = MemoryWith("555 9876");
    // Replacing a format frees its old block and keeps the number of formats at 3.
    EXPECT_EQ(SetClipboardData(CF_TEXT, newer), newer);
    EXPECT_FALSE(IsLiveMemory(text)) << "the replaced block was freed";
    // Here old and new are the same block, so freeing the old one as in a normal replacement would
    // destroy the data just set.
    EXPECT_EQ(SetClipboardData(CF_TEXT, newer), newer) << "setting the same block again keeps it";
    EXPECT_TRUE(IsLiveMemory(newer));
    EXPECT_EQ(CountClipboardFormats(), 3);

    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(CountClipboardFormats(), 0);
    EXPECT_FALSE(IsLiveMemory(newer));
    EXPECT_FALSE(IsLiveMemory(rtf));
    EXPECT_EQ(GetObject(face, 0, nullptr), 0) << "the bitmap was deleted";
    EXPECT_TRUE(CloseClipboard());
}

TEST_F(ClipboardTest, RefusesDataOfTheWrongKind)
{
    HGLOBAL memory = MemoryWith("abc");
    HBITMAP bitmap = CreateBitmapRecord(16, 16, 8);
    // A plain stack address that no allocation returned.
    char notAHandle[4] = {};
    const struct {
        const char *name;
        UINT format;
        HANDLE data;
        DWORD error;
    } cases[] = {
        {"memory as a bitmap", CF_BITMAP, memory, ERROR_INVALID_HANDLE},
        {"a bitmap as text", CF_TEXT, bitmap, ERROR_INVALID_HANDLE},
        {"an address as text", CF_TEXT, notAHandle, ERROR_INVALID_HANDLE},
        {"no data", CF_TEXT, nullptr, ERROR_INVALID_PARAMETER},
        {"format 0", 0, memory, ERROR_INVALID_PARAMETER},
    };
    // Stays open for all the cases, so each refusal comes from the data or the format and not from
    // a closed clipboard.
    ASSERT_TRUE(OpenClipboard(nullptr));
    for (const auto &c : cases) {
        EXPECT_EQ(SetClipboardData(c.format, c.data), nullptr) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    EXPECT_EQ(CountClipboardFormats(), 0);
    EXPECT_TRUE(CloseClipboard());
    // Both objects went through refused calls and still belong to the test, so freeing them here
    // must succeed. GlobalFree returns null on success.
    EXPECT_TRUE(IsLiveMemory(memory));
    EXPECT_EQ(GlobalFree(memory), nullptr);
    EXPECT_TRUE(DeleteObject(bitmap));
}

TEST_F(ClipboardTest, RegisteredFormatNamesReadBackBounded)
{
    const UINT id = RegisterClipboardFormat("qx_test Rich Text");
    EXPECT_GE(id, 0xC000u);
    // Names are matched without regard to case and give the same id, while the first spelling is
    // the one read back below.
    EXPECT_EQ(RegisterClipboardFormat("QX_TEST RICH TEXT"), id);
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);

    // The room includes the closing NUL and the count returned does not: the name has 17
    // characters, so room 18 holds it whole and room 8 holds the 7 of "qx_test". With room 0, or
    // for the predefined CF_TEXT, which has no registered name, the buffer is not written.
    const struct {
        UINT format;
        int room;
        int copied;
        const char *name;
    } cases[] = {
        {id, 100, 17, "qx_test Rich Text"},
        {id, 18, 17, "qx_test Rich Text"},
        {id, 8, 7, "qx_test"},
        {id, 1, 0, ""},
        {id, 0, 0, "untouched"},
        {CF_TEXT, 100, 0, "untouched"},
    };
    for (const auto &c : cases) {
        // Filled anew for each case, so a buffer that was left alone can be told from one that was
        // written.
        char buffer[100] = "untouched";
        EXPECT_EQ(GetClipboardFormatName(c.format, buffer, c.room), c.copied) << c.format << "/" << c.room;
        EXPECT_STREQ(buffer, c.name) << c.format << "/" << c.room;
    }
}

// What a button-face change does around its paste: copy every format, put a bitmap on the
// clipboard, then put the copies back under their registered names.
TEST_F(ClipboardTest, TextAndARegisteredFormatSurviveABackupAndRestore)
{
    const UINT rich = RegisterClipboardFormat("Rich Text Format");
    ASSERT_TRUE(OpenClipboard(nullptr));
    SetClipboardData(CF_TEXT, MemoryWith("555 1234"));
    SetClipboardData(rich, MemoryWith("{\\rtf1 555 1234}"));
    ASSERT_TRUE(CloseClipboard());

    struct SSaved {
        UINT format;
        // Stays empty for formats up to 14; the restore then uses the number itself.
        std::string name;
        std::string bytes;
    };
    std::vector<SSaved> saved;
    ASSERT_TRUE(OpenClipboard(nullptr));
    for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
        char name[100] = "";
        if (format > 14)
            GetClipboardFormatName(format, name, sizeof name);
        // Copies the bytes, not the handle, because EmptyClipboard below frees the blocks.
        saved.push_back({format, name, BytesOf(GetClipboardData(format))});
    }
    EmptyClipboard();
    SetClipboardData(CF_BITMAP, CreateBitmapRecord(16, 16, 8));
    ASSERT_TRUE(CloseClipboard());

    ASSERT_TRUE(OpenClipboard(nullptr));
    // Without this the bitmap would stay beside the restored formats.
    EmptyClipboard();
    for (const SSaved &record : saved) {
        // Registering a known name gives its existing id, which is why rich still finds the data
        // at the end.
        const UINT format = record.name.empty() ? record.format : RegisterClipboardFormat(record.name.c_str());
        SetClipboardData(format, MemoryWith(record.bytes));
    }
    ASSERT_TRUE(CloseClipboard());

    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_EQ(BytesOf(GetClipboardData(CF_TEXT)), "555 1234");
    char name[100] = "";
    // Asks for the format after CF_TEXT, so this also checks that the restore kept the order. The
    // name has 16 characters.
    ASSERT_EQ(GetClipboardFormatName(EnumClipboardFormats(CF_TEXT), name, sizeof name), 16);
    EXPECT_STREQ(name, "Rich Text Format");
    EXPECT_EQ(BytesOf(GetClipboardData(rich)), "{\\rtf1 555 1234}");
    EXPECT_TRUE(CloseClipboard());
}

} // namespace
