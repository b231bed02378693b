#pragma once
// What the add-in's face tests share: a bitmap file of one colour (as a user's face file in the
// conf folder would be), and the user's text on the clipboard.

#include "platform/ui/Clipboard.h"
#include "platform/win/GlobalMemory.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace face_testing {

// The bytes of a 16 x 16 bitmap file of one colour (24 bits per pixel).
inline std::string BitmapFile(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    std::string file(54, '\0');
    const auto put = [&file](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + i] = static_cast<char>(value >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, 54 + 16 * 16 * 3, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, 16, 4);
    put(22, 16, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int pixel = 0; pixel < 16 * 16; ++pixel)
        file += {static_cast<char>(blue), static_cast<char>(green), static_cast<char>(red)};
    return file;
}

// Puts text on the clipboard in place of everything; false when it cannot be opened.
inline bool PutClipboardText(const std::string &text)
{
    if (!OpenClipboard(nullptr))
        return false;
    EmptyClipboard();
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
    return true;
}

// The clipboard's text; "<held>" when it cannot be opened, "<none>" without text.
inline std::string ClipboardText()
{
    if (!OpenClipboard(nullptr))
        return "<held>";
    const HANDLE block = GetClipboardData(CF_TEXT);
    const std::string text = block ? static_cast<const char *>(GlobalLock(block)) : "<none>";
    if (block)
        GlobalUnlock(block);
    CloseClipboard();
    return text;
}

} // namespace face_testing
