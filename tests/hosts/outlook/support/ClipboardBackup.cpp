/*
 * Copies the clipboard's memory blocks into strings and later writes them back as fresh global
 * memory; Take must run first, since Restore empties the clipboard and puts back just what Take
 * kept.
 */
#include "tests/hosts/outlook/support/ClipboardBackup.h"

#include "platform/ui/Clipboard.h"

#include <cstring>

bool CClipboardBackup::Take()
{
    m_formats.clear();
    if (!OpenClipboard(nullptr))
        return false;
    for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
        HGLOBAL memory = GetClipboardData(format);
        // A bitmap handle is not global memory, so its size counts as 0 and the format is skipped.
        const std::size_t size = format == CF_BITMAP ? 0 : GlobalSize(memory);
        const void *bytes = size ? GlobalLock(memory) : nullptr;
        if (!bytes)
            continue;
        char name[256] = "";
        // Standard formats have no name, so `name` stays empty and Restore uses their id.
        GetClipboardFormatName(format, name, sizeof name);
        m_formats.push_back({format, name, std::string(static_cast<const char *>(bytes), size)});
        GlobalUnlock(memory);
    }
    CloseClipboard();
    return true;
}

bool CClipboardBackup::Restore() const
{
    if (!OpenClipboard(nullptr))
        return false;
    EmptyClipboard();
    for (const SFormat &format : m_formats) {
        const UINT id = format.name.empty() ? format.id : RegisterClipboardFormat(format.name.c_str());
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, format.bytes.size());
        if (!memory)
            continue;
        std::memcpy(GlobalLock(memory), format.bytes.data(), format.bytes.size());
        GlobalUnlock(memory);
        // On success the system owns the memory; a refused block is still ours to free.
        if (!SetClipboardData(id, memory))
            GlobalFree(memory);
    }
    CloseClipboard();
    return true;
}
