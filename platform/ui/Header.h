#pragma once
// Header controls ("SysHeader32"): the column titles of a report list view, which keeps its
// columns here. HDS_BUTTONS makes the titles clickable (the report lists switch it off to turn
// sorting off).

#include "platform/ui/Wnd.h"

#include <string>
#include <vector>

LRESULT HeaderWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

constexpr DWORD HDS_BUTTONS = 0x0002;

constexpr UINT HDI_WIDTH = 0x0001;
constexpr UINT HDI_TEXT = 0x0002;
constexpr UINT HDI_FORMAT = 0x0004;
constexpr UINT HDI_LPARAM = 0x0008;

constexpr UINT HDM_FIRST = 0x1200;
constexpr UINT HDM_GETITEMCOUNT = HDM_FIRST + 0;
constexpr UINT HDM_INSERTITEM = HDM_FIRST + 1;
constexpr UINT HDM_DELETEITEM = HDM_FIRST + 2;
constexpr UINT HDM_GETITEM = HDM_FIRST + 3;
constexpr UINT HDM_SETITEM = HDM_FIRST + 4;

struct HDITEM {
    UINT mask = 0;
    int cxy = 0;
    LPSTR pszText = nullptr;
    HBITMAP hbm = nullptr;
    int cchTextMax = 0;
    int fmt = 0;
    LPARAM lParam = 0;
    int iImage = 0;
    int iOrder = 0;
};

// One column title as the header keeps it.
struct SHeaderItem {
    std::string text;
    int width = 0;
    int format = 0;
    LPARAM data = 0;
};
// The header's items (for its list view, on the header's thread); empty for no header.
std::vector<SHeaderItem> HeaderItems(HWND header);

class CHeaderCtrl : public CWnd {
public:
    int GetItemCount() const { return static_cast<int>(::SendMessage(m_hWnd, HDM_GETITEMCOUNT, 0, 0)); }
    BOOL GetItem(int index, HDITEM *item) const
    {
        return static_cast<BOOL>(::SendMessage(m_hWnd, HDM_GETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
    }
    BOOL SetItem(int index, HDITEM *item)
    {
        return static_cast<BOOL>(SendMessage(HDM_SETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
    }
};
