// The clipboard's content kept across a paste of the add-in's own: what the user had comes back
// under the same formats and names, and a clipboard held by another program is left alone.
#include "outlook_addin/ClipboardBackup.h"

#include "platform/ui/BitmapPixels.h"

#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace clipboard_backup_test {

constexpr UINT CF_METAFILEPICT = 3;

class ClipboardBackupTest : public testing_support::StateRootTest {
protected:
    void TearDown() override
    {
        platform::HoldClipboardElsewhere(false);
        Fill({});
    }

    // Empties the clipboard, then runs each of `puts` with it open.
    static void Fill(const std::vector<std::function<void()>> &puts)
    {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        for (const auto &put : puts)
            put();
        CloseClipboard();
    }
    static std::function<void()> Text(UINT format, const std::string &text)
    {
        return [format, text] {
            const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
            std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
            GlobalUnlock(block);
            ASSERT_NE(SetClipboardData(format, block), nullptr);
        };
    }
    static std::function<void()> Bitmap(LONG width, LONG height, std::uint32_t argb)
    {
        return [=] {
            ASSERT_NE(SetClipboardData(CF_BITMAP, CreateBitmapFromPixels(SPixels(width, height, argb))),
                      nullptr);
        };
    }
    // The add-in's paste: the face bitmap in place of everything.
    static void PasteFace() { Fill({Bitmap(16, 16, 0xFF00FF00)}); }

    // What the clipboard holds, one line a format in its order: "<name or id>: <text>" for a
    // block, "<id>: bitmap <width>x<height> <first pixel>" for a bitmap.
    static std::vector<std::string> Content()
    {
        std::vector<std::string> lines;
        EXPECT_TRUE(OpenClipboard(nullptr));
        for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
            char name[100] = {};
            const std::string label =
                GetClipboardFormatName(format, name, sizeof name) > 0 ? name : std::to_string(format);
            const HANDLE handle = GetClipboardData(format);
            if (format == CF_BITMAP) {
                SPixels pixels;
                GetBitmapPixels(static_cast<HBITMAP>(handle), &pixels);
                char text[64];
                std::snprintf(text, sizeof text, ": bitmap %ldx%ld %08X", static_cast<long>(pixels.width),
                              static_cast<long>(pixels.height), pixels.width ? pixels.Argb(0, 0) : 0u);
                lines.push_back(label + text);
            } else {
                const char *bytes = static_cast<const char *>(GlobalLock(handle));
                lines.push_back(label + ": " + std::string(bytes, strnlen(bytes, GlobalSize(handle))));
                GlobalUnlock(handle);
            }
        }
        CloseClipboard();
        return lines;
    }
};

// Each kind of content, backed up, replaced by the face and restored.
TEST_F(ClipboardBackupTest, WhatTheClipboardHeldComesBackAfterThePaste)
{
    const UINT richText = RegisterClipboardFormat("Rich Text Format");
    struct SCase {
        const char *name;
        std::vector<std::function<void()>> puts;
        std::vector<std::string> restored;
    };
    const std::vector<SCase> cases{
        {"empty", {}, {}},
        {"text and rich text",
         {Text(CF_TEXT, "Call Ann"), Text(richText, "{\\rtf1 Call Ann}")},
         {"1: Call Ann", "Rich Text Format: {\\rtf1 Call Ann}"}},
        {"a bitmap", {Bitmap(48, 20, 0xFF112233)}, {"2: bitmap 48x20 FF112233"}},
        {"a metafile is left out", {Text(CF_METAFILEPICT, "picture"), Text(CF_TEXT, "kept")}, {"1: kept"}},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        Fill(c.puts);
        CClipboardBackup backup;
        EXPECT_TRUE(backup.Taken());
        PasteFace();
        EXPECT_TRUE(backup.Restore());
        EXPECT_EQ(Content(), c.restored);
    }
}

// Held open by another program: nothing is taken, the restore cannot open it either, and what the
// clipboard holds stays as it was.
TEST_F(ClipboardBackupTest, HeldElsewhereNothingIsTakenAndNothingTouched)
{
    Fill({Text(CF_TEXT, "Call Ann")});
    platform::HoldClipboardElsewhere(true);
    CClipboardBackup backup;
    EXPECT_FALSE(backup.Taken());
    EXPECT_TRUE(backup.Data().empty());
    EXPECT_FALSE(backup.Restore());
    platform::HoldClipboardElsewhere(false);
    EXPECT_EQ(Content(), std::vector<std::string>{"1: Call Ann"});
}

} // namespace clipboard_backup_test
