/*
 * Tracks the pointer over a cell with three flags and moves the widget to match. The first move
 * lifts it, a press sinks it, a left release lifts it again and a leave puts it back: a cell at
 * (4, 4) goes to (2, 2), (4, 4), (2, 2) and (4, 4). The shifts are relative, so each one depends
 * on the flags telling where the cell stands.
 */
#include "controls/GridCell.h"

#include "controls/Windowing.h"

#include <QMouseEvent>
#include <QPainter>

namespace mirava {

namespace {

// How far a cell lifts under the pointer.
constexpr int CELL_LIFT = 2;

bool IsReportedButton(Qt::MouseButton button) {
    return button == Qt::LeftButton || button == Qt::RightButton;
}

} // namespace

CGridCell::CGridCell(const QString& szPath, int nPictureWidth, int nPictureHeight, QWidget* pParent)
    : QWidget(pParent), m_picture(LoadBitmapFile(szPath, nPictureWidth, nPictureHeight)),
      m_nPictureWidth(nPictureWidth), m_nPictureHeight(nPictureHeight), m_path(szPath) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CGridCell::CancelHover() {
    // The pressed and leave-pending flags stay set on purpose: a cell cancelled while held is
    // already down, and leaveEvent needs both flags to know that it must not sink it again.
    m_bHover = false;
    update();
}

void CGridCell::DrawFrame(QPainter& painter, const QColor& fill, const QColor& outline) const {
    painter.fillRect(1, 1, width() - 1, height() - 1, fill);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen covers one pixel more than the given size, so in a cell 40 wide the outline
    // runs from column 0 to 39. It is drawn last because the fill also reaches column 39.
    painter.drawRect(0, 0, width() - 1, height() - 1);
}

void CGridCell::Shift(int nDelta) {
    move(pos() + QPoint(nDelta, nDelta));
}

void CGridCell::mouseMoveEvent(QMouseEvent*) {
    if (m_bHover)
        return;
    m_bPressed = false;
    m_bHover = true;
    m_bLeavePending = true;
    Shift(-CELL_LIFT);
    update();
}

void CGridCell::mousePressEvent(QMouseEvent* pEvent) {
    const Qt::MouseButton button = pEvent->button();
    if (!IsReportedButton(button)) {
        pEvent->ignore();
        return;
    }
    // A press without hover, or on a cell already held, is still reported but moves nothing.
    if (!m_bPressed && m_bHover) {
        m_bPressed = true;
        if (button == Qt::LeftButton)
            OnLeftHeld();
        Shift(CELL_LIFT);
    }
    // Last: the receiver may act on the grid.
    emit Pressed(this, button);
}

void CGridCell::mouseReleaseEvent(QMouseEvent* pEvent) {
    if (pEvent->button() != Qt::LeftButton) {
        pEvent->ignore();
        return;
    }
    if (m_bPressed && m_bHover) {
        m_bPressed = false;
        Shift(-CELL_LIFT);
    }
}

void CGridCell::mouseDoubleClickEvent(QMouseEvent* pEvent) {
    // The second press of a double-click: the first press has reported already.
    if (!IsReportedButton(pEvent->button()))
        pEvent->ignore();
}

void CGridCell::leaveEvent(QEvent*) {
    if (!m_bLeavePending)
        return;
    m_bLeavePending = false;
    // A held cell has already sunk, and a second shift would leave it 2 pixels too low and too far
    // right.
    if (!m_bPressed)
        Shift(CELL_LIFT);
    m_bPressed = false;
    m_bHover = false;
    update();
}

} // namespace mirava
