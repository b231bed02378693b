#pragma once
// A static text that paints itself in its own colours and font: the grey title strip above the
// options and services pages and the main window's strip. The colours are answered to the
// control-colour message that the dialog passes back to the control; the control keeps its
// dialog's font until a colour is first set.

#include "platform/ui/Static.h"

class CColorStatic : public CStatic {
public:
    CColorStatic();

    void SetBkColor(COLORREF colour);
    void SetTextColor(COLORREF colour);
    COLORREF GetBkColor() const { return m_backColour; }
    COLORREF GetTextColor() const { return m_textColour; }

protected:
    HBRUSH CtlColor(CDC *dc, UINT ctlColor) override;

private:
    // Repaints at once and hands the control its own font.
    void Repaint();

    CBrush m_backBrush;
    COLORREF m_backColour = 0xA7A7A7;
    COLORREF m_textColour = 0xFFFFFF;
    CFont m_font;
};
