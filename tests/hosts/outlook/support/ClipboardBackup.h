#pragma once
// What the test add-in does around a PasteFace, as an add-in must not lose the user's clipboard:
// copies every memory format off the clipboard (a registered one with its name, since its id is
// only good in this session), and later puts them back, each registered format under the id its
// name has then. Bitmaps are not kept.

#include "platform/win/Types.h"

#include <string>
#include <vector>

class CClipboardBackup {
public:
    // False when the clipboard cannot be opened.
    bool Take();
    bool Restore() const;
    std::size_t Count() const { return m_formats.size(); }

private:
    struct SFormat {
        UINT id = 0;
        std::string name; // empty for a standard format
        std::string bytes;
    };
    std::vector<SFormat> m_formats;
};
