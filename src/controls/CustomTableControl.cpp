/*
 * Keeps a grid of rows that are looked up by path and remembers one of them as selected. A press
 * travels from the cell through the grid to ReportPress and leaves as a signal; m_pSelectedRow
 * changes when SelectRow or SelectRowAt is called, not on the press itself. Removals end in
 * OnCellRemoved, which keeps that pointer from outliving its row.
 */
#include "controls/CustomTableControl.h"

#include "controls/CustomButton.h"

namespace mirava {

CCustomTableControl::CCustomTableControl(QWidget* pParent) : CCellGrid(pParent) {
}

bool CCustomTableControl::AddRow(const QString& szPath) {
    auto* pRow = new CCustomButton(szPath, viewport());
    return AddCell(pRow);
}

bool CCustomTableControl::ContainsPath(const QString& szPath) const {
    return IndexOfPath(szPath) >= 0;
}

CCustomButton* CCustomTableControl::GetRow(int nIndex) const {
    // The cast relies on AddRow, which puts nothing but CCustomButton cells into the grid; a null
    // from GetCell stays null.
    return static_cast<CCustomButton*>(GetCell(nIndex));
}

void CCustomTableControl::SelectRow(CCustomButton* pRow) {
    // Contains compares addresses without touching the row, so this test must precede any use of a
    // pointer whose row may be gone.
    if (!Contains(pRow))
        return;
    ClearSelection();
    pRow->SetSelected(true);
    m_pSelectedRow = pRow;
    pRow->CancelHover();
}

void CCustomTableControl::SelectRowAt(int nIndex) {
    ClearSelection();
    if (CCustomButton* pRow = GetRow(nIndex)) {
        pRow->SetSelected(true);
        m_pSelectedRow = pRow;
    }
    LayOutCells();
}

void CCustomTableControl::RemoveSelectedRow() {
    if (m_pSelectedRow == nullptr)
        return;
    // RemoveCellAt clears m_pSelectedRow through OnCellRemoved; the layout afterwards closes the
    // gap.
    RemoveCellAt(IndexOf(m_pSelectedRow));
    LayOutCells();
}

void CCustomTableControl::RemoveRowByPath(const QString& szPath) {
    const int nIndex = IndexOfPath(szPath);
    if (nIndex >= 0)
        RemoveCellAt(nIndex);
    LayOutCells();
}

void CCustomTableControl::MoveRow(const QString& szPath, int nIndex) {
    MoveCell(IndexOfPath(szPath), nIndex);
}

void CCustomTableControl::OnCellRemoved(CGridCell* pCell) {
    if (pCell == m_pSelectedRow)
        m_pSelectedRow = nullptr;
}

int CCustomTableControl::IndexOfPath(const QString& szPath) const {
    // AddRow accepts a path twice, so the first matching row wins.
    for (int i = 0; i < GetCellCount(); ++i)
        if (GetCell(i)->GetPath() == szPath)
            return i;
    return -1;
}

void CCustomTableControl::ClearSelection() {
    if (m_pSelectedRow != nullptr)
        m_pSelectedRow->SetSelected(false);
    m_pSelectedRow = nullptr;
}

void CCustomTableControl::ReportPress(CGridCell* pCell, Qt::MouseButton button) {
    auto* pRow = static_cast<CCustomButton*>(pCell);
    if (button == Qt::LeftButton)
        emit RowLeftClicked(pRow);
    else
        emit RowRightClicked(pRow);
}

} // namespace mirava
