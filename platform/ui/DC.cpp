/*
 * Wraps device contexts in C++ objects. CDC holds one handle at a time, and the paint and client
 * classes acquire theirs on construction and give it back on destruction. Wrappers returned by
 * SelectObject stay valid until their CDC is destroyed.
 */
#include "platform/ui/DC.h"

#include "platform/ui/Wnd.h"

#include <utility>

CDC::~CDC()
{
    // Runs before the vector destroys the wrappers, so they no longer hold handles that belong to
    // others.
    for (auto &temporary : m_temporaries)
        temporary->Detach();
}

BOOL CDC::Attach(HDC dc)
{
    if (m_hDC || !dc)
        return FALSE;
    m_hDC = dc;
    return TRUE;
}

HDC CDC::Detach() { return std::exchange(m_hDC, nullptr); }

BOOL CDC::CreateCompatibleDC(CDC *dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }

BOOL CDC::DeleteDC()
{
    // Detaching first leaves m_hDC null, so a second call returns FALSE.
    HDC dc = Detach();
    return dc ? ::DeleteDC(dc) : FALSE;
}

template <class Object> Object *CDC::Temporary(HGDIOBJ handle)
{
    if (!handle)
        return nullptr;
    auto wrapper = std::make_unique<Object>();
    wrapper->Attach(handle);
    Object *result = wrapper.get();
    // Growing the vector moves only the owning pointers, so wrappers handed out earlier keep their
    // addresses.
    m_temporaries.push_back(std::move(wrapper));
    return result;
}

CFont *CDC::SelectObject(CFont *font) { return Temporary<CFont>(::SelectObject(m_hDC, font ? font->m_hObject : nullptr)); }

CBrush *CDC::SelectObject(CBrush *brush)
{
    return Temporary<CBrush>(::SelectObject(m_hDC, brush ? brush->m_hObject : nullptr));
}

CGdiObject *CDC::SelectObject(CGdiObject *object)
{
    return Temporary<CGdiObject>(::SelectObject(m_hDC, object ? object->m_hObject : nullptr));
}

void CDC::FillSolidRect(const RECT *rect, COLORREF colour)
{
    CBrush brush(colour);
    ::FillRect(m_hDC, rect, brush);
}

SIZE CDC::GetTextExtent(const std::string &text) const
{
    SIZE size;
    ::GetTextExtentPoint32(m_hDC, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

// The window handle is kept so that the destructor ends the paint on the same window.
CPaintDC::CPaintDC(CWnd *window) : m_hWnd(window->GetSafeHwnd()) { Attach(::BeginPaint(m_hWnd, &m_ps)); }

CPaintDC::~CPaintDC()
{
    ::EndPaint(m_hWnd, &m_ps);
    Detach();
}

CClientDC::CClientDC(CWnd *window) : m_hWnd(window ? window->GetSafeHwnd() : nullptr) { Attach(::GetDC(m_hWnd)); }

CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }
