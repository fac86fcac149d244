#include "app/PreviewScreen.h"

#include <QMouseEvent>
#include <QPainter>

namespace mirava {

CPreviewScreen::CPreviewScreen(QWidget* pParent)
    : QWidget(pParent), m_buffer([this] {
          // Queued to the UI thread; dropped by Qt if the screen is gone by then.
          QMetaObject::invokeMethod(
              this,
              [this] {
                  m_buffer.RepaintTaken();
                  update();
              },
              Qt::QueuedConnection);
      }) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void CPreviewScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_buffer.Paint(painter))
        painter.fillRect(rect(), Qt::black);
}

void CPreviewScreen::mouseMoveEvent(QMouseEvent* pEvent) {
    emit MouseMoved(pEvent->position().toPoint());
}

void CPreviewScreen::mousePressEvent(QMouseEvent* pEvent) {
    if (pEvent->button() == Qt::LeftButton)
        emit LeftPressed(pEvent->position().toPoint());
}

void CPreviewScreen::mouseReleaseEvent(QMouseEvent* pEvent) {
    if (pEvent->button() == Qt::LeftButton)
        emit LeftReleased(pEvent->position().toPoint());
}

} // namespace mirava
