#include "controls/CellGrid.h"

#include "controls/GridCell.h"

#include <algorithm>

#include <QScrollBar>
#include <QWheelEvent>

namespace mirava {

namespace {

// Space between cells and around them.
constexpr int GRID_GAP = 4;
// A row takes another cell only while this share of a pitch is left.
constexpr double GRID_WRAP_SHARE = 0.8;
// Pixels moved by a line and a page of the scroll bars, and by one wheel notch.
constexpr int SCROLL_LINE = 1;
constexpr int SCROLL_PAGE = 20;
constexpr int SCROLL_NOTCH = 5;
constexpr int WHEEL_NOTCH = 120;
// A bar appears only when the content overflows the view by more than this.
constexpr int SCROLL_SLACK = 4;

// Shows `pBar` for `nExcess` pixels of content beyond the view. The range is a quarter wider
// than the excess and a quarter of it is one page, so the furthest position is about the excess.
void ShowScrollBar(QAbstractScrollArea& area, QScrollBar* pBar, Qt::Orientation orientation,
                   int nExcess) {
    const double dSpan = nExcess + 14;
    const int nMaximum = static_cast<int>(1.25 * dSpan);
    const int nPage = static_cast<int>(0.25 * dSpan);
    pBar->setPageStep(nPage);
    pBar->setRange(0, nMaximum - std::max(nPage - 1, 0));
    if (orientation == Qt::Horizontal)
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    else
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

} // namespace

CCellGrid::CCellGrid(QWidget* pParent) : QAbstractScrollArea(pParent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (QScrollBar* pBar : {horizontalScrollBar(), verticalScrollBar()}) {
        pBar->setRange(0, 0);
        pBar->setSingleStep(SCROLL_LINE);
        connect(pBar, &QAbstractSlider::actionTriggered, this,
                [this, pBar](int nAction) { OnScrollAction(pBar, nAction); });
    }
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, QColor(250, 250, 250));
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
}

CCellGrid::~CCellGrid() {
    while (!m_cells.empty()) {
        delete m_cells.back();
        m_cells.pop_back();
    }
}

void CCellGrid::SetCellSize(int nCellWidth, int nCellHeight) {
    while (!m_cells.empty())
        RemoveCellAt(GetCellCount() - 1);
    m_nCellWidth = nCellWidth;
    m_nCellHeight = nCellHeight;
    m_nColumnCount = viewport()->width() / std::max(nCellWidth + GRID_GAP, 1);
}

void CCellGrid::RemoveAllCells() {
    SetCellSize(m_nCellWidth, m_nCellHeight);
}

void CCellGrid::MoveCell(int nFrom, int nTo) {
    const int nCount = GetCellCount();
    if (nFrom < 0 || nFrom >= nCount || nTo < 0 || nTo >= nCount || nFrom == nTo)
        return;
    const auto from = m_cells.begin() + nFrom;
    const auto to = m_cells.begin() + nTo;
    if (nFrom < nTo)
        std::rotate(from, from + 1, to + 1);
    else
        std::rotate(to, from, from + 1);
    LayOutCells();
}

bool CCellGrid::AddCell(CGridCell* pCell) {
    viewport()->update();
    if (!pCell->HasPicture()) {
        delete pCell;
        return false;
    }
    pCell->setParent(viewport());
    pCell->setGeometry(0, 0, m_nCellWidth, m_nCellHeight);
    pCell->show();
    connect(pCell, &CGridCell::Pressed, this, &CCellGrid::ReportPress);
    m_cells.push_back(pCell);
    LayOutCells();
    UpdateScrollBars();
    return true;
}

void CCellGrid::RemoveCellAt(int nIndex) {
    CGridCell* pCell = GetCell(nIndex);
    m_cells.erase(m_cells.begin() + nIndex);
    OnCellRemoved(pCell);
    // The cell may be the one whose press is being reported right now.
    pCell->hide();
    pCell->deleteLater();
}

CGridCell* CCellGrid::GetCell(int nIndex) const {
    return nIndex >= 0 && nIndex < GetCellCount() ? m_cells[static_cast<std::size_t>(nIndex)]
                                                  : nullptr;
}

int CCellGrid::IndexOf(const CGridCell* pCell) const {
    const auto it = std::find(m_cells.begin(), m_cells.end(), pCell);
    return it == m_cells.end() ? -1 : static_cast<int>(it - m_cells.begin());
}

void CCellGrid::LayOutCells() {
    const int nViewWidth = viewport()->width();
    const int nPitchX = m_nCellWidth + GRID_GAP;
    m_nRowCount = 0;
    int x = 0;
    int y = 0;
    for (CGridCell* pCell : m_cells) {
        if (x == 0)
            ++m_nRowCount;
        pCell->move(m_nOffsetX + x + GRID_GAP, m_nOffsetY + y + GRID_GAP);
        x += nPitchX;
        if (GRID_WRAP_SHARE * nPitchX > nViewWidth - x) {
            y += m_nCellHeight + GRID_GAP;
            x = 0;
        }
    }
}

void CCellGrid::UpdateScrollBars() {
    const int nExcessX =
        m_nColumnCount * (m_nCellWidth + GRID_GAP) + GRID_GAP - viewport()->width();
    const int nExcessY =
        m_nRowCount * (m_nCellHeight + GRID_GAP) + 2 * GRID_GAP - viewport()->height();
    if (nExcessX > SCROLL_SLACK && GetCellCount() >= m_nColumnCount)
        ShowScrollBar(*this, horizontalScrollBar(), Qt::Horizontal, nExcessX);
    if (nExcessY > SCROLL_SLACK)
        ShowScrollBar(*this, verticalScrollBar(), Qt::Vertical, nExcessY);
}

void CCellGrid::OnScrollAction(QScrollBar* pBar, int nAction) {
    // The slider has already moved by the action; pages move a fixed amount whatever the thumb
    // size, and the ends are not jumped to.
    switch (nAction) {
    case QAbstractSlider::SliderPageStepAdd:
        pBar->setSliderPosition(pBar->value() + SCROLL_PAGE);
        break;
    case QAbstractSlider::SliderPageStepSub:
        pBar->setSliderPosition(pBar->value() - SCROLL_PAGE);
        break;
    case QAbstractSlider::SliderToMinimum:
    case QAbstractSlider::SliderToMaximum:
        pBar->setSliderPosition(pBar->value());
        break;
    default:
        break;
    }
}

bool CCellGrid::viewportEvent(QEvent* pEvent) {
    // Rows follow the width of the view, also when a scroll bar takes some of it.
    if (pEvent->type() == QEvent::Resize)
        LayOutCells();
    return QAbstractScrollArea::viewportEvent(pEvent);
}

void CCellGrid::scrollContentsBy(int, int) {
    m_nOffsetX = -horizontalScrollBar()->value();
    m_nOffsetY = -verticalScrollBar()->value();
    LayOutCells();
}

void CCellGrid::wheelEvent(QWheelEvent* pEvent) {
    QScrollBar* pBar = verticalScrollBar();
    // Whole notches only: less than a notch moves nothing.
    pBar->setValue(pBar->value() - pEvent->angleDelta().y() / WHEEL_NOTCH * SCROLL_NOTCH);
    pEvent->accept();
}

} // namespace mirava
