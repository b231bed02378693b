#pragma once
// A report list with per-cell colours, its columns given as one layout string and an
// in-place editor for single cells. A first click selects a row, a second click on the selected
// row edits the clicked cell; the parent hears of an edited cell through kCellEditedMessage
// (sent, wParam the row, lParam the column) when the editor closed with a changed text.
//
// The control always is a visible child report view with both scroll bars, full-row selection
// and sub-item images, never with label editing or without scrolling.

#include "platform/ui/Edit.h"
#include "platform/ui/ListView.h"

#include <memory>
#include <string>
#include <vector>

// What the control keeps with each row (the row's item data points to it).
struct SReportRow {
    DWORD userValue = 0; // the item data of the control's users
    std::vector<COLORREF> textColours;
    std::vector<COLORREF> backColours;
};

class CReportCtrl : public CListCtrl {
public:
    static constexpr UINT kCellEditedMessage = WM_APP + 10002;
    // Selects every row in DeleteRows and CountRows.
    static constexpr DWORD RowAll = 0x01;

    CReportCtrl();
    ~CReportCtrl() override;

    // Creates the control with its forced styles.
    BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);

    // "Header,width,alignment;..." (width default 100; alignment 1 centred, 2 right, else left;
    // empty pieces skipped): rebuilds every column; false when none was made.
    bool SetColumns(const std::string &layout);
    void SetEditable(bool editable);
    void SetSortable(bool sortable);
    int InsertRow(int index, const std::string &text);
    BOOL SetCellText(int row, int column, const std::string &text);
    int DeleteRows(DWORD which);
    int CountRows(DWORD which) const;
    bool BeginCellEdit(int row, int column);
    bool EndCellEdit(bool keepText);
    bool IsEditing() const { return m_editRow >= 0; }
    CEdit &Editor() { return *m_edit; }

    int InsertColumn(int column, const std::string &heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    BOOL DeleteColumn(int column);
    BOOL SetItemData(int row, DWORD_PTR data);
    DWORD_PTR GetItemData(int row) const;

    BOOL PreTranslateMessage(MSG *message) override;

protected:
    void PreSubclassWindow() override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) override;

private:
    static DWORD ForcedStyle(DWORD style);
    void ApplyForcedStyles();
    LRESULT OnButton(UINT message, WPARAM wParam, LPARAM lParam);
    SReportRow *RowData(int row) const;
    bool KeyWhileEditing(UINT key);
    void FreeRows();

    std::unique_ptr<CEdit> m_edit;
    bool m_editable = false;
    int m_editRow = -1;
    int m_editColumn = -1;
    int m_editAlignment = 0;
};
