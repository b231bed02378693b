#pragma once
// The described cells of an editable list, in order of addition. Finding a cell gives the first
// record of that row and column. Emptying the list and deleting a row end the editors of the
// records they drop (through the closer the owner gives).

#include "dialogs/CellDetails.h"

#include <functional>
#include <memory>
#include <vector>

class CellDetailsList {
public:
    // Ends an open editor of a dropped record.
    using EditorCloser = std::function<void(CellDetails &)>;

    CellDetailsList() = default;
    virtual ~CellDetailsList() = default;

    void SetEditorCloser(EditorCloser closer) { m_closeEditor = std::move(closer); }
    CellDetails &Add(const CellDetails &cell);
    // Null when the cell has no record.
    CellDetails *Find(int row, int column);
    void Empty();
    // Drops the row's records and moves the records of every later row one row up.
    void DeleteRow(int row);
    std::size_t Size() const { return m_cells.size(); }

private:
    void Close(CellDetails &cell);

    std::vector<std::unique_ptr<CellDetails>> m_cells;
    EditorCloser m_closeEditor;
};
