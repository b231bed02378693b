/*
 * Stores colours with a matching brush and gives them to the dialog's control-colour request; a
 * colour change repaints a control that already has a window.
 */
#include "dialogs/ColorStatic.h"

#include "platform/ui/DC.h"

CColorStatic::CColorStatic()
{
    m_backBrush.CreateSolidBrush(m_backColour);
    m_font.CreateFont(16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, nullptr);
}

void CColorStatic::SetBkColor(COLORREF colour)
{
    m_backColour = colour;
    m_backBrush.DeleteObject();
    m_backBrush.CreateSolidBrush(colour);
    Repaint();
}

void CColorStatic::SetTextColor(COLORREF colour)
{
    m_textColour = colour;
    Repaint();
}

void CColorStatic::Repaint()
{
    if (!m_hWnd)
        return;
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    SetFont(&m_font, TRUE);
}

HBRUSH CColorStatic::CtlColor(CDC *dc, UINT ctlColor)
{
    if (ctlColor != WM_CTLCOLORSTATIC)
        return nullptr;
    dc->SetBkColor(m_backColour);
    dc->SetTextColor(m_textColour);
    // The member keeps owning the brush, which is rebuilt on a background change and not for each
    // paint.
    return m_backBrush;
}
