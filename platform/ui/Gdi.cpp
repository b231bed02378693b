/*
 * Creates, describes and deletes brushes and fonts, and serves the fixed system colours and stock
 * objects. Each object is an SGdiObject placed in the shared CGdiObjectTable, and callers hold
 * only the handle that the table gave out. Stock objects and system colour brushes are made
 * together on first use and marked as stock, which makes DeleteObject leave them in place.
 * GetObject finds the object behind a handle and copies out the record that fits its kind.
 */
#include "platform/ui/Gdi.h"

#include "platform/ui/GdiObjectTable.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

namespace {

CGdiObjectTable &Table() { return CGdiObjectTable::Instance(); }

// The system colours: the classic light scheme, the same on every machine.
struct SSystemColour {
    int index;
    COLORREF colour;
};
// COLORREF holds blue, green and red from high to low byte, so 0xD1B499 is red 0x99, green 0xB4
// and blue 0xD1. Both the colour and the brush lookups draw on this table, so an entry added here
// appears in both.
constexpr SSystemColour kSystemColours[] = {
    {COLOR_SCROLLBAR, 0xC8C8C8},       {COLOR_BACKGROUND, 0x000000},     {COLOR_ACTIVECAPTION, 0xD1B499},
    {COLOR_INACTIVECAPTION, 0xDBCDBF}, {COLOR_MENU, 0xF0F0F0},           {COLOR_WINDOW, 0xFFFFFF},
    {COLOR_WINDOWFRAME, 0x646464},     {COLOR_MENUTEXT, 0x000000},       {COLOR_WINDOWTEXT, 0x000000},
    {COLOR_CAPTIONTEXT, 0x000000},     {COLOR_HIGHLIGHT, 0xFF9933},      {COLOR_HIGHLIGHTTEXT, 0xFFFFFF},
    {COLOR_BTNFACE, 0xF0F0F0},         {COLOR_BTNSHADOW, 0xA0A0A0},      {COLOR_GRAYTEXT, 0x6D6D6D},
    {COLOR_BTNTEXT, 0x000000},         {COLOR_INACTIVECAPTIONTEXT, 0x000000}, {COLOR_BTNHIGHLIGHT, 0xFFFFFF},
    {COLOR_3DDKSHADOW, 0x696969},      {COLOR_3DLIGHT, 0xE3E3E3},        {COLOR_INFOTEXT, 0x000000},
    {COLOR_INFOBK, 0xE1FFFF},          {COLOR_HOTLIGHT, 0xCC6600},
};

const SSystemColour *FindSystemColour(int index)
{
    auto it = std::find_if(std::begin(kSystemColours), std::end(kSystemColours),
                           [index](const SSystemColour &entry) { return entry.index == index; });
    return it == std::end(kSystemColours) ? nullptr : it;
}

std::shared_ptr<SGdiObject> MakeBrush(COLORREF colour, UINT style = BS_SOLID)
{
    auto object = std::make_shared<SGdiObject>();
    object->kind = EGdiKind::Brush;
    object->brush.lbStyle = style;
    object->brush.lbColor = colour;
    return object;
}

std::shared_ptr<SGdiObject> MakeFont(const LOGFONT &font)
{
    auto object = std::make_shared<SGdiObject>();
    object->kind = EGdiKind::Font;
    object->font = font;
    // A caller's LOGFONT may fill the whole array, and strncpy adds no terminator to a long name,
    // so the last byte is forced to zero here for every font.
    object->font.lfFaceName[LF_FACESIZE - 1] = '\0';
    return object;
}

std::shared_ptr<SGdiObject> Stock(std::shared_ptr<SGdiObject> object)
{
    // DeleteObject reads this mark and reports success without removing the object.
    object->stock = true;
    return object;
}

LOGFONT StockFont(LONG height, LONG weight, const char *face)
{
    LOGFONT font;
    // A positive height is the cell height and a negative one the character height, so 16 and -11
    // below are measured differently.
    font.lfHeight = height;
    font.lfWeight = weight;
    std::strncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    return font;
}

// Made once, on first use, and kept for the life of the process.
struct SStockObjects {
    std::map<int, HGDIOBJ> objects;
    std::map<int, HBRUSH> systemColourBrushes;
    SStockObjects()
    {
        const std::pair<int, COLORREF> brushes[] = {{WHITE_BRUSH, 0xFFFFFF},
                                                    {LTGRAY_BRUSH, 0xC0C0C0},
                                                    {GRAY_BRUSH, 0x808080},
                                                    {DKGRAY_BRUSH, 0x404040},
                                                    {BLACK_BRUSH, 0x000000}};
        for (auto [index, colour] : brushes)
            objects[index] = AddGdiObject<HGDIOBJ>(Stock(MakeBrush(colour)));
        // BS_NULL paints nothing, so the colour passed here has no effect.
        objects[NULL_BRUSH] = AddGdiObject<HGDIOBJ>(Stock(MakeBrush(0, BS_NULL)));
        objects[SYSTEM_FONT] = AddGdiObject<HGDIOBJ>(Stock(MakeFont(StockFont(16, FW_BOLD, "System"))));
        objects[ANSI_VAR_FONT] = AddGdiObject<HGDIOBJ>(Stock(MakeFont(StockFont(-11, FW_NORMAL, "MS Sans Serif"))));
        objects[DEFAULT_GUI_FONT] = AddGdiObject<HGDIOBJ>(Stock(MakeFont(StockFont(-11, FW_NORMAL, "MS Shell Dlg"))));
        for (const SSystemColour &entry : kSystemColours)
            systemColourBrushes[entry.index] = AddGdiObject<HBRUSH>(Stock(MakeBrush(entry.colour)));
    }
};

SStockObjects &StockObjects()
{
    // The static's initialisation is thread-safe in C++, so two threads asking first still get one
    // set of objects.
    static auto *stock = new SStockObjects;
    return *stock;
}

// Answers GetObject for one record. A null buffer asks for the size needed; a smaller buffer gets
// the leading bytes and a larger one no more than the record. For a 60-byte record, size 28 copies
// 28 bytes and size 100 copies 60.
template <class Record> int CopyRecord(const Record &record, int size, LPVOID buffer)
{
    if (!buffer)
        return static_cast<int>(sizeof(Record));
    if (size <= 0)
        return 0;
    const auto count = std::min<std::size_t>(sizeof(Record), static_cast<std::size_t>(size));
    std::memcpy(buffer, &record, count);
    return static_cast<int>(count);
}

} // namespace

