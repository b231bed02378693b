#pragma once
// CClipboardBackup: what the clipboard holds, copied so that it can be put back after the add-in
// used the clipboard for a paste of its own (a button face on an old Outlook). The constructor
// takes the copy at once; Restore empties the clipboard and puts every copied format back, a
// registered format under its name (registered again, so it gets the id the name has now). The
// destruction frees the copies and does not restore.
//
// A bitmap (CF_BITMAP) is kept as a copy of the bitmap; every other format as a copy of its
// global memory block. Palettes, metafiles and owner-display formats hold no such block: they
// are left out, with a log entry.

#include "platform/ui/Clipboard.h"
#include "platform/ui/Gdi.h"

#include <string>
#include <vector>

class CClipboardBackup {
public:
    struct ClipboardData {
        UINT format = 0;
        std::string name;         // the registered name; empty for the predefined formats
        std::vector<BYTE> data;   // the block's bytes (not for a bitmap)
        HBITMAP bitmap = nullptr; // the bitmap's copy (CF_BITMAP only), owned
    };

    CClipboardBackup() { Backup(); }
    ~CClipboardBackup();
    CClipboardBackup(const CClipboardBackup &) = delete;
    CClipboardBackup &operator=(const CClipboardBackup &) = delete;

    // Copies every format the clipboard holds, in its order, in place of an earlier copy. False
    // (and nothing kept) when the clipboard cannot be opened: another program holds it.
    bool Backup();
    // Whether the last Backup could read the clipboard.
    bool Taken() const { return m_taken; }
    // Empties the clipboard and puts the copies back; false when it cannot be opened.
    bool Restore() const;

    const std::vector<ClipboardData> &Data() const { return m_data; }

private:
    void Free();

    std::vector<ClipboardData> m_data;
    bool m_taken = false;
};
