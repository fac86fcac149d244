#pragma once

#include <vector>

#include <QAbstractScrollArea>

namespace mirava {

class CGridCell;

// A scrolling grid of equal cells, laid out in order of addition on a pitch of the cell size plus
// 4 pixels with a 4-pixel margin. A row takes a further cell only while at least 80 % of a pitch
// is left after the last one. Scroll bars appear when an addition overflows the view and then
// stay. The grid owns its cells. UI thread only.
class CCellGrid : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit CCellGrid(QWidget* pParent = nullptr);
    ~CCellGrid() override;

    // Removes every cell and sets the cell size for the cells added from now on.
    void SetCellSize(int nCellWidth, int nCellHeight);
    // Removes every cell; the scroll position and the scroll bars stay as they are.
    void RemoveAllCells();

    int GetCellCount() const { return static_cast<int>(m_cells.size()); }
    // Whether `pCell` is one of the grid's cells now (a reported cell may have gone since).
    bool Contains(const CGridCell* pCell) const { return IndexOf(pCell) >= 0; }
    int GetRowCount() const { return m_nRowCount; }
    // The cell at `nIndex` in order of addition; none when there is no such cell.
    CGridCell* GetCell(int nIndex) const;

protected:
    // Takes `pCell`, made with the grid's cell size, into the grid; a cell without a picture is
    // destroyed and the grid stays as it was.
    bool AddCell(CGridCell* pCell);
    // Destroys the cell at `nIndex`; the others keep their places until the next layout.
    void RemoveCellAt(int nIndex);
    // Moves the cell at `nFrom` to `nTo`, the cells between shifting by one, and lays them out;
    // an index out of range changes nothing.
    void MoveCell(int nFrom, int nTo);
    void LayOutCells();

    int IndexOf(const CGridCell* pCell) const;
    int CellWidth() const { return m_nCellWidth; }
    int CellHeight() const { return m_nCellHeight; }

    // Tells the owner of a left or right press on `pCell`.
    virtual void ReportPress(CGridCell* pCell, Qt::MouseButton button) = 0;
    // Called while a cell leaves the grid.
    virtual void OnCellRemoved(CGridCell*) {}

    bool viewportEvent(QEvent* pEvent) override;
    void scrollContentsBy(int nDx, int nDy) override;
    void wheelEvent(QWheelEvent* pEvent) override;

private:
    void UpdateScrollBars();
    void OnScrollAction(QScrollBar* pBar, int nAction);

    std::vector<CGridCell*> m_cells;
    int m_nOffsetX = 0;
    int m_nOffsetY = 0;
    int m_nColumnCount = 0;
    int m_nRowCount = 0;
    int m_nCellWidth = 0;
    int m_nCellHeight = 0;
};

} // namespace mirava