COLORREF GetSysColor(int index)
{
    const SSystemColour *entry = FindSystemColour(index);
    // An unknown index gives 0, which is also black and so cannot be told from a real entry;
    // GetSysColorBrush returns null for it instead.
    return entry ? entry->colour : 0;
}

HBRUSH GetSysColorBrush(int index)
{
    auto &brushes = StockObjects().systemColourBrushes;
    auto it = brushes.find(index);
    // The brush is shared by all callers, and a DeleteObject on it does no harm to the others.
    return it == brushes.end() ? nullptr : it->second;
}

HFONT CreateFontIndirect(const LOGFONT *font)
{
    if (!font) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The record is copied into the new object, so the caller's LOGFONT need not outlive the call.
    return AddGdiObject<HFONT>(MakeFont(*font));
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, LPCSTR faceName)
{
    LOGFONT font;
    font.lfHeight = height;
    font.lfWidth = width;
    font.lfEscapement = escapement;
    font.lfOrientation = orientation;
    font.lfWeight = weight;
    font.lfItalic = static_cast<BYTE>(italic);
    font.lfUnderline = static_cast<BYTE>(underline);
    font.lfStrikeOut = static_cast<BYTE>(strikeOut);
    font.lfCharSet = static_cast<BYTE>(charSet);
    font.lfOutPrecision = static_cast<BYTE>(outPrecision);
    font.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    font.lfQuality = static_cast<BYTE>(quality);
    font.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // At most LF_FACESIZE - 1 characters are copied, so a longer name is cut; MakeFont sees to the
    // terminator. A null name leaves the field as LOGFONT starts out.
    if (faceName)
        std::strncpy(font.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&font);
}

HBRUSH CreateSolidBrush(COLORREF colour) { return AddGdiObject<HBRUSH>(MakeBrush(colour)); }

HGDIOBJ GetStockObject(int index)
{
    auto &objects = StockObjects().objects;
    auto it = objects.find(index);
    return it == objects.end() ? nullptr : it->second;
}

BOOL DeleteObject(HGDIOBJ handle)
{
    auto object = Table().FindAny(handle);
    if (!object)
        return FALSE;
    switch (object->kind) {
    case EGdiKind::Brush:
    case EGdiKind::Font:
    case EGdiKind::Bitmap:
        // For a stock object the || stops before Remove, so the call returns TRUE and the handle
        // stays valid. Other objects leave the table here.
        return object->stock || Table().Remove(handle, object->kind) ? TRUE : FALSE;
    default:
        // Table objects of other kinds are refused, as this function deletes only brushes, fonts
        // and bitmaps.
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
}

int GetObject(HGDIOBJ handle, int size, LPVOID buffer)
{
    auto object = Table().FindAny(handle);
    if (!object)
        return 0;
    switch (object->kind) {
    case EGdiKind::Brush:
        return CopyRecord(object->brush, size, buffer);
    case EGdiKind::Font:
        return CopyRecord(object->font, size, buffer);
    case EGdiKind::Bitmap: {
        // A bitmap has no ready-made record as brushes and fonts do, so one is put together from
        // the image's dimensions.
        BITMAP bitmap;
        bitmap.bmWidth = object->image.width;
        bitmap.bmHeight = object->image.height;
        bitmap.bmPlanes = 1;
        bitmap.bmBitsPixel = object->image.bitsPixel;
        // Rows are rounded up to whole 16-bit words: 5 pixels of 24 bits are 120 bits, (120 + 15)
        // / 16 = 8 words, so 16 bytes and not 15.
        bitmap.bmWidthBytes = ((bitmap.bmWidth * bitmap.bmBitsPixel + 15) / 16) * 2;
        return CopyRecord(bitmap, size, buffer);
    }
    default:
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
}
