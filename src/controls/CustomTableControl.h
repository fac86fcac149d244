#pragma once

#include "controls/CellGrid.h"
#include "controls/CustomButton.h"

#include <QString>

namespace mirava {

// The table of the effects applied now, one row per effect in order of addition, named by the
// path of the effect's thumbnail. At most one row is selected; the selection always names a row
// the table holds. UI thread only.
class CCustomTableControl : public CCellGrid {
    Q_OBJECT

public:
    explicit CCustomTableControl(QWidget* pParent = nullptr);

    // Adds a row for the thumbnail bitmap at `szPath`; a file that is not a readable bitmap adds
    // nothing and returns false.
    bool AddRow(const QString& szPath);
    // Whether a row has exactly this path (case-sensitive).
    bool ContainsPath(const QString& szPath) const;
    CCustomButton* GetRow(int nIndex) const;

    // Selects `pRow` and drops its hover look; a row the table no longer holds changes nothing.
    void SelectRow(CCustomButton* pRow);
    // Selects the row at `nIndex`; an index out of range leaves no row selected.
    void SelectRowAt(int nIndex);
    CCustomButton* GetSelectedRow() const { return m_pSelectedRow; }
    void RemoveSelectedRow();
    // Removes the row with this path, if any.
    void RemoveRowByPath(const QString& szPath);
    // Moves the row with this path to `nIndex`, the rows between shifting by one; nothing when
    // there is no such row or no such index.
    void MoveRow(const QString& szPath, int nIndex);

signals:
    void RowLeftClicked(mirava::CCustomButton* pRow);
    void RowRightClicked(mirava::CCustomButton* pRow);

protected:
    void ReportPress(CGridCell* pCell, Qt::MouseButton button) override;
    void OnCellRemoved(CGridCell* pCell) override;

private:
    int IndexOfPath(const QString& szPath) const;
    void ClearSelection();

    CCustomButton* m_pSelectedRow = nullptr;
};

} // namespace mirava
