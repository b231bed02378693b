#pragma once
// MFC-shaped device contexts over DeviceContext.h: CDC wraps a context, CPaintDC is one window
// paint (BeginPaint .. EndPaint), CClientDC a window's GetDC .. ReleaseDC. SelectObject with a C++
// object gives the previous object as a wrapper that the CDC owns (it never deletes the handle).

#include "platform/ui/DeviceContext.h"
#include "platform/ui/GdiObject.h"
#include "platform/ui/Paint.h"
#include "platform/ui/TextMetric.h"

#include <memory>
#include <string>
#include <vector>

class CWnd;

class CDC {
public:
    CDC() = default;
    virtual ~CDC();
    CDC(const CDC &) = delete;
    CDC &operator=(const CDC &) = delete;

    BOOL Attach(HDC dc);
    HDC Detach();
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    BOOL CreateCompatibleDC(CDC *dc);
    BOOL DeleteDC();

    int SaveDC() { return ::SaveDC(m_hDC); }
    BOOL RestoreDC(int level) { return ::RestoreDC(m_hDC, level); }
    CFont *SelectObject(CFont *font);
    CBrush *SelectObject(CBrush *brush);
    CGdiObject *SelectObject(CGdiObject *object);
    HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
    HGDIOBJ SelectStockObject(int index) { return ::SelectObject(m_hDC, GetStockObject(index)); }
    COLORREF SetTextColor(COLORREF colour) { return ::SetTextColor(m_hDC, colour); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    COLORREF SetBkColor(COLORREF colour) { return ::SetBkColor(m_hDC, colour); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }

    void FillRect(const RECT *rect, CBrush *brush) { ::FillRect(m_hDC, rect, brush ? HBRUSH(*brush) : nullptr); }
    // Fills with a colour of its own (recorded as a fill with that colour).
    void FillSolidRect(const RECT *rect, COLORREF colour);
    void FrameRect(const RECT *rect, CBrush *brush) { ::FrameRect(m_hDC, rect, brush ? HBRUSH(*brush) : nullptr); }
    int DrawText(const std::string &text, RECT *rect, UINT format)
    {
        return ::DrawText(m_hDC, text.c_str(), static_cast<int>(text.size()), rect, format);
    }
    BOOL TextOut(int x, int y, const std::string &text)
    {
        return ::TextOut(m_hDC, x, y, text.c_str(), static_cast<int>(text.size()));
    }
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
    SIZE GetTextExtent(const std::string &text) const;
    BOOL GetTextMetrics(TEXTMETRIC *metric) const { return ::GetTextMetrics(m_hDC, metric); }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
    int GetClipBox(RECT *rect) const { return ::GetClipBox(m_hDC, rect); }

    HDC m_hDC = nullptr;

private:
    // A wrapper of `handle` that this CDC owns and detaches (never deletes) when it goes.
    template <class Object> Object *Temporary(HGDIOBJ handle);
    std::vector<std::unique_ptr<CGdiObject>> m_temporaries;
};

class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd *window);
    ~CPaintDC() override;

    PAINTSTRUCT m_ps;

private:
    HWND m_hWnd;
};

class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd *window);
    ~CClientDC() override;

private:
    HWND m_hWnd;
};
