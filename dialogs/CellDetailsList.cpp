/*
 * Holds each cell record in its own allocation and ends a record's open editor before erasing it.
 */
#include "dialogs/CellDetailsList.h"

#include <algorithm>

CellDetails &CellDetailsList::Add(const CellDetails &cell)
{
    // Later additions may move the vector's pointers but not the records, so references stay valid
    // until the record is dropped.
    m_cells.push_back(std::make_unique<CellDetails>(cell));
    return *m_cells.back();
}

CellDetails *CellDetailsList::Find(int row, int column)
{
    const auto found = std::find_if(m_cells.begin(), m_cells.end(),
                                    [&](const auto &cell) { return cell->row == row && cell->column == column; });
    return found == m_cells.end() ? nullptr : found->get();
}

void CellDetailsList::Close(CellDetails &cell)
{
    if (cell.editor && m_closeEditor)
        m_closeEditor(cell);
    cell.editor = nullptr;
}

void CellDetailsList::Empty()
{
    for (auto &cell : m_cells)
        Close(*cell);
    m_cells.clear();
}

void CellDetailsList::DeleteRow(int row)
{
    for (auto &cell : m_cells)
        if (cell->row == row)
            Close(*cell);
    // Erase before renumbering: with row 1 deleted, row 2 would otherwise become 1 and be erased
    // too.
    std::erase_if(m_cells, [row](const auto &cell) { return cell->row == row; });
    for (auto &cell : m_cells)
        if (cell->row > row)
            --cell->row;
}
