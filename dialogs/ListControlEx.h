#pragma once
// A report list whose cells are plain text, text edited in place (CListControlEdit) or check
// boxes drawn from a 13x13 image list (image 1 unchecked, 2 checked), each with its own tooltip.
// It tells its parent of a user's change of a cell ("WM_LIST_ITEM_CHANGED") and of a clicked or
// opened cell ("WM_LIST_ITEM_SELECT"), wParam the row and lParam the column, and posts it
// "WM_LCEDIT_DESTROYED" with the edited cell when an editor went.
//
// An edit ends from inside the editor's own handlers; the list keeps each ended editor object
// until its own next message loop pass, so no handler runs on a freed editor.

#include "dialogs/CellDetailsList.h"
#include "dialogs/ListControlEdit.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListView.h"
#include "platform/ui/ToolTip.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class CListControlEx : public CListCtrl {
public:
    static UINT ItemSelectMessage();
    static UINT ItemChangedMessage();
    // The longest tooltip text answered.
    static constexpr std::size_t kMaxTipLength = 1023;

    CListControlEx();
    ~CListControlEx() override;

    void Init(UINT bitmapId, const std::string &emptyCellText, bool allowDuplicates);
    void SetEditorHintText(const std::string &text) { m_hintText = text; }
    void AddEditCell(int row, int column, const std::string &text, const std::string &secondText, const std::string &tooltip);
    void AddCheckBoxCell(int row, int column, int checked, const std::string &tooltip);
    // Throw std::runtime_error for a cell without a record (or, for the check state, one that is
    // not a check box).
    std::string GetCellText(int row, int column);
    int GetCheckState(int row, int column);
    void SetCellText(int row, int column, const std::string &text);
    void SetCellAndItemText(int row, int column, const std::string &text);
    BOOL DeleteItem(int row);
    BOOL DeleteAllItems();
    int GetColumnCount() const;
    void RedrawCell(int row, int column);
    void EditLastRowCell(int column);
    void BeginCellEdit(int row, int column);
    std::string EndCellEdit(int row, int column);

    BOOL PreTranslateMessage(MSG *message) override;

protected:
    void PreSubclassWindow() override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) override;

private:
    std::string ShownText(int row, int column) const;
    void SetShownText(int row, int column, const std::string &text);
    // Drops the editor of the cell (its window goes now, the object later).
    void CloseEditor(CellDetails &cell);
    LRESULT OnKillFocus();
    LRESULT OnEscape();
    void OnLeftButtonDown(LPARAM lParam);
    void OnClick(const NMITEMACTIVATE &click);
    void OnDoubleClick(const NMITEMACTIVATE &click);
    void EditAsDoubleClick(CellDetails &cell);
    void OnMouseMove(LPARAM lParam);
    void AnswerTip(NMHDR *request);
    LRESULT CustomDraw(NMLVCUSTOMDRAW &draw);
    void TellParent(UINT message, int row, int column);
    bool IsDuplicate(const std::string &text);

    int m_lastRow = -1;
    int m_lastColumn = -1;
    BYTE m_allowDuplicates = 0;
    int m_editRow = -1;
    int m_editColumn = -1;
    std::string m_emptyCellText;
    CImageList m_checkImages;
    CellDetailsList m_cells;
    CToolTipCtrl m_toolTip;
    int m_hoverRow = -1;
    int m_hoverColumn = -1;
    std::string m_hintText;

    std::vector<std::unique_ptr<CListControlEdit>> m_editors; // open and ended, freed between messages
    POINT m_mouse;
    std::string m_narrowTip;    // the answered tooltip text, valid after the request
    std::u16string m_wideTip;
};
