/*
 * Wraps the global drawing calls in an owner of one handle at a time: the create methods pass a
 * new handle to Attach, which refuses null, so a failed creation returns FALSE.
 */
#include "platform/ui/GdiObject.h"

#include <cstring>
#include <utility>

BOOL CGdiObject::Attach(HGDIOBJ object)
{
    if (m_hObject || !object)
        return FALSE;
    m_hObject = object;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() { return std::exchange(m_hObject, nullptr); }

BOOL CGdiObject::DeleteObject()
{
    HGDIOBJ object = Detach();
    return object ? ::DeleteObject(object) : FALSE;
}

BOOL CBrush::CreateSolidBrush(COLORREF colour) { return Attach(::CreateSolidBrush(colour)); }

BOOL CFont::CreateFontIndirect(const LOGFONT *font) { return Attach(::CreateFontIndirect(font)); }

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, LPCSTR faceName)
{
    return Attach(::CreateFont(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                               outPrecision, clipPrecision, quality, pitchAndFamily, faceName));
}

BOOL CFont::CreatePointFont(int pointSize, LPCSTR faceName)
{
    LOGFONT font;
    // For 90 (9 points): 90 * 96 / 72 = 120 tenths of a pixel, and (120 + 5) / 10 = 12, so the
    // height is -12.
    font.lfHeight = -((pointSize * 96 / 72 + 5) / 10);
    font.lfWeight = FW_NORMAL;
    // The last byte stays zero from LOGFONT's initialiser, so a cut name still ends.
    if (faceName)
        std::strncpy(font.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&font);
}
