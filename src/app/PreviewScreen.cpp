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

namespace {

// The hint sits on a dark band across the foot of the picture, readable over any frame.
constexpr int HINT_BAND_HEIGHT = 28;
const QColor HINT_BAND(0, 0, 0, 160);
const QColor HINT_TEXT(255, 255, 255);

} // namespace

void CPreviewScreen::SetHint(const QString& szHint) {
    if (szHint == m_hint)
        return;
    m_hint = szHint;
    update();
}

void CPreviewScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_buffer.Paint(painter))
        painter.fillRect(rect(), Qt::black);
    if (m_hint.isEmpty())
        return;
    const QRect band(0, height() - HINT_BAND_HEIGHT, width(), HINT_BAND_HEIGHT);
    painter.fillRect(band, HINT_BAND);
    painter.setPen(HINT_TEXT);
    painter.drawText(band, Qt::AlignCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(m_hint, Qt::ElideRight, band.width() - 8));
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
