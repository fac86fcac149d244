#include "controls/HoverButton.h"

#include "controls/Windowing.h"

#include <algorithm>

#include <QPainter>

namespace mirava {

namespace {

// A busy button lets this much of its picture through, so it reads as greyed out on any skin.
constexpr double BUSY_OPACITY = 0.4;
// The colour dot's width, as a share of the button's shorter side.
constexpr double SWATCH_SHARE = 0.36;
const QColor SWATCH_RING(110, 110, 110);

} // namespace

CHoverButton::CHoverButton(QWidget* pParent) : QAbstractButton(pParent) {
}

bool CHoverButton::LoadStateBitmaps(const QString& szNormalPath, const QString& szHoverPath,
                                    const QString& szClickPath) {
    m_normalPicture = LoadBitmapFile(szNormalPath);
    m_hoverPicture = LoadBitmapFile(szHoverPath);
    m_clickPicture = LoadBitmapFile(szClickPath);
    return true;
}

void CHoverButton::SetTooltipText(const QString& szText, bool bActivate) {
    if (szText.isEmpty())
        return;
    m_tooltip = bActivate ? szText : QString();
    if (!m_bBusy)
        setToolTip(m_tooltip);
}

void CHoverButton::SetBusy(bool bBusy, const QString& szWhy) {
    m_bBusy = bBusy;
    setEnabled(!bBusy);
    setToolTip(bBusy ? szWhy : m_tooltip);
    update();
}

void CHoverButton::paintEvent(QPaintEvent*) {
    // Disabled and focused buttons look like resting ones; a state without a picture draws
    // nothing, so whatever is painted over the button (the preview) shows.
    const QPixmap& picture = m_bBusy    ? m_normalPicture
                             : isDown() ? m_clickPicture
                             : m_bHover ? m_hoverPicture
                                        : m_normalPicture;
    QPainter painter(this);
    if (m_bBusy)
        painter.setOpacity(BUSY_OPACITY);
    if (!picture.isNull())
        painter.drawPixmap(rect(), picture, picture.rect());
    if (!m_swatch.isValid())
        return;
    // Ringed in a mid grey, so that black and white both stand out from the picture.
    const qreal radius = std::min(width(), height()) * SWATCH_SHARE / 2;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(SWATCH_RING, 1.0));
    painter.setBrush(m_swatch);
    painter.drawEllipse(QRectF(rect()).center(), radius, radius);
}

void CHoverButton::SetSwatch(const QColor& colour) {
    m_swatch = colour;
    update();
}

void CHoverButton::enterEvent(QEnterEvent* pEvent) {
    m_bHover = true;
    update();
    QAbstractButton::enterEvent(pEvent);
}

void CHoverButton::leaveEvent(QEvent* pEvent) {
    m_bHover = false;
    update();
    QAbstractButton::leaveEvent(pEvent);
}

} // namespace mirava
