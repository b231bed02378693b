/*
 * Copies the clipboard's contents into records and later writes them back. Backup walks the
 * formats and keeps a bitmap or a block of bytes for each one it can copy; Restore empties the
 * clipboard and fills it with fresh handles made from the records. The records are left untouched
 * by that, and their bitmaps belong to this object until Free.
 */
#include "outlook_addin/ClipboardBackup.h"

#include "core/Logger.h"

#include "platform/image/Image.h"

#include <cstring>

namespace {

constexpr UINT kLastPredefinedFormat = 14;
constexpr int kNameCharacters = 100;

// The formats whose handle is neither a bitmap nor a global memory block.
bool HoldsNoBlock(UINT format)
{
    constexpr UINT CF_METAFILEPICT = 3, CF_PALETTE = 9, CF_ENHMETAFILE = 14, CF_OWNERDISPLAY = 0x80,
                   CF_DSPMETAFILEPICT = 0x83, CF_DSPENHMETAFILE = 0x8E;
    for (UINT each : {CF_METAFILEPICT, CF_PALETTE, CF_ENHMETAFILE, CF_OWNERDISPLAY, CF_DSPMETAFILEPICT,
                      CF_DSPENHMETAFILE})
        if (format == each)
            return true;
    return false;
}

void LogSkipped(UINT format, const char *why)
{
    LogEntry(LOG_INFO, "CClipboardBackup", "Backup",
             "Format " + std::to_string(format) + " not kept: " + why);
}

} // namespace

CClipboardBackup::~CClipboardBackup() { Free(); }

void CClipboardBackup::Free()
{
    for (const ClipboardData &record : m_data)
        if (record.bitmap)
            DeleteObject(record.bitmap);
    m_data.clear();
}

bool CClipboardBackup::Backup()
{
    // Drops the bitmaps of an earlier backup, which would leak otherwise.
    Free();
    m_taken = OpenClipboard(nullptr) != FALSE;
    if (!m_taken)
        return false;
    // Format 0 starts the walk, each answer is the key to the next, and 0 ends it.
    for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
        ClipboardData record;
        record.format = format;
        if (format > kLastPredefinedFormat) {
            char name[kNameCharacters] = {};
            // Gives 0 for a format that was not registered by name; the name then stays empty and
            // Restore uses the number alone.
            if (GetClipboardFormatName(format, name, kNameCharacters) > 0)
                record.name = name;
        }
        const HANDLE handle = GetClipboardData(format);
        if (!handle)
            continue;
        // Such handles must not reach GlobalSize and GlobalLock below.
        if (HoldsNoBlock(format)) {
            LogSkipped(format, "no memory block");
            continue;
        }
        if (format == CF_BITMAP) {
            record.bitmap = static_cast<HBITMAP>(CopyImage(handle, IMAGE_BITMAP, 0, 0, 0));
            if (!record.bitmap) {
                LogSkipped(format, "the bitmap cannot be copied");
                continue;
            }
        } else {
            const std::size_t size = GlobalSize(handle);
            if (const void *bytes = GlobalLock(handle)) {
                record.data.assign(static_cast<const BYTE *>(bytes), static_cast<const BYTE *>(bytes) + size);
                GlobalUnlock(handle);
            }
        }
        m_data.push_back(std::move(record));
    }
    CloseClipboard();
    return true;
}

bool CClipboardBackup::Restore() const
{
    if (!OpenClipboard(nullptr))
        return false;
    // Needed even when no format was kept, or the pasted face would stay on the clipboard.
    EmptyClipboard();
    for (const ClipboardData &record : m_data) {
        UINT format = record.format;
        if (!record.name.empty())
            if (const UINT registered = RegisterClipboardFormat(record.name.c_str()))
                format = registered;
        if (record.bitmap) {
            // The clipboard will own what it accepts, so the record keeps its bitmap and a copy is
            // handed over.
            const HBITMAP copy = static_cast<HBITMAP>(CopyImage(record.bitmap, IMAGE_BITMAP, 0, 0, 0));
            if (copy && !SetClipboardData(format, copy))
                DeleteObject(copy);
            continue;
        }
        const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, record.data.size());
        if (!block)
            continue;
        if (void *bytes = GlobalLock(block)) {
            if (!record.data.empty())
                std::memcpy(bytes, record.data.data(), record.data.size());
            GlobalUnlock(block);
        }
        // An accepted block belongs to the system and must not be freed; only a refused one is
        // still ours.
        if (!SetClipboardData(format, block))
            GlobalFree(block);
    }
    CloseClipboard();
    return true;
}
